#pragma once
// The lazy evaluator over core trees, and the value operations built-ins and later stages share.
#include <string>
#include <vector>

#include "scriptfront/evaluation/core.h"
#include "scriptfront/evaluation/function_value.h"
#include "scriptfront/evaluation/thunk.h"
#include "scriptfront/evaluation/value.h"

namespace ScriptFront {

// Evaluates `code` in `frame` to its outermost form (never a thunk).
Value evaluate(const Core* code, Frame* frame);
// The value of `code` in `frame` without evaluating it: a thunk, or the value itself when that costs
// nothing (a constant, a variable, a lambda).
Value suspend(const Core* code, Frame* frame);
// A thunk of `code` in `frame`, named for the loop error.
Value makeExprThunk(const Core* code, Ref<Frame> frame, std::string name = {});

// A thunk whose code is set after it is made (top-level definitions refer to one another).
class DeferredThunk final : public Thunk {
public:
    explicit DeferredThunk(std::string name) : name_(std::move(name)) {}
    void setCode(const Core* code) { code_ = code; }
    SourceSpan span() const override;

protected:
    Value compute() const override;

private:
    const Core* code_ = nullptr;
    std::string name_;
};

// One variable of a pattern binding `(a, b) = e`: matches the bound value and takes the item's slot.
Value makePatternVariableThunk(const LetBlock::Item* item, Value bound);

// Applies a function value to one group of arguments (unevaluated).
Value apply(const Value& function, std::vector<Value> args, const SourceSpan& span);
// The value of a function's matching clause for all its arguments (every group, in order); `frame` is
// the closure's frame.
Value callFunction(const FunctionDef* def, const Ref<Frame>& frame, const std::vector<Value>& args,
                   const SourceSpan& span);

// Matches `value` against `pattern`, writing bound variables into `slots`.
bool matchPattern(const CorePattern* pattern, const Value& value, Value* slots);

// a.b: extends a channel or constructor value with fields (checking each completed field against its
// set), or joins plain dotted values.
Value dotValues(const Value& a, const Value& b, const SourceSpan& span);

// The elements of a set in canonical order; an infinite set is an evaluation error at `span`.
const std::vector<Value>& setElements(const Value& set, const SourceSpan& span);
// Membership, for finite and infinite sets alike.
bool setMember(const Value& element, const Value& set);
// Every completion of a (possibly incomplete) channel or constructor value, in canonical order.
Value productions(const Value& prefix, const SourceSpan& span);
// The remaining field values of the completions of `prefix`: joinParts of each one's remainderParts.
Value extensions(const Value& prefix, const SourceSpan& span);
// What follows `prefix` in `completion` (one of its completions), cut as the dot operator builds events:
// each field value whole (a constructor value is one part, its fields inside it), a plain dotted field
// value part by part, and of a field the prefix gives in part only what it lacks. extensions, the
// values inputs bind and the pairs renaming makes of an incomplete event all cut events here.
std::vector<Value> remainderParts(const Value& completion, const Value& prefix);
// Parts joined into one value as the dot operator joins them (a single part is itself).
Value joinParts(std::vector<Value> parts);

// left ^ right. The right part stays suspended when it is an unevaluated thunk.
Value concatenate(const Value& left, const Value& right);

// True when the dotted value still waits for fields (a channel or constructor value with fields to come).
bool isIncompleteDot(const Value& v);
// True when `field`, given as field `k` of `symbol`, still waits for parts.
bool isIncompleteField(const Symbol* symbol, size_t k, const Value& field);

// How many plain-dot components field `k` of `symbol` takes (1 unless its set holds plain dotted values).
size_t fieldWidth(const Symbol* symbol, size_t k);

int64_t asInteger(const Value& v, const SourceSpan& span);
bool asBoolean(const Value& v, const SourceSpan& span);

// The text of a value in an error message: printValueSafely of value_printer.h. The printer sits above
// the evaluator (it enumerates sets through it), so it registers that function here as the library
// loads; registration happens once, before any evaluation, and any thread may then call this.
std::string printValueInError(const Value& value);
void registerValueErrorPrinter(std::string (*print)(const Value& value));

} // namespace ScriptFront
