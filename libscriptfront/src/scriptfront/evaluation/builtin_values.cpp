/*
 * Implements the built-in functions and constants of the script language and keeps them in one
 * table, looked up by name. A built-in receives its arguments possibly unevaluated, together with
 * the span to blame; small helpers force an argument and check its kind before the work starts.
 * Explicit sets and maps are kept sorted by compareValues, which merging and key search depend on,
 * while infinite sets are held as symbolic forms and combined by case analysis. Sequences are
 * walked with cursors so that lazy ones need not be built in full.
 */
#include "scriptfront/evaluation/builtin_values.h"

#include <algorithm>
#include <mutex>

#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/sequence.h"
#include "scriptfront/evaluation/value_printer.h"

namespace ScriptFront {

namespace {

using Args = std::vector<Value>;

// The argument may be a thunk, so it is forced before its kind is tested. evaluationError does not
// return.
Value setArg(const Args& args, size_t i, const SourceSpan& span)
{
    Value v = args[i].forced();
    if (v.kind() != ValueKind::Set)
        evaluationError(span, "Expected a set, found " + printValueSafely(v));
    return v;
}

// Forces the sequence itself; its elements may still be unevaluated, so callers force those they
// need.
Value seqArg(const Args& args, size_t i, const SourceSpan& span)
{
    Value v = args[i].forced();
    if (v.kind() != ValueKind::Seq)
        evaluationError(span, "Expected a sequence, found " + printValueSafely(v));
    return v;
}

Value mapArg(const Args& args, size_t i, const SourceSpan& span)
{
    Value v = args[i].forced();
    if (v.kind() != ValueKind::Map)
        evaluationError(span, "Expected a map, found " + printValueSafely(v));
    return v;
}

bool isIntegerRange(const SetValue& s)
{
    return s.form == SetValue::Form::IntegersFrom || s.form == SetValue::Form::Integers;
}

// Merges two sorted, duplicate-free lists in linear time. An element found in both is taken once,
// from a: {1, 3} and {1, 2} give 1, then 2, then the leftover 3. The output is already in order,
// hence makeSortedSet.
Value merge(const std::vector<Value>& a, const std::vector<Value>& b)
{
    std::vector<Value> out;
    out.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int c = compareValues(a[i], b[j]);
        if (c < 0)
            out.push_back(a[i++]);
        else if (c > 0)
            out.push_back(b[j++]);
        else {
            out.push_back(a[i++]);
            ++j;
        }
    }
    out.insert(out.end(), a.begin() + i, a.end());
    out.insert(out.end(), b.begin() + j, b.end());
    return makeSortedSet(std::move(out));
}

// Explicit sets are merged. With a symbolic set, a union exists only if one operand already
// contains the other, and then that operand is returned; otherwise this is an error.
Value unionOf(const Value& a, const Value& b, const SourceSpan& span)
{
    const SetValue& sa = a.as<SetValue>();
    const SetValue& sb = b.as<SetValue>();
    if (sa.isExplicit() && sb.isExplicit()) {
        if (sa.elements.empty())
            return b;
        if (sb.elements.empty())
            return a;
        return merge(sa.elements, sb.elements);
    }
    // Integer ranges absorb the integers they contain.
    auto absorbs = [&](const SetValue& range, const SetValue& other) {
        if (!isIntegerRange(range))
            return false;
        // An explicit set is absorbed when each element is an integer inside the range: {3, 7}
        // fits the integers from 2, but {1} does not.
        if (other.isExplicit())
            return std::all_of(other.elements.begin(), other.elements.end(), [&](const Value& x) {
                return x.kind() == ValueKind::Int &&
                       (range.form == SetValue::Form::Integers || x.asInt() >= range.from);
            });
        // Two ranges absorb each other here whatever their bounds; the caller picks the wider one.
        return isIntegerRange(other);
    };
    // Both directions hold only for two ranges. All integers win, otherwise the lower start: from
    // 3 joined with from 5 is from 3.
    if (absorbs(sa, sb) && absorbs(sb, sa))
        return sa.form == SetValue::Form::Integers ? a :
                                                     (sb.form == SetValue::Form::Integers || sb.from < sa.from ? b : a);
    if (absorbs(sa, sb))
        return a;
    if (absorbs(sb, sa))
        return b;
    if (sa.isExplicit() || sb.isExplicit()) {
        // An infinite set with a finite one: only when the finite part adds nothing.
        const Value& big = sa.isExplicit() ? b : a;
        const SetValue& small = sa.isExplicit() ? sa : sb;
        if (std::all_of(small.elements.begin(), small.elements.end(),
                        [&](const Value& x) { return setMember(x, big); }))
            return big;
    }
    // Two symbolic sets that are not ranges get here, and can be joined only if equal.
    if (valuesEqual(a, b))
        return a;
    evaluationError(span, "Cannot form the union of the infinite set " + printValueSafely(sa.isExplicit() ? b : a) +
                              " with " + printValueSafely(sa.isExplicit() ? a : b));
}

// Serves both intersection (keepMembers true) and difference (false). The set is listed in full,
// while other is only asked about membership and may therefore be infinite. Dropping elements
// keeps the order, so no new sort is needed.
Value filterSet(const Value& set, const SourceSpan& span, bool keepMembers, const Value& other)
{
    std::vector<Value> out;
    EvaluationThreadState& ts = EvaluationThreadState::current();
    for (const Value& x : setElements(set, span)) {
        ts.poll(); // a set of millions of elements must still notice cancellation
        if (setMember(x, other) == keepMembers)
            out.push_back(x);
    }
    return makeSortedSet(std::move(out));
}

Value bUnion(const Args& args, const SourceSpan& span)
{
    return unionOf(setArg(args, 0, span), setArg(args, 1, span), span);
}

Value bInter(const Args& args, const SourceSpan& span)
{
    // An explicit operand is moved to a, because a is the one that gets listed: {1, 5} with the
    // integers from 3 tests two elements and keeps 5.
    Value a = setArg(args, 0, span), b = setArg(args, 1, span);
    if (!a.as<SetValue>().isExplicit() && b.as<SetValue>().isExplicit())
        std::swap(a, b);
    // Neither range can be listed, so the narrower is returned: from 3 and from 5 give from 5, and
    // all integers give way to the other operand.
    if (!a.as<SetValue>().isExplicit() && isIntegerRange(a.as<SetValue>()) && isIntegerRange(b.as<SetValue>()))
        return a.as<SetValue>().form == SetValue::Form::Integers ||
                       (b.as<SetValue>().form == SetValue::Form::IntegersFrom &&
                        b.as<SetValue>().from > a.as<SetValue>().from) ?
                   b :
                   a;
    return filterSet(a, span, true, b);
}

// Only the first set must be listable: {1, 2, 3} minus the integers from 2 is {1}.
Value bDiff(const Args& args, const SourceSpan& span)
{
    return filterSet(setArg(args, 0, span), span, false, setArg(args, 1, span));
}

Value bBigUnion(const Args& args, const SourceSpan& span)
{
    Value sets = setArg(args, 0, span);
    const auto& members = setElements(sets, span);
    std::vector<Value> all;
    bool allExplicit = true;
    // Members are read as sets without being forced, so this relies on a set holding evaluated
    // elements.
    for (const Value& s : members)
        allExplicit = allExplicit && s.as<SetValue>().isExplicit();
    // With a symbolic member the sets are joined one at a time, so the rules and errors of unionOf
    // apply, and the order of members decides which partial unions are tried.
    if (!allExplicit) {
        Value acc = emptySet();
        for (const Value& s : members)
            acc = unionOf(acc, s, span);
        return acc;
    }
    // All elements are gathered first and ordered once by makeSet, rather than merged set by set.
    // {1, 2} and {2, 3} are gathered as 1, 2, 2, 3.
    for (const Value& s : members) {
        const auto& es = s.as<SetValue>().elements;
        all.insert(all.end(), es.begin(), es.end());
    }
    return makeSet(std::move(all));
}

Value bBigInter(const Args& args, const SourceSpan& span)
{
    Value sets = setArg(args, 0, span);
    const auto& members = setElements(sets, span);
    if (members.empty())
        evaluationError(span, "Inter of the empty set of sets is the set of everything, which cannot be formed");
    // Folds from the first member, so a single set comes back unchanged.
    Value acc = members[0];
    for (size_t i = 1; i < members.size(); ++i)
        acc = bInter({acc, members[i]}, span);
    return acc;
}

Value bMember(const Args& args, const SourceSpan& span)
{
    // The candidate is evaluated in full first, since membership compares whole values.
    return Value::boolean(setMember(deepForce(args[0]), setArg(args, 1, span)));
}

Value bCard(const Args& args, const SourceSpan& span)
{
    return Value::integer(static_cast<int64_t>(setElements(setArg(args, 0, span), span).size()));
}

Value bEmpty(const Args& args, const SourceSpan& span)
{
    Value s = setArg(args, 0, span);
    // Symbolic forms other than data types and Events are known to be non-empty and cannot simply
    // be listed, so the answer comes without trying.
    if (!s.as<SetValue>().isExplicit() && s.as<SetValue>().form != SetValue::Form::DataType &&
        s.as<SetValue>().form != SetValue::Form::Events)
        return Value::boolean(false);
    return Value::boolean(setElements(s, span).empty());
}

Value bSet(const Args& args, const SourceSpan& span)
{
    // The elements may be thunks; they are evaluated in full before makeSet has to compare them.
    std::vector<Value> elements = sequenceElements(seqArg(args, 0, span), span);
    for (Value& e : elements)
        e = deepForce(e);
    return makeSet(std::move(elements));
}

Value bPowerSet(const Args& args, const SourceSpan& span)
{
    Value s = setArg(args, 0, span);
    // A set that cannot be listed gives a symbolic power set, which just remembers its base.
    if (!s.as<SetValue>().isExplicit() && s.as<SetValue>().form != SetValue::Form::DataType &&
        s.as<SetValue>().form != SetValue::Form::Events) {
        Value all = makeSpecialSet(SetValue::Form::Sets);
        const_cast<SetValue&>(all.as<SetValue>()).base = s;
        return all;
    }
    const auto& elements = setElements(s, span);
    // The result doubles with each element: the limit of 24 already allows 16777216 subsets.
    if (elements.size() > 24)
        evaluationError(span,
                        "Set(s) of a set of " + std::to_string(elements.size()) + " elements is too large to build");
    std::vector<Value> subsets;
    size_t n = elements.size();
    subsets.reserve(size_t(1) << n);
    // Bit i of the mask selects element i. For two elements the masks 0 to 3 give the empty set,
    // the first, the second, then both.
    for (uint64_t mask = 0; mask < (uint64_t(1) << n); ++mask) {
        std::vector<Value> sub;
        for (size_t i = 0; i < n; ++i)
            if (mask & (uint64_t(1) << i))
                sub.push_back(elements[i]);
        // Bits are read from low to high, so each subset inherits the order of the base. The
        // subsets themselves come in mask order, which is why the outer set goes through makeSet.
        subsets.push_back(makeSortedSet(std::move(sub)));
    }
    return makeSet(std::move(subsets));
}

Value bAllSeqs(const Args& args, const SourceSpan& span)
{
    Value s = setArg(args, 0, span);
    // Over an empty set only the empty sequence exists; any other base gives a symbolic set.
    if (s.as<SetValue>().isExplicit() && s.as<SetValue>().elements.empty())
        return makeSortedSet({emptySeq()});
    Value all = makeSpecialSet(SetValue::Form::Sequences);
    const_cast<SetValue&>(all.as<SetValue>()).base = s;
    return all;
}

Value bSeqOfSet(const Args& args, const SourceSpan& span)
{
    return makeSeq(setElements(setArg(args, 0, span), span));
}

Value bNull(const Args& args, const SourceSpan& span)
{
    return Value::boolean(sequenceIsEmpty(seqArg(args, 0, span)));
}

Value bHead(const Args& args, const SourceSpan& span)
{
    SeqCursor c(seqArg(args, 0, span));
    if (c.atEnd())
        evaluationError(span, "head applied to the empty sequence");
    return c.current().forced();
}

// Steps over the first element without forcing it, and leaves the remainder unevaluated as well.
Value bTail(const Args& args, const SourceSpan& span)
{
    SeqCursor c(seqArg(args, 0, span));
    if (c.atEnd())
        evaluationError(span, "tail applied to the empty sequence");
    c.advance();
    return c.rest();
}

Value bLength(const Args& args, const SourceSpan& span)
{
    return Value::integer(static_cast<int64_t>(sequenceLength(seqArg(args, 0, span), span)));
}

Value concatFrom(SeqCursor outer);

// Tries to copy everything into one vector, and falls back to lazy joining when the outer sequence
// or one of its parts is a cons sequence, which may be unbounded.
Value bConcat(const Args& args, const SourceSpan& span)
{
    Value outer = seqArg(args, 0, span);
    if (!outer.as<SeqValue>().isCons()) {
        // Finite list of sequences: strict when they all are.
        std::vector<Value> parts = sequenceElements(outer);
        std::vector<Value> all;
        bool strict = true;
        for (Value& p : parts) {
            p = p.forced();
            if (p.kind() != ValueKind::Seq)
                evaluationError(span, "concat needs a sequence of sequences");
            if (p.as<SeqValue>().isCons()) {
                // The elements copied so far are discarded; the lazy path starts again from the
                // beginning of outer.
                strict = false;
                break;
            }
            const SeqValue& s = p.as<SeqValue>();
            all.insert(all.end(), s.data(), s.data() + s.vectorSize());
        }
        if (strict)
            return makeSeq(std::move(all));
    }
    return concatFrom(SeqCursor(outer));
}

// Each call emits one non-empty part and leaves the rest to a thunk. For <<1>, <>, <2>> the first
// call yields <1> and a thunk; forcing that skips the empty part and yields <2>.
Value concatFrom(SeqCursor outer)
{
    while (!outer.atEnd()) {
        Value inner = outer.current().forced();
        outer.advance();
        if (sequenceIsEmpty(inner))
            continue;
        // The thunk captures its own copy of the cursor, already past inner, so it resumes at the
        // following part.
        SeqCursor next = outer;
        return concatenate(inner, makeNativeThunk([next] { return concatFrom(next); }));
    }
    return emptySeq();
}

// Stops at the first match, so an infinite sequence is fine when the element occurs, but the
// search does not end when it is absent.
Value bElem(const Args& args, const SourceSpan& span)
{
    for (SeqCursor c(seqArg(args, 1, span)); !c.atEnd(); c.advance())
        if (valuesEqual(c.current(), args[0]))
            return Value::boolean(true);
    return Value::boolean(false);
}

// Binary search, valid only while entries are sorted by key. The pointer leads into the map's own
// storage, so the map must outlive its use.
const std::pair<Value, Value>* findKey(const MapValue& m, const Value& key)
{
    auto it = std::lower_bound(m.entries.begin(), m.entries.end(), key,
                               [](const auto& e, const Value& k) { return compareValues(e.first, k) < 0; });
    if (it != m.entries.end() && valuesEqual(it->first, key))
        return &*it;
    return nullptr;
}

// Keys are evaluated in full because maps compare them; values stay lazy until looked up. Repeated
// keys are kept, in sequence order.
std::vector<std::pair<Value, Value>> pairsOf(const Value& seq, const SourceSpan& span)
{
    std::vector<std::pair<Value, Value>> entries;
    for (SeqCursor c(seq); !c.atEnd(); c.advance()) {
        Value t = c.current().forced();
        if (t.kind() != ValueKind::Tuple || t.as<TupleValue>().elements.size() != 2)
            evaluationError(span, "Expected a sequence of pairs, found the element " + printValueSafely(t));
        entries.emplace_back(deepForce(t.as<TupleValue>().elements[0]), t.as<TupleValue>().elements[1]);
    }
    return entries;
}

Value bMapFromList(const Args& args, const SourceSpan& span)
{
    return makeMap(pairsOf(seqArg(args, 0, span), span));
}

Value bMapLookup(const Args& args, const SourceSpan& span)
{
    Value m = mapArg(args, 0, span);
    Value key = deepForce(args[1]);
    if (const auto* e = findKey(m.as<MapValue>(), key))
        return e->second.forced();
    evaluationError(span, "mapLookup: the key " + printValueSafely(key) + " is not in the map");
}

Value bMapMember(const Args& args, const SourceSpan& span)
{
    return Value::boolean(findKey(mapArg(args, 0, span).as<MapValue>(), deepForce(args[1])) != nullptr);
}

Value bMapToList(const Args& args, const SourceSpan& span)
{
    std::vector<Value> out;
    for (const auto& [k, v] : mapArg(args, 0, span).as<MapValue>().entries)
        out.push_back(makeTuple({k, v}));
    return makeSeq(std::move(out));
}

Value bMapUpdate(const Args& args, const SourceSpan& span)
{
    // Copies the entries, so the original map is unchanged. Updating an existing key leaves two
    // entries for it, and makeMap has to settle which one stays.
    auto entries = mapArg(args, 0, span).as<MapValue>().entries;
    entries.emplace_back(deepForce(args[1]), args[2]);
    return makeMap(std::move(entries));
}

Value bMapUpdateMultiple(const Args& args, const SourceSpan& span)
{
    auto entries = mapArg(args, 0, span).as<MapValue>().entries;
    for (auto& e : pairsOf(seqArg(args, 1, span), span))
        entries.push_back(std::move(e));
    return makeMap(std::move(entries));
}

Value bMapDelete(const Args& args, const SourceSpan& span)
{
    const auto& entries = mapArg(args, 0, span).as<MapValue>().entries;
    Value key = deepForce(args[1]);
    std::vector<std::pair<Value, Value>> out;
    for (const auto& e : entries)
        if (!valuesEqual(e.first, key))
            out.push_back(e);
    // Removing an entry keeps the others sorted, so the map is built directly without makeMap.
    // Deleting an absent key gives an equal map.
    return Value::object(new MapValue(std::move(out)));
}

Value bAllMaps(const Args& args, const SourceSpan& span)
{
    Value keys = setArg(args, 0, span), values = setArg(args, 1, span);
    if (!keys.as<SetValue>().isExplicit() || !values.as<SetValue>().isExplicit()) {
        Value all = makeSpecialSet(SetValue::Form::Maps);
        const_cast<SetValue&>(all.as<SetValue>()).base = keys;
        const_cast<SetValue&>(all.as<SetValue>()).base2 = values;
        return all;
    }
    const auto& ks = keys.as<SetValue>().elements;
    const auto& vs = values.as<SetValue>().elements;
    // Each key is absent or maps to one of the values.
    double count = 1;
    // Counts (values + 1) to the power of keys, as a double so that large inputs cannot wrap
    // round. With one value, 19 keys give 524288 maps and pass, while 20 keys give 1048576 and are
    // refused.
    for (size_t i = 0; i < ks.size(); ++i)
        count *= static_cast<double>(vs.size() + 1);
    if (count > 1e6)
        evaluationError(span, "Map(K, V) is too large to build");
    std::vector<Value> maps;
    // One digit per key: 0 leaves the key out, and j picks value j - 1.
    std::vector<size_t> choice(ks.size(), 0);
    for (;;) {
        std::vector<std::pair<Value, Value>> entries;
        for (size_t i = 0; i < ks.size(); ++i)
            if (choice[i] > 0)
                entries.emplace_back(ks[i], vs[choice[i] - 1]);
        // Keys are visited in set order, so the entries are already sorted.
        maps.push_back(Value::object(new MapValue(std::move(entries))));
        size_t i = 0;
        // Counts up like an odometer: a digit past the last value returns to 0 and carries to the
        // next key. Two keys and one value give 00, 10, 01, 11. A carry out of the last key ends
        // the loop, and with no keys it ends after the empty map.
        while (i < ks.size() && ++choice[i] > vs.size())
            choice[i++] = 0;
        if (i == ks.size())
            break;
    }
    return makeSet(std::move(maps));
}

// Never returns a value. A sequence is read as text, leaving out elements that are not characters;
// any other value is printed as it is.
Value bError(const Args& args, const SourceSpan& span)
{
    Value text = args[0].forced();
    std::string message;
    if (text.kind() == ValueKind::Seq) {
        for (SeqCursor c(text); !c.atEnd(); c.advance()) {
            Value ch = c.current().forced();
            if (ch.kind() == ValueKind::Char)
                message += toUtf8(ch.asChar());
        }
    } else {
        message = printValueSafely(text);
    }
    evaluationError(span, "error: " + message);
}

Value bShow(const Args& args, const SourceSpan&)
{
    return makeString(printValue(deepForce(args[0])));
}

Value bProductions(const Args& args, const SourceSpan& span)
{
    return productions(args[0], span);
}
Value bExtensions(const Args& args, const SourceSpan& span)
{
    return extensions(args[0], span);
}

struct Table {
    std::mutex mutex;
    std::map<std::string, Value> values;
};

// Filled once, on first use; initialisation of a local static is thread-safe. The table is never
// deleted, so built-in values stay usable while other statics are destroyed at exit.
Table& table()
{
    static Table* t = [] {
        auto* t = new Table();
        // The arity must cover the highest argument index the function reads, as the functions do
        // not check how many they were given: bMapUpdate reads args[2] and so needs 3.
        auto fn = [&](const char* name, uint32_t arity, BuiltinFunction f) {
            t->values[name] = makeBuiltinFunction(name, arity, f);
        };
        fn("union", 2, bUnion);
        fn("inter", 2, bInter);
        fn("diff", 2, bDiff);
        fn("Union", 1, bBigUnion);
        fn("Inter", 1, bBigInter);
        fn("member", 2, bMember);
        fn("card", 1, bCard);
        fn("empty", 1, bEmpty);
        fn("set", 1, bSet);
        fn("Set", 1, bPowerSet);
        fn("Seq", 1, bAllSeqs);
        fn("seq", 1, bSeqOfSet);
        fn("null", 1, bNull);
        fn("head", 1, bHead);
        fn("tail", 1, bTail);
        fn("length", 1, bLength);
        fn("concat", 1, bConcat);
        fn("elem", 2, bElem);
        fn("mapFromList", 1, bMapFromList);
        fn("mapLookup", 2, bMapLookup);
        fn("mapMember", 2, bMapMember);
        fn("mapToList", 1, bMapToList);
        fn("mapUpdate", 3, bMapUpdate);
        fn("mapUpdateMultiple", 2, bMapUpdateMultiple);
        fn("mapDelete", 2, bMapDelete);
        fn("Map", 2, bAllMaps);
        fn("error", 1, bError);
        fn("show", 1, bShow);
        fn("productions", 1, bProductions);
        fn("extensions", 1, bExtensions);
        t->values["emptyMap"] = Value::object(new MapValue({}));
        t->values["true"] = Value::boolean(true);
        t->values["false"] = Value::boolean(false);
        t->values["True"] = Value::boolean(true);
        t->values["False"] = Value::boolean(false);
        t->values["Int"] = makeSpecialSet(SetValue::Form::Integers);
        // Listed in sorted order, false first, because makeSortedSet is given elements already in
        // order.
        t->values["Bool"] = makeSortedSet({Value::boolean(false), Value::boolean(true)});
        t->values["Char"] = makeSpecialSet(SetValue::Form::Characters);
        t->values["Proc"] = makeSpecialSet(SetValue::Form::Processes);
        return t;
    }();
    return *t;
}

} // namespace

// Returns the live table rather than a copy, so names registered later appear through the same
// reference.
const std::map<std::string, Value>& builtinValues()
{
    return table().values;
}

// Adds a name or replaces its current value; the lock keeps concurrent registrations apart.
void registerBuiltin(const std::string& name, Value value)
{
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.values[name] = std::move(value);
}

} // namespace ScriptFront
