// The evaluator's set operations (declared in evaluator.h): set enumeration and membership, and the
// events a prefix stands for.
#include "scriptfront/evaluation/evaluator.h"

#include <algorithm>
#include <mutex>

#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/sequence.h"

namespace ScriptFront {

namespace {

// Datatypes and event universes being enumerated by this thread: meeting one again means the set is
// defined in terms of itself (a recursive datatype) and is infinite.
thread_local std::vector<const void*> enumerating;

// Raises the error for a set that cannot be listed, naming a datatype by its name and the event
// set as Events; other forms are printed as they are.
[[noreturn]] void infinite(const Value& set, const SourceSpan& span)
{
    const SetValue& s = set.as<SetValue>();
    std::string text = s.form == SetValue::Form::DataType ? s.dataType->name :
                       s.form == SetValue::Form::Events   ? std::string("Events") :
                                                            printValueInError(set);
    evaluationError(span, "Cannot enumerate the infinite set " + text);
}

void completionsInto(const Value& value, std::vector<Value>& out, const SourceSpan& span);

// Whether `x` is `prefix` or one of its completions.
bool extendsPrefix(const Value& x, const Value& prefix)
{
    if (valuesEqual(x, prefix))
        return true;
    if (x.kind() != ValueKind::Dot || prefix.kind() != ValueKind::Dot)
        return false;
    const DotValue& v = x.as<DotValue>();
    const DotValue& p = prefix.as<DotValue>();
    if (v.symbol != p.symbol || v.fields.size() < p.fields.size())
        return false;
    // A symbol with no fields given is extended by every value of that symbol. A plain dotted
    // value without fields is extended only by its equal, which the first test has already
    // accepted.
    if (p.fields.empty())
        return p.symbol != nullptr;
    // Only the last given field may be partial, so those before it must be equal. For prefix 1.2
    // and value 1.2.3, the 1s are compared as equal and the recursion then accepts 2 against 2.
    size_t last = p.fields.size() - 1;
    return std::equal(p.fields.begin(), p.fields.begin() + static_cast<std::ptrdiff_t>(last), v.fields.begin(),
                      valuesEqual) &&
           extendsPrefix(v.fields[last], p.fields[last]);
}

// Every way to complete field `k` onwards of symbol `s` with fields `fields`. Polls `state` for each
// completion, as a channel of millions of events must still notice cancellation.
void completeFields(const Symbol* s, std::vector<Value>& fields, std::vector<Value>& out, const SourceSpan& span,
                    EvaluationThreadState& state)
{
    // Depth-first over the missing fields, using `fields` as a stack: its size tells which field
    // comes next. With arity 2, fields [1] and a second field set {3, 4}, it appends the values
    // with fields [1, 3] and [1, 4].
    size_t k = fields.size();
    if (k == s->arity) {
        state.poll();
        out.push_back(makeDot(s, fields));
        return;
    }
    // Held in a local because setElements returns a reference into the set, which must outlive the
    // loop.
    Value set = s->fieldSets[k].forced();
    for (const Value& x : setElements(set, span)) {
        fields.push_back(x);
        completeFields(s, fields, out, span, state);
        fields.pop_back();
    }
}

// Appends the completions of `value` to `out`. A value without a symbol is its own only
// completion. Otherwise the last given field may be partial, either as a plain dotted value or as
// a symbol with fields missing, and is completed first; completeFields then supplies the fields
// after it.
void completionsInto(const Value& value, std::vector<Value>& out, const SourceSpan& span)
{
    Value v = value.forced();
    if (v.kind() != ValueKind::Dot || !v.as<DotValue>().symbol) {
        out.push_back(v);
        return;
    }
    const DotValue& d = v.as<DotValue>();
    EvaluationThreadState& state = EvaluationThreadState::current();
    // A copy, since the last field is replaced below and completeFields pushes and pops on the
    // vector.
    std::vector<Value> fields = d.fields;
    if (!fields.empty() && fields.back().kind() == ValueKind::Dot && !fields.back().as<DotValue>().symbol &&
        isIncompleteField(d.symbol, fields.size() - 1, fields.back())) {
        // A field of dotted values given in part: the members of its set that extend the part.
        Value given = fields.back();
        Value set = d.symbol->fieldSets[fields.size() - 1].forced();
        for (const Value& x : setElements(set, span)) {
            // If 1.2 is given and the field's set holds 1.2.3 and 1.4.5, only 1.2.3 passes and
            // takes the place of the part.
            if (x.kind() == ValueKind::Dot && !x.as<DotValue>().symbol && extendsPrefix(x, given)) {
                fields.back() = x;
                completeFields(d.symbol, fields, out, span, state);
            }
        }
        return;
    }
    if (!fields.empty() && isIncompleteDot(fields.back())) {
        // Collected in a list of their own, because the loop overwrites the field they are
        // computed from.
        std::vector<Value> lasts;
        completionsInto(fields.back(), lasts, span);
        for (const Value& last : lasts) {
            fields.back() = last;
            completeFields(d.symbol, fields, out, span, state);
        }
        return;
    }
    completeFields(d.symbol, fields, out, span, state);
}

// Keeps `out`, as an explicit set, as the enumeration of `s` (or the one another thread kept first).
const SetValue* keepEnumeration(const SetValue& s, std::vector<Value> out)
{
    Value made = makeSet(std::move(out));
    const SetValue* result = &made.as<SetValue>();
    // This reference belongs to `s.enumerated`; without it the set would be freed when `made` goes
    // out of scope.
    result->retain();
    const SetValue* expected = nullptr;
    // Only the first thread to get here replaces the null. A later one finds the stored pointer in
    // `expected`, gives up its own set and returns the stored one, so all callers share one
    // enumeration and references into it stay valid.
    if (!s.enumerated.compare_exchange_strong(expected, result, std::memory_order_acq_rel)) {
        result->release();
        return expected;
    }
    return result;
}

const SetValue* enumerateSpecial(const Value& setValue, const SourceSpan& span)
{
    const SetValue& s = setValue.as<SetValue>();
    // The acquire load pairs with the exchange in keepEnumeration, so a pointer seen here leads to
    // a fully built set.
    if (const SetValue* done = s.enumerated.load(std::memory_order_acquire))
        return done;
    // The key is the datatype or event universe, not the set value, so that a second set value
    // over the same datatype is recognised too.
    const void* key = s.dataType ? static_cast<const void*>(s.dataType) : static_cast<const void*>(s.events);
    if (std::find(enumerating.begin(), enumerating.end(), key) != enumerating.end())
        infinite(setValue, span);
    // From here until the pop, a field set that leads back to the same key ends in infinite(). For
    // a datatype with a constructor that takes the datatype itself, completing that constructor
    // calls setElements on it and arrives here again.
    enumerating.push_back(key);
    std::vector<Value> out;
    try {
        if (s.form == SetValue::Form::DataType) {
            for (const Symbol* c : s.dataType->constructors)
                completionsInto(c->bare, out, span);
        } else {
            for (const Symbol* c : s.events->channels)
                completionsInto(c->bare, out, span);
        }
    } catch (...) {
        // The key has to go on an error as well, or the next enumeration on this thread would be
        // reported as infinite.
        enumerating.pop_back();
        throw;
    }
    enumerating.pop_back();
    return keepEnumeration(s, std::move(out));
}

const SetValue* enumerateRange(const SetValue& s, const SourceSpan& span)
{
    if (const SetValue* done = s.enumerated.load(std::memory_order_acquire))
        return done;
    std::vector<Value> out;
    if (s.to >= s.from) {
        // Subtracting as unsigned keeps the distance right even where the signed difference would
        // overflow, as from a very low negative bound to a very high one. It also guarantees that
        // the signed subtraction in the reserve below fits.
        if (static_cast<uint64_t>(s.to) - static_cast<uint64_t>(s.from) >= (uint64_t(1) << 32))
            evaluationError(span, "The range {" + std::to_string(s.from) + ".." + std::to_string(s.to) +
                                      "} is too large to build");
        out.reserve(static_cast<size_t>(s.to - s.from + 1));
        // The end test comes after the push, so `i` is never incremented past `s.to`, which would
        // overflow when that is the largest int64_t.
        for (int64_t i = s.from;; ++i) {
            out.push_back(Value::integer(i));
            if (i == s.to)
                break;
        }
    }
    return keepEnumeration(s, std::move(out));
}

// Every tuple of members of the component sets, made once and kept with the set.
const SetValue* enumerateTuples(const Value& setValue, const SourceSpan& span)
{
    const SetValue& s = setValue.as<SetValue>();
    if (const SetValue* done = s.enumerated.load(std::memory_order_acquire))
        return done;
    std::vector<const std::vector<Value>*> components;
    for (const Value& component : s.elements)
        components.push_back(&setElements(component, span));
    std::vector<Value> out;
    std::vector<Value> current;
    // The lambda gets itself as `self` in order to recurse, one level for each component, with the
    // last component varying fastest. {1, 2} and {5} give (1, 5) and (2, 5); an empty component
    // gives no tuples.
    auto product = [&](auto&& self, size_t i) -> void {
        if (i == components.size()) {
            out.push_back(makeTuple(current));
            return;
        }
        for (const Value& x : *components[i]) {
            current.push_back(x);
            self(self, i + 1);
            current.pop_back();
        }
    };
    product(product, 0);
    return keepEnumeration(s, std::move(out));
}

// Stops at the first element that is no member, so a lazy sequence is forced only that far. A
// sequence whose elements all pass up to an endless cell ends in the evaluation error of
// advanceToEnd.
bool allMembers(const Value& seqOrSet, const Value& set)
{
    if (seqOrSet.kind() == ValueKind::Seq) {
        for (SeqCursor c(seqOrSet); !c.atEnd(); c.advanceToEnd())
            if (!setMember(c.current(), set))
                return false;
        return true;
    }
    for (const Value& x : setElements(seqOrSet, {}))
        if (!setMember(x, set))
            return false;
    return true;
}

// Checks a value by its constructor and fields without listing the datatype, which also works for
// a recursive datatype that cannot be enumerated.
bool dataMember(const Value& v, const DataTypeInfo* dataType)
{
    if (v.kind() != ValueKind::Dot)
        return false;
    const DotValue& d = v.as<DotValue>();
    if (!d.symbol || d.symbol->dataType != dataType || d.fields.size() != d.symbol->arity)
        return false;
    for (size_t k = 0; k < d.fields.size(); ++k) {
        Value set = d.symbol->fieldSets[k].forced();
        // A field set that does not evaluate to a set value puts no condition on the field.
        if (set.kind() == ValueKind::Set && !setMember(d.fields[k], set))
            return false;
    }
    return true;
}

// Used both as the limit, 1048576 elements, and as the answer for sets that reach it, so callers
// test with >=.
constexpr uint64_t longestListedSet = uint64_t(1) << 20;

// The number of elements a set would list, or longestListedSet when that is at least as many or the set is
// infinite; a range or a product is counted without listing it.
uint64_t listedSize(const Value& set)
{
    const SetValue& s = set.as<SetValue>();
    if (const SetValue* done = s.enumerated.load(std::memory_order_acquire))
        return std::min<uint64_t>(done->elements.size(), longestListedSet);
    switch (s.form) {
    case SetValue::Form::Explicit: return std::min<uint64_t>(s.elements.size(), longestListedSet);
    case SetValue::Form::DataType:
    case SetValue::Form::Events:
        // These can be counted only by enumerating them, and the result is kept for later calls.
        return std::min<uint64_t>(enumerateSpecial(set, {})->elements.size(), longestListedSet);
    case SetValue::Form::Range:
        if (s.to < s.from)
            return 0;
        return std::min(static_cast<uint64_t>(s.to) - static_cast<uint64_t>(s.from) + 1, longestListedSet);
    case SetValue::Form::Tuples: {
        uint64_t product = 1;
        for (const Value& component : s.elements) {
            Value forced = component.forced();
            uint64_t const size = forced.kind() == ValueKind::Set ? listedSize(forced) : longestListedSet;
            if (size == 0)
                return 0;
            // Both factors are below 2^20 when multiplied, so the product stays below 2^40 and
            // cannot overflow. Components of 1000 and 1000 elements give 1000000, under the limit;
            // 1000 and 2000 exceed it.
            if (size >= longestListedSet || product * size >= longestListedSet)
                return longestListedSet;
            product *= size;
        }
        return product;
    }
    default: return longestListedSet;
    }
}

// The explicit listing of a set of a form enumerated on demand, for comparing and hashing it; null when it
// is infinite, or a range or product too long to list for that.
const SetValue* listForComparison(const Value& set)
{
    const SetValue& s = set.as<SetValue>();
    try {
        switch (s.form) {
        case SetValue::Form::DataType:
        case SetValue::Form::Events: return enumerateSpecial(set, {});
        // The size is checked first, so that a huge product is turned down before any tuple is
        // built.
        case SetValue::Form::Tuples: return listedSize(set) >= longestListedSet ? nullptr : enumerateTuples(set, {});
        case SetValue::Form::Range: return listedSize(set) >= longestListedSet ? nullptr : enumerateRange(s, {});
        default: return nullptr;
        }
    } catch (const StackExhausted&) {
        // Passed on ahead of the general clause: running out of stack says nothing about the set,
        // so it must not be answered with null as an infinite set is.
        throw;
    } catch (const FrontEndError&) {
        return nullptr;
    }
}

// Initialising this constant is what registers the lister; the comma expression exists only to
// give the call a value.
[[maybe_unused]] const bool setListerRegistered = (registerSetLister(listForComparison), true);

} // namespace

// Returns a reference into the set itself or into the enumeration kept with it. The local `keep`
// ends with the call, so the caller must hold the set for as long as it reads the elements.
const std::vector<Value>& setElements(const Value& setValue, const SourceSpan& span)
{
    Value keep = setValue.forced();
    if (keep.kind() != ValueKind::Set)
        evaluationError(span, "Expected a set, found " + printValueInError(keep));
    const SetValue& s = keep.as<SetValue>();
    switch (s.form) {
    case SetValue::Form::Explicit: return s.elements;
    case SetValue::Form::DataType:
    case SetValue::Form::Events: return enumerateSpecial(keep, span)->elements;
    case SetValue::Form::Tuples: return enumerateTuples(keep, span)->elements;
    case SetValue::Form::Range: return enumerateRange(s, span)->elements;
    // The forms left have no listing, such as all integers or all sequences over a base set.
    default: infinite(keep, span);
    }
}

// Decides by the form of the set, so that infinite sets can be asked as well. Membership in
// sequences, sets, maps and tuples recurses into their parts.
bool setMember(const Value& element, const Value& setValue)
{
    Value x = element.forced();
    Value set = setValue.forced();
    const SetValue& s = set.as<SetValue>();
    switch (s.form) {
    case SetValue::Form::Explicit:
        // The binary search relies on the elements being in ValueLess order, and `x` is forced
        // throughout because the comparison may look at its nested parts.
        return std::binary_search(s.elements.begin(), s.elements.end(), deepForce(x), ValueLess());
    case SetValue::Form::IntegersFrom: return x.kind() == ValueKind::Int && x.asInt() >= s.from;
    case SetValue::Form::Range: return x.kind() == ValueKind::Int && x.asInt() >= s.from && x.asInt() <= s.to;
    case SetValue::Form::Integers: return x.kind() == ValueKind::Int;
    case SetValue::Form::Characters: return x.kind() == ValueKind::Char;
    case SetValue::Form::DataType:
        // Uses the enumeration if one was already made, but never starts one for a membership
        // test.
        if (const SetValue* e = s.enumerated.load(std::memory_order_acquire))
            return std::binary_search(e->elements.begin(), e->elements.end(), deepForce(x), ValueLess());
        return dataMember(x, s.dataType);
    case SetValue::Form::Events: {
        if (x.kind() != ValueKind::Dot || !x.as<DotValue>().symbol)
            return false;
        const Symbol* sym = x.as<DotValue>().symbol;
        // Any channel value with nothing left to complete counts as an event; the channel list in
        // `s.events` is not consulted.
        return sym->kind == Symbol::Kind::Channel && !isIncompleteDot(x);
    }
    case SetValue::Form::Sequences: return x.kind() == ValueKind::Seq && allMembers(x, s.base);
    case SetValue::Form::Sets: return x.kind() == ValueKind::Set && allMembers(x, s.base);
    case SetValue::Form::Maps:
        if (x.kind() != ValueKind::Map)
            return false;
        for (const auto& [k, v] : x.as<MapValue>().entries)
            if (!setMember(k, s.base) || !setMember(v, s.base2))
                return false;
        return true;
    case SetValue::Form::Processes: return x.kind() == ValueKind::Extension;
    case SetValue::Form::Tuples: {
        // For this form `s.elements` holds the component sets, not members, so the tuple must have
        // as many parts as there are sets and each part is tested against the set at its position.
        if (x.kind() != ValueKind::Tuple || x.as<TupleValue>().elements.size() != s.elements.size())
            return false;
        const auto& parts = x.as<TupleValue>().elements;
        for (size_t i = 0; i < parts.size(); ++i)
            if (!setMember(parts[i], s.elements[i]))
                return false;
        return true;
    }
    }
    return false;
}

Value productions(const Value& prefix, const SourceSpan& span)
{
    std::vector<Value> out;
    // Forced in depth first, because completionsInto inspects the kind of the last field without
    // forcing it.
    completionsInto(deepForce(prefix), out, span);
    return makeSet(std::move(out));
}

namespace {

// Appends `value` to the parts of a plain dotted value, splicing in the parts of a plain dotted value
// (as the dot operator does, so 1.(2.3) and (1.2).3 are the same value).
void appendDotPart(const Value& value, std::vector<Value>& parts)
{
    if (value.kind() == ValueKind::Dot && !value.as<DotValue>().symbol) {
        const auto& inner = value.as<DotValue>().fields;
        parts.insert(parts.end(), inner.begin(), inner.end());
    } else {
        parts.push_back(value);
    }
}

// Appends to `rest` what `completion` has beyond `prefix`. `completion` must be a completion of
// `prefix`, since its fields are indexed by the number of fields given.
void remainderInto(const Value& completion, const Value& prefix, std::vector<Value>& rest)
{
    if (completion.kind() != ValueKind::Dot || prefix.kind() != ValueKind::Dot)
        return;
    const auto& given = prefix.as<DotValue>().fields;
    const auto& all = completion.as<DotValue>().fields;
    size_t next = given.size();
    if (!given.empty()) {
        const Value& last = given.back();
        // A last field with a symbol is partial when it is incomplete, a plain one when it differs
        // from the completed field. Given 1.2 where the completion has 1.2.3, the recursion
        // appends 3, ahead of any later fields.
        bool const partial = last.kind() == ValueKind::Dot &&
                             (last.as<DotValue>().symbol ? isIncompleteDot(last) :
                                                           !valuesEqual(last, all[given.size() - 1]));
        if (partial)
            remainderInto(all[given.size() - 1], last, rest);
    }
    for (; next < all.size(); ++next)
        appendDotPart(all[next], rest);
}

} // namespace

std::vector<Value> remainderParts(const Value& completion, const Value& prefix)
{
    std::vector<Value> rest;
    remainderInto(deepForce(completion), deepForce(prefix), rest);
    return rest;
}

Value joinParts(std::vector<Value> parts)
{
    // A single part stands for itself, without a dotted value around it. No parts at all, the
    // remainder of a complete prefix, give the empty dotted value.
    return parts.size() == 1 ? parts[0] : makeDot(nullptr, std::move(parts));
}

Value extensions(const Value& prefixValue, const SourceSpan& span)
{
    Value prefix = deepForce(prefixValue);
    // Without a symbol there is nothing to complete, so the only extension is the empty dotted
    // value.
    if (prefix.kind() != ValueKind::Dot || !prefix.as<DotValue>().symbol)
        return makeSet({makeDot(nullptr, {})});
    std::vector<Value> out;
    completionsInto(prefix, out, span);
    std::vector<Value> result;
    // For a symbol with fields 1 and 2 completed from a prefix giving only 1, the remainder is 2;
    // with a third field 3 it is 2.3.
    for (const Value& c : out)
        result.push_back(joinParts(remainderParts(c, prefix)));
    return makeSet(std::move(result));
}

} // namespace ScriptFront
