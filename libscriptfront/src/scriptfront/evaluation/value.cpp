/*
 * Builds sets and maps in canonical order and defines that order, along with hashing and deep
 * forcing, over every kind of value. Comparison forces thunks, separates values by kind and then
 * recurses into their parts through compareValues, which handles two integers inline. Sets go
 * through a lister first, so that one enumerated on demand compares and hashes like the same set
 * written out. The lister pointer is the only shared state and is read without a lock, so it has
 * to be registered before evaluation starts.
 */
#include "scriptfront/evaluation/value.h"

#include <algorithm>
#include <vector>

#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/function_value.h"
#include "scriptfront/evaluation/sequence.h"
#include "scriptfront/evaluation/structural_order.h"
#include "scriptfront/evaluation/thunk.h"

namespace ScriptFront {

// ---------------------------------------------------------------------------------------------------
// Construction helpers that sort

Value makeSet(std::vector<Value> elements)
{
    if (elements.size() > 1) {
        // Sorting millions of elements takes long enough that cancellation must be noticed meanwhile; a
        // small set is sorted at once, without the cost of polling.
        constexpr size_t pollFrom = 4096;
        if (elements.size() < pollFrom) {
            std::sort(elements.begin(), elements.end(), ValueLess());
        } else {
            EvaluationThreadState& ts = EvaluationThreadState::current();
            std::sort(elements.begin(), elements.end(), [&ts](const Value& a, const Value& b) {
                ts.poll();
                return ValueLess()(a, b);
            });
        }
        // std::unique drops only neighbouring duplicates, so it relies on the sort above: 3, 1, 3
        // becomes 1, 3, 3 and then 1, 3.
        elements.erase(std::unique(elements.begin(), elements.end(), valuesEqual), elements.end());
    }
    return makeSortedSet(std::move(elements));
}

// The sort is stable, so entries with equal keys keep their given order and the last one
// overwrites the earlier ones. The entries (1, a), (2, b), (1, c) sort to (1, a), (1, c), (2, b)
// and leave (1, c), (2, b).
Value makeMap(std::vector<std::pair<Value, Value>> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return compareValues(a.first, b.first) < 0; });
    // Keep the last of equal keys.
    std::vector<std::pair<Value, Value>> out;
    out.reserve(entries.size());
    for (auto& e : entries) {
        if (!out.empty() && valuesEqual(out.back().first, e.first))
            out.back() = std::move(e);
        else
            out.push_back(std::move(e));
    }
    return Value::object(new MapValue(std::move(out)));
}

// ---------------------------------------------------------------------------------------------------
// Comparison

namespace {

// Lexicographic: the first differing element decides, and a proper prefix comes first. So 1, 9 is
// below 2, and 1, 2 is below 1, 2, 0.
int compareRanges(const Value* a, size_t na, const Value* b, size_t nb)
{
    size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i)
        if (int c = compareValues(a[i], b[i]))
            return c;
    return cmp(na, nb);
}

// While this is null, comparableSet gives back each set in the form it is held in.
SetLister setLister = nullptr;

bool listedOnDemand(SetValue::Form form)
{
    return form == SetValue::Form::DataType || form == SetValue::Form::Events || form == SetValue::Form::Range ||
           form == SetValue::Form::Tuples;
}

// The set as it compares and hashes: its listing where it has one.
const SetValue& comparableSet(const Value& set)
{
    const SetValue& s = set.as<SetValue>();
    if (!listedOnDemand(s.form) || !setLister)
        return s;
    const SetValue* listed = setLister(set);
    return listed ? *listed : s;
}

// Sets of different forms are never equal here; they order by the number of their form. Callers
// pass both sides through comparableSet first, so a range, product or datatype reaches its own
// case only when it was not listed.
int compareSets(const SetValue& a, const SetValue& b)
{
    if (a.form != b.form)
        return cmp(static_cast<int>(a.form), static_cast<int>(b.form));
    switch (a.form) {
    case SetValue::Form::Explicit:
        return compareRanges(a.elements.data(), a.elements.size(), b.elements.data(), b.elements.size());
    case SetValue::Form::IntegersFrom: return cmp(a.from, b.from);
    case SetValue::Form::Range: return a.from != b.from ? cmp(a.from, b.from) : cmp(a.to, b.to);
    case SetValue::Form::Tuples:
        return compareRanges(a.elements.data(), a.elements.size(), b.elements.data(), b.elements.size());
    case SetValue::Form::DataType: return cmp(a.dataType, b.dataType);
    case SetValue::Form::Sequences:
    case SetValue::Form::Sets: return compareValues(a.base, b.base);
    case SetValue::Form::Maps:
        if (int c = compareValues(a.base, b.base))
            return c;
        return compareValues(a.base2, b.base2);
    // For the remaining forms, having the same form is enough to be equal.
    default: return 0;
    }
}

} // namespace

