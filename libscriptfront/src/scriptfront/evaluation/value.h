#pragma once
// Run-time values of the evaluator: their representation (value_representation.h), thunks and sequences,
// and the operations over every kind of value: the canonical order, hashing, deep forcing, and the
// constructors of sets and maps, which sort by that order.
#include <cstdint>
#include <utility>
#include <vector>

#include "scriptfront/evaluation/sequence.h"
#include "scriptfront/evaluation/thunk.h"
#include "scriptfront/evaluation/value_representation.h"

namespace ScriptFront {

// ---------------------------------------------------------------------------------------------------
// Construction helpers that sort

// Sorts and removes duplicates; elements must be fully evaluated.
Value makeSet(std::vector<Value> elements);
Value makeMap(std::vector<std::pair<Value, Value>> entries); // sorts; later entries win

// ---------------------------------------------------------------------------------------------------
// Comparison, hashing, deep forcing. These force thunks as far as they need.

// Lists a set held in a form enumerated on demand (a datatype's values, Events, a field's range, a product
// of sets) as an explicit set, or gives null when it cannot be listed (it is infinite). A set compares and
// hashes as its listing, so that {Wolf, Goat} equals the set of datatype Item = Wolf | Goat. Enumeration
// belongs to the evaluator, above this file: it registers the lister once, before any evaluation.
using SetLister = const SetValue* (*)(const Value& set);
void registerSetLister(SetLister lister);

// Total order of the canonical set order: numbers, then lexicographic on fields, constructors and
// channels in declaration order. Values of different kinds order by kind.
int compareValuesSlow(const Value& a, const Value& b);
inline int compareValues(const Value& a, const Value& b)
{
    if (a.kind() == ValueKind::Int && b.kind() == ValueKind::Int)
        return (a.asInt() > b.asInt()) - (a.asInt() < b.asInt());
    return compareValuesSlow(a, b);
}
inline bool valuesEqual(const Value& a, const Value& b)
{
    return compareValues(a, b) == 0;
}
struct ValueLess {
    bool operator()(const Value& a, const Value& b) const { return compareValues(a, b) < 0; }
};
uint64_t hashValue(const Value& v);
// Evaluates every part of the value (sequences to their end, so not for infinite ones).
Value deepForce(const Value& v);

} // namespace ScriptFront