void registerSetLister(SetLister lister)
{
    setLister = lister;
}

int compareValuesSlow(const Value& av, const Value& bv)
{
    // The kind of a thunk says nothing about its value, so both sides are forced before kinds are
    // compared. The call comes back here at most once, with no thunk left.
    if (av.isThunk() || bv.isThunk())
        return compareValues(av.forced(), bv.forced());
    if (av.kind() != bv.kind())
        return cmp(static_cast<int>(av.kind()), static_cast<int>(bv.kind()));
    switch (av.kind()) {
    case ValueKind::Missing:
    case ValueKind::Tau:
    case ValueKind::Tick: return 0;
    case ValueKind::Int:
    case ValueKind::Bool:
    case ValueKind::Char: return cmp(av.asInt(), bv.asInt());
    case ValueKind::LocalFunction: return cmp(av.asLocalFunction(), bv.asLocalFunction());
    case ValueKind::Tuple: {
        const auto& a = av.as<TupleValue>().elements;
        const auto& b = bv.as<TupleValue>().elements;
        return compareRanges(a.data(), a.size(), b.data(), b.size());
    }
    case ValueKind::Seq: {
        // The same object is equal to itself without walking it, which matters for a sequence
        // without an end.
        if (av.heap() == bv.heap())
            return 0;
        SeqCursor a(av), b(bv);
        for (;;) {
            bool ea = a.atEnd(), eb = b.atEnd();
            // The sequence that ends first is the lower one: if only a has ended, this is
            // cmp(false, true), which is -1. If both have ended, it is 0.
            if (ea || eb)
                return cmp(!ea, !eb);
            if (int c = compareValues(a.current(), b.current()))
                return c;
            if (a.endless() && b.endless()) // <n..> against <n..>: equal for ever, never decided
                a.advanceToEnd();
            a.advance();
            b.advance();
        }
    }
    case ValueKind::Set:
        if (av.heap() == bv.heap())
            return 0;
        return compareSets(comparableSet(av), comparableSet(bv));
    case ValueKind::Map: {
        const auto& a = av.as<MapValue>().entries;
        const auto& b = bv.as<MapValue>().entries;
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            // The key and then the value of each entry is compared before the next entry. This
            // pairs up entries by position, which relies on the key order that makeMap
            // establishes.
            if (int c = compareValues(a[i].first, b[i].first))
                return c;
            if (int c = compareValues(a[i].second, b[i].second))
                return c;
        }
        return cmp(a.size(), b.size());
    }
    case ValueKind::Dot: {
        const DotValue& a = av.as<DotValue>();
        const DotValue& b = bv.as<DotValue>();
        // A value without a symbol comes before one with a symbol, and different symbols follow
        // their order number. The fields count only when the symbol is the same.
        if (a.symbol != b.symbol) {
            if (!a.symbol || !b.symbol)
                return a.symbol ? 1 : -1;
            return cmp(a.symbol->order, b.symbol->order);
        }
        return compareRanges(a.fields.data(), a.fields.size(), b.fields.data(), b.fields.size());
    }
    case ValueKind::Extension: {
        const auto& a = static_cast<const ExtensionObject&>(*av.heap());
        const auto& b = static_cast<const ExtensionObject&>(*bv.heap());
        // Objects of different extension classes are separated here, so compare() is only called
        // with an object of its own class.
        if (a.extensionClass() != b.extensionClass())
            return cmp(a.extensionClass(), b.extensionClass());
        return a.compare(b);
    }
    case ValueKind::Function: {
        // The same function closed over the same frame with the same arguments given is the same value
        // (process names made in one frame compare equal).
        const FunctionValue& a = av.as<FunctionValue>();
        const FunctionValue& b = bv.as<FunctionValue>();
        if (&a == &b)
            return 0;
        // Definitions, frames and builtins are compared by address, so the order of two functions
        // can differ from one run to the next. The given arguments come last because comparing
        // them may force values.
        if (int c = cmp(a.form, b.form))
            return c;
        if (int c = cmp(a.def, b.def))
            return c;
        if (int c = cmp(a.frame.get(), b.frame.get()))
            return c;
        // Converted to integers because the language does not guarantee an order for < on
        // unrelated function pointers.
        if (int c = cmp(reinterpret_cast<uintptr_t>(a.builtin), reinterpret_cast<uintptr_t>(b.builtin)))
            return c;
        if (int c = cmp(a.groupsGiven, b.groupsGiven))
            return c;
        return compareRanges(a.given.data(), a.given.size(), b.given.data(), b.given.size());
    }
    default: return cmp(av.heap(), bv.heap());
    }
}

// ---------------------------------------------------------------------------------------------------
// Hashing

uint64_t hashValue(const Value& value)
{
    // Equal values must hash equally, so a part may be mixed in only if compareValuesSlow also
    // tells values apart by it. Leaving a part out merely causes collisions. Thunks are forced for
    // the same reason.
    Value v = value.forced();
    uint64_t h = static_cast<uint64_t>(v.kind()) * 0x100000001b3ULL;
    switch (v.kind()) {
    case ValueKind::Int:
    case ValueKind::Bool:
    case ValueKind::Char: return mix(h, static_cast<uint64_t>(v.asInt()));
    case ValueKind::Tuple:
        for (const Value& e : v.as<TupleValue>().elements)
            h = mix(h, hashValue(e));
        return h;
    case ValueKind::Seq:
        for (SeqCursor c(v); !c.atEnd(); c.advanceToEnd())
            h = mix(h, hashValue(c.current()));
        return h;
    case ValueKind::Set: {
        const SetValue& s = comparableSet(v);
        // This is the form after listing: a range from 1 to 3 that the lister turns into an
        // explicit set is hashed by the elements 1, 2, 3, not by its bounds.
        h = mix(h, static_cast<uint64_t>(s.form));
        for (const Value& e : s.elements)
            h = mix(h, hashValue(e));
        // The upper bound of a range, the base sets and the datatype are not mixed in. Unlisted
        // sets that differ only in those share a hash, and compareValues tells them apart.
        return mix(h, static_cast<uint64_t>(s.from));
    }
    case ValueKind::Map:
        for (const auto& [k, x] : v.as<MapValue>().entries)
            h = mix(mix(h, hashValue(k)), hashValue(x));
        return h;
    case ValueKind::Dot: {
        const DotValue& d = v.as<DotValue>();
        // Adding 1 keeps 0 free for a value without a symbol, so that the symbol of order 0 does
        // not hash like none.
        h = mix(h, d.symbol ? d.symbol->order + 1 : 0);
        for (const Value& f : d.fields)
            h = mix(h, hashValue(f));
        return h;
    }
    case ValueKind::Extension: return mix(h, static_cast<const ExtensionObject&>(*v.heap()).hash());
    case ValueKind::Function: {
        const FunctionValue& f = v.as<FunctionValue>();
        // These are addresses, so the hash is meaningful only within this process and must not be
        // stored beyond it.
        h = mix(mix(h, reinterpret_cast<uintptr_t>(f.def)), reinterpret_cast<uintptr_t>(f.frame.get()));
        h = mix(h, reinterpret_cast<uintptr_t>(f.builtin));
        for (const Value& a : f.given)
            h = mix(h, hashValue(a));
        return h;
    }
    default: return h;
    }
}

// ---------------------------------------------------------------------------------------------------
// Deep forcing

Value deepForce(const Value& value)
{
    // Forcing a part memoises the result in its thunk, which v still refers to. That is why the
    // results of the nested calls can be dropped and v returned as it is.
    Value v = value.forced();
    switch (v.kind()) {
    case ValueKind::Tuple:
        for (const Value& e : v.as<TupleValue>().elements)
            deepForce(e);
        break;
    case ValueKind::Seq:
        for (SeqCursor c(v); !c.atEnd(); c.advanceToEnd())
            deepForce(c.current());
        break;
    case ValueKind::Map:
        for (const auto& e : v.as<MapValue>().entries)
            deepForce(e.second);
        break;
    case ValueKind::Dot:
        for (const Value& f : v.as<DotValue>().fields)
            deepForce(f);
        break;
    case ValueKind::Extension: static_cast<const ExtensionObject&>(*v.heap()).deepForce(); break;
    // Sets are not walked, since makeSet requires elements that are already fully evaluated.
    default: break;
    }
    return v;
}

} // namespace ScriptFront
