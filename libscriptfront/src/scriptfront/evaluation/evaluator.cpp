/*
 * Evaluates Core expressions lazily, each in a frame of variable slots linked to its parent frame.
 * evaluate reduces a node to a forced value and loops in place for conditionals, let blocks and
 * complete calls, while suspend wraps arguments and elements in thunks that call evaluate later. A
 * call goes through selectClause, where matchPattern fills the slots of a new frame; a definition
 * marked as a process goes to processCalls() instead. Thunks and closures share frames by
 * reference, but evaluate only borrows its env, so the caller must keep that frame alive. The last
 * part builds and completes dotted values field by field.
 */
#include "scriptfront/evaluation/evaluator.h"

#include <algorithm>
#include <limits>

#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/frame_holdings.h"
#include "scriptfront/evaluation/process_calls.h"
#include "scriptfront/evaluation/sequence.h"

namespace ScriptFront {

namespace {

// A suspended expression together with the frame its variables live in. It borrows the code but
// shares ownership of the frame, which is mutable because releaseInputs is const.
class ExprThunk final : public Thunk {
public:
    ExprThunk(const Core* code, Ref<Frame> frame, std::string name)
        : code_(code), frame_(std::move(frame)), name_(std::move(name))
    {}
    SourceSpan span() const override { return code_->span; }

protected:
    // Only a named thunk enters the recorded call chain, and its record must last until evaluate
    // returns, so the result is returned from inside the record's scope.
    Value compute() const override
    {
        if (name_.empty())
            return evaluate(code_, frame_.get());
        CallRecord record(EvaluationThreadState::current(), name_, code_->span);
        return evaluate(code_, frame_.get());
    }
    // Compute needs the frame, so this may come only after the value is stored. Letting go of it
    // frees the other bindings that only this thunk kept alive.
    void releaseInputs() const override { frame_ = Ref<Frame>(); }

public:
    // Reports what the thunk keeps alive at the moment: the result once it is evaluated, the frame
    // before that.
    void countHoldings(FrameHoldings& holdings) const override
    {
        if (evaluated())
            holdings.heldValue(valueUnchecked());
        else
            holdings.frameReference(frame_.get());
    }

private:
    const Core* code_;
    mutable Ref<Frame> frame_;
    std::string name_;
};

// One variable of a pattern binding `(a, b) = e`: matches the bound value and takes its slot.
class PatternVariableThunk final : public Thunk {
public:
    // Every variable of the pattern has its own thunk, but they share `bound`. The right-hand side
    // is therefore evaluated once, while the match is repeated for each variable that is forced.
    PatternVariableThunk(const LetBlock::Item* item, Value bound) : item_(item), bound_(std::move(bound)) {}
    SourceSpan span() const override { return item_->span; }
    void countHoldings(FrameHoldings& holdings) const override
    {
        holdings.heldValue(evaluated() ? valueUnchecked() : bound_);
    }

protected:
    Value compute() const override
    {
        // The pattern numbers its variables in a small frame of its own, so the match writes to
        // temporary slots. Only the one at variableSlot is kept; writing to the let frame would
        // use the wrong numbering.
        std::vector<Value> slots(item_->patternFrameSize);
        if (!matchPattern(item_->pattern, bound_, slots.data()))
            evaluationError(item_->pattern->span, "Pattern match failure: the value " + printValueInError(bound_) +
                                                      " does not match the pattern of this binding");
        return slots[item_->variableSlot].forced();
    }
    void releaseInputs() const override { bound_ = Value(); }

private:
    const LetBlock::Item* item_;
    mutable Value bound_;
};

[[noreturn]] void overflow(const SourceSpan& span, const char* op, int64_t a, int64_t b)
{
    evaluationError(span, "Integer overflow: " + std::to_string(a) + " " + op + " " + std::to_string(b) +
                              " does not fit in 64 bits");
}

// Every result is exact or an error is raised at `span`; nothing wraps around. The only operators
// that evaluateBinary sends here are the five handled below.
int64_t arithmetic(BinaryOp op, int64_t a, int64_t b, const SourceSpan& span)
{
    int64_t r;
    switch (op) {
    case BinaryOp::Plus:
        if (__builtin_add_overflow(a, b, &r))
            overflow(span, "+", a, b);
        return r;
    case BinaryOp::Minus:
        if (__builtin_sub_overflow(a, b, &r))
            overflow(span, "-", a, b);
        return r;
    case BinaryOp::Times:
        if (__builtin_mul_overflow(a, b, &r))
            overflow(span, "*", a, b);
        return r;
    // Division floors and the modulus takes the divisor's sign, so that (i - 1) % N stays in 0..N-1. The
    // corrections cannot overflow: a truncated quotient that is lowered is inexact, so above the minimum,
    // and a remainder that is moved is moved by a divisor of the other sign.
    case BinaryOp::Divide:
        if (b == 0)
            evaluationError(span, "Division by zero");
        // The quotient would be 2^63, one more than the largest 64-bit integer, and the C++
        // division itself would be undefined.
        if (a == std::numeric_limits<int64_t>::min() && b == -1)
            overflow(span, "/", a, b);
        r = a / b;
        // C++ truncates towards zero, so an inexact quotient of operands with different signs is
        // one too high: -7 / 2 gives -3 with remainder -1, and is lowered to -4.
        if (a % b != 0 && (a < 0) != (b < 0))
            --r;
        return r;
    case BinaryOp::Modulo:
        if (b == 0)
            evaluationError(span, "Division by zero (in %)");
        // The remainder by -1 is 0 for any number, but computing it for the smallest integer is
        // undefined in C++, so the operation is skipped.
        if (b == -1)
            return 0;
        r = a % b;
        // With -1 % 5 the C++ remainder is -1; its sign differs from the divisor's, so 5 is added
        // and the result is 4. A remainder of 0 needs no move.
        if (r != 0 && (r < 0) != (b < 0))
            r += b;
        return r;
    default: return 0;
    }
}

// The frame that a tail call or let block in an evaluation loop made, held until the loop moves on.
class HeldFrame {
public:
    ~HeldFrame() { reset(); }
    // Gives up the previous frame before taking the new one. The new frame must already be built
    // by then, because it may have the previous frame as its parent and must hold its own
    // reference to it.
    void hold(Ref<Frame> frame, const LetBlock* let = nullptr)
    {
        reset();
        frame_ = std::move(frame);
        let_ = let;
    }

private:
    // The thunks in a let frame hold the frame that holds them, a cycle that reference counts
    // alone would never free. A let frame that is still shared therefore goes to releaseLetFrame;
    // a call's frame is simply dropped.
    void reset()
    {
        // A frame nothing else holds is not held by its bindings either: it simply goes.
        if (let_ && frame_ && !frame_->unique()) [[unlikely]]
            releaseLet();
        frame_ = Ref<Frame>();
        let_ = nullptr;
    }
    // The exchange hands over this object's own reference and leaves frame_ empty, so no extra
    // reference stays behind here while the frame is released.
    [[gnu::noinline]] void releaseLet() { releaseLetFrame(std::exchange(frame_, Ref<Frame>()), let_); }

    Ref<Frame> frame_;
    const LetBlock* let_ = nullptr;
};

// Fills one frame for the whole block. The thunks get the frame itself, not the values in it, so
// bindings may refer to each other in any order, or to themselves. Nothing is evaluated here.
Ref<Frame> makeLetFrame(const LetBlock* let, Frame* parent)
{
    Ref<Frame> frame = Frame::make(Ref<Frame>(parent), let->frameSize);
    Value* slots = frame->slots();
    // Pattern bindings share one thunk of their right-hand side.
    Value lastBound;
    const Core* lastExpr = nullptr;
    for (const LetBlock::Item& item : let->items) {
        // The slot of an unused binding stays empty, so nothing may read it.
        if (item.unused)
            continue;
        switch (item.kind) {
        // Stored without its frame, since a closure here would hold the frame that holds it.
        // evaluate and suspend attach the frame when they read the slot.
        case LetBlock::Item::Kind::Function: slots[item.slot] = Value::localFunction(item.function); break;
        case LetBlock::Item::Kind::Expression: slots[item.slot] = makeExprThunk(item.expr, frame, item.name); break;
        case LetBlock::Item::Kind::PatternVariable:
            // Items of one pattern are recognised by their shared expression pointer, so they must
            // stand next to each other in the block. For `(a, b) = e` the first item makes the
            // thunk of e and the second reuses it.
            if (item.expr != lastExpr) {
                lastExpr = item.expr;
                lastBound = makeExprThunk(item.expr, frame);
            }
            slots[item.slot] = makePatternVariableThunk(&item, lastBound);
            break;
        }
        // The slot's plain value is built first because it is passed to makeLetThunk, whose result
        // then takes its place.
        if (item.process)
            slots[item.slot] = processCalls().makeLetThunk(item.process, frame, slots[item.slot]);
    }
    return frame;
}

// A strict sequence: the vector form, when there is one.
const SeqValue* vectorForm(const Value& v)
{
    // The argument must be a forced sequence. The result points into it, so it is usable only
    // while that value is held; null means the sequence is made of cons cells.
    const SeqValue& s = v.as<SeqValue>();
    return s.isCons() ? nullptr : &s;
}

// Takes a single element off the left part and suspends the rest, so an endless left part works.
// If left gives 1, 2 and then ends, the result is 1 followed by a thunk of <2>^right, and right is
// looked at only after the 2.
Value lazyConcat(Value left, Value right)
{
    SeqCursor c(left);
    if (c.atEnd())
        return right.forced();
    Value head = c.current();
    // The result is as endless as its left part, but it is no longer a plain run of integers,
    // hence Derived.
    SeqValue::Endless endless = c.endless() ? SeqValue::Endless::Derived : SeqValue::Endless::No;
    c.advance();
    Value rest = c.rest();
    return makeCons(std::move(head), makeNativeThunk([rest, right] { return concatenate(rest, right); }), endless);
}

// Each cell holds one integer and a thunk for the next cell, so only the part that is walked gets
// built.
Value integersFrom(int64_t n)
{
    Value cell = makeCons(Value::integer(n), makeNativeThunk([n] {
                              // The sequence ends at the largest 64-bit integer, where n + 1 would
                              // overflow.
                              if (n == std::numeric_limits<int64_t>::max())
                                  return emptySeq();
                              return integersFrom(n + 1);
                          }));
    // The cell of the largest integer is followed by the empty sequence, so it is not marked
    // endless. The mark is written before the new cell is handed out.
    if (n != std::numeric_limits<int64_t>::max())
        const_cast<SeqValue&>(cell.as<SeqValue>()).endless = SeqValue::Endless::IntegersFrom;
    return cell;
}

// Lists the elements of `a` but only asks `b` about membership. An empty `a` is a subset of every
// set.
bool isSubset(const Value& a, const Value& b, const SourceSpan& span)
{
    for (const Value& x : setElements(a, span))
        if (!setMember(x, b))
            return false;
    return true;
}

// Stops as soon as `a` ends, so `b` may be endless: <1> against the integers from 1 is settled
// after one element.
bool isPrefix(const Value& a, const Value& b)
{
    SeqCursor ca(a), cb(b);
    for (; !ca.atEnd(); ca.advance(), cb.advance())
        if (cb.atEnd() || !valuesEqual(ca.current(), cb.current()))
            return false;
    return true;
}

// Inclusion and prefix are partial orders, so two operands can fail both ways: {1} <= {2} and {2}
// <= {1} are both false. Don't rewrite one comparison as the negation of another.
bool orderCompare(BinaryOp op, const Value& a, const Value& b, const SourceSpan& span)
{
    // Sets order by inclusion and sequences by prefix; everything else by the canonical order.
    if (a.kind() == ValueKind::Set && b.kind() == ValueKind::Set) {
        switch (op) {
        case BinaryOp::LessEqual: return isSubset(a, b, span);
        case BinaryOp::GreaterEqual: return isSubset(b, a, span);
        case BinaryOp::Less: return isSubset(a, b, span) && !valuesEqual(a, b);
        default: return isSubset(b, a, span) && !valuesEqual(a, b);
        }
    }
    if (a.kind() == ValueKind::Seq && b.kind() == ValueKind::Seq) {
        switch (op) {
        case BinaryOp::LessEqual: return isPrefix(a, b);
        case BinaryOp::GreaterEqual: return isPrefix(b, a);
        case BinaryOp::Less: return isPrefix(a, b) && !valuesEqual(a, b);
        default: return isPrefix(b, a) && !valuesEqual(a, b);
        }
    }
    // Reached for operands that are not both sets or both sequences. The sign of the result
    // decides, so equal values satisfy only <= and >=.
    int c = compareValues(a, b);
    switch (op) {
    case BinaryOp::Less: return c < 0;
    case BinaryOp::Greater: return c > 0;
    case BinaryOp::LessEqual: return c <= 0;
    default: return c >= 0;
    }
}

// Works in two steps. Operators that control when their right operand is evaluated are finished in
// the first switch; the remaining ones are strict, and evaluate left and then right before the
// second.
Value evaluateBinary(const Core* e, Frame* env)
{
    BinaryOp op = e->binaryOp;
    const SourceSpan& span = e->span;
    switch (op) {
    case BinaryOp::And:
        // The C++ && skips the right operand when the left is false, so an error or an endless
        // evaluation there never shows. Or does the same when the left is true.
        return Value::boolean(asBoolean(evaluate(e->kids[0], env), e->kids[0]->span) &&
                              asBoolean(evaluate(e->kids[1], env), e->kids[1]->span));
    case BinaryOp::Or:
        return Value::boolean(asBoolean(evaluate(e->kids[0], env), e->kids[0]->span) ||
                              asBoolean(evaluate(e->kids[1], env), e->kids[1]->span));
    case BinaryOp::Concat: {
        // The right part stays suspended unless it costs nothing to have (so <1>^ones is fine).
        const Core* right = e->kids[1];
        Value left = evaluate(e->kids[0], env);
        // Evaluating an enumeration only suspends its elements, so it is cheap, and it lets
        // concatenate join two vectors instead of building cons cells.
        return concatenate(left, right->op == Core::Op::SeqEnum ? evaluate(right, env) : suspend(right, env));
    }
    case BinaryOp::Dot: return dotValues(evaluate(e->kids[0], env), evaluate(e->kids[1], env), span);
    default: break;
    }
    Value a = evaluate(e->kids[0], env);
    Value b = evaluate(e->kids[1], env);
    switch (op) {
    case BinaryOp::Plus:
    case BinaryOp::Minus:
    case BinaryOp::Times:
    case BinaryOp::Divide:
    case BinaryOp::Modulo:
        // A wrong operand is reported at that operand's own span, an overflow or a division by
        // zero at the whole expression.
        return Value::integer(arithmetic(op, asInteger(a, e->kids[0]->span), asInteger(b, e->kids[1]->span), span));
    // Comparing may force parts of the operands and fail with no position of its own; locatedAt
    // then adds this expression's span.
    case BinaryOp::Equal: return Value::boolean(locatedAt(span, [&] { return valuesEqual(a, b); }));
    case BinaryOp::NotEqual: return Value::boolean(!locatedAt(span, [&] { return valuesEqual(a, b); }));
    default: return Value::boolean(locatedAt(span, [&] { return orderCompare(op, a, b, span); }));
    }
}

// Runs the statements of a comprehension from `i` on, calling `yield` with the frame for each binding
// that passes every guard.
template <class Yield>
void runStatements(const Core* e, size_t i, Ref<Frame>& frame, Yield&& yield)
{
    // Every generator has a binding and every guard held. The recursion is only as deep as the
    // number of statements.
    if (i == e->stmts.size()) {
        yield(frame.get());
        return;
    }
    const CoreStmt& stmt = e->stmts[i];
    // A statement without a pattern is a guard; when it is false, the rest is skipped for this
    // binding.
    if (!stmt.pattern) {
        if (asBoolean(evaluate(stmt.expr, frame.get()), stmt.expr->span))
            runStatements(e, i + 1, frame, yield);
        return;
    }
    // Evaluated again for each binding of the earlier statements, so a generator may use their
    // variables, as in x <- s, y <- f(x).
    Value source = evaluate(stmt.expr, frame.get());
    EvaluationThreadState& ts = EvaluationThreadState::current();
    auto bindOne = [&](const Value& element) {
        ts.poll(); // a long generator must still notice cancellation
        // A thunk made by `yield` reads its variables from this frame when it is forced.
        // Overwriting the slots while one still holds the frame would change its result.
        if (!frame->unique()) {
            // The previous binding's frame was kept by a value: bind the next one in a copy.
            Ref<Frame> copy = Frame::make(frame->parent, frame->size);
            // The whole frame is copied, since it also holds the variables of the earlier
            // generators. `frame` is a reference, so the outer levels continue with the copy too.
            for (uint32_t k = 0; k < frame->size; ++k)
                copy->slots()[k] = frame->slots()[k];
            frame = copy;
        }
        // An element that doesn't match is passed over; it is not an error.
        if (matchPattern(stmt.pattern, element, frame->slots()))
            runStatements(e, i + 1, frame, yield);
    };
    if (source.kind() == ValueKind::Set) {
        // Copy: the set may be released by a rebinding of the frame.
        Value keep = source;
        for (const Value& element : setElements(keep, stmt.expr->span))
            bindOne(element);
    } else if (source.kind() == ValueKind::Seq) {
        for (SeqCursor c(source); !c.atEnd(); c.advanceToEnd(stmt.expr->span))
            bindOne(c.current());
    } else {
        evaluationError(stmt.expr->span, "A generator needs a set or a sequence, not " + printValueInError(source));
    }
}

// The events an item of `{| ... |}` stands for: an event, or a channel or constructor with fields to come.
Value enumeratedEvents(const Value& item, const SourceSpan& span)
{
    // The symbol tells a channel or constructor from a plain dotted value, so both 3 and 1.2 are
    // refused here.
    Value v = item.forced();
    if (v.kind() != ValueKind::Dot || !v.as<DotValue>().symbol)
        evaluationError(span, "An enumerated event set lists events, channels and constructors, not " +
                                  printValueInError(v));
    return productions(v, span);
}

// Handles both set forms: with `events` set, each result is expanded to the events it stands for
// before it is added.
Value setComprehension(const Core* e, Frame* env, bool events)
{
    std::vector<Value> out;
    Ref<Frame> frame = Frame::make(Ref<Frame>(env), e->frameSize);
    runStatements(e, 0, frame, [&](Frame* f) {
        for (const Core* k : e->kids) {
            // Forced in depth at once, because building a set means comparing its elements. The
            // values then don't depend on the frame that the next binding overwrites.
            Value v = deepForce(evaluate(k, f));
            if (events) {
                Value events = enumeratedEvents(v, k->span);
                for (const Value& x : setElements(events, k->span))
                    out.push_back(x);
            } else {
                out.push_back(std::move(v));
            }
        }
    });
    return makeSet(std::move(out));
}

Value seqComprehensionFrom(const Core* e, Ref<Frame> frame, SeqCursor cursor);

// Sequence comprehensions are strict unless their first generator is a lazy sequence: then the result
// is produced lazily, one element of that generator at a time.
Value seqComprehension(const Core* e, Frame* env)
{
    // The frame comes before the first generator's source is evaluated, because names in the
    // statements are resolved from the comprehension's frame outwards.
    Ref<Frame> frame = Frame::make(Ref<Frame>(env), e->frameSize);
    if (!e->stmts.empty() && e->stmts[0].pattern) {
        Value source = evaluate(e->stmts[0].expr, frame.get());
        // A sequence of cons cells may be endless, so it must not be run through to the end as the
        // strict path below does.
        if (source.kind() == ValueKind::Seq && source.as<SeqValue>().isCons())
            return seqComprehensionFrom(e, frame, SeqCursor(source));
    }
    std::vector<Value> out;
    runStatements(e, 0, frame, [&](Frame* f) {
        // The elements stay suspended and keep `f`, which makes runStatements copy the frame for
        // the next binding.
        for (const Core* k : e->kids)
            out.push_back(suspend(k, f));
    });
    return makeSeq(std::move(out));
}

// Looks for the next element of the first generator that yields something, puts its results in
// front, and suspends the search from there on. `base` supplies only the parent and size of the
// frames; its own slots are never filled.
Value seqComprehensionFrom(const Core* e, Ref<Frame> base, SeqCursor cursor)
{
    EvaluationThreadState& ts = EvaluationThreadState::current();
    for (; !cursor.atEnd(); cursor.advance()) {
        // If no element of an endless source passes the guards, this loop has no end of its own,
        // so cancellation must be noticed here.
        ts.poll();
        // Each element has its own frame, since the suspended results of an earlier one may still
        // read theirs.
        Ref<Frame> frame = Frame::make(base->parent, base->size);
        if (!matchPattern(e->stmts[0].pattern, cursor.current(), frame->slots()))
            continue;
        std::vector<Value> out;
        runStatements(e, 1, frame, [&](Frame* f) {
            for (const Core* k : e->kids)
                out.push_back(suspend(k, f));
        });
        if (out.empty())
            continue;
        SeqValue::Endless endless = cursor.endless() ? SeqValue::Endless::Derived : SeqValue::Endless::No;
        // The thunk needs a cursor already past this element, or it would yield the same results
        // again. It captures a copy because the local cursor is gone by the time it runs.
        SeqCursor next = cursor;
        next.advance();
        Value result = makeNativeThunk([e, base, next] { return seqComprehensionFrom(e, base, next); });
        // Built from the back so that the results keep their order: with out = a, b the cells are
        // b before the thunk, then a before b.
        for (size_t i = out.size(); i-- > 0;)
            result = makeCons(std::move(out[i]), std::move(result), endless);
        return result;
    }
    return emptySeq();
}

// True when this argument group is the last one and has the right size. For f(x)(y) with arities 1
// and 1, the first call has 0 + 1 != 2 and is not complete; the second has 1 + 1 == 2 and is.
// Builtins never count.
bool callsCompletely(const FunctionValue& f, size_t argCount)
{
    return f.form == FunctionValue::Form::Closure && f.groupsGiven + 1 == f.def->groupArities.size() &&
           f.def->groupArities[f.groupsGiven] == argCount;
}

// Splits the flat argument list back into groups: with arities 2 and 1, the arguments 1, 2, 3 of f
// print as f(1, 2)(3).
std::string describeCall(const FunctionDef* def, const std::vector<Value>& args)
{
    std::string text = def->name.empty() ? std::string("the function") : def->name;
    size_t k = 0;
    for (uint32_t arity : def->groupArities) {
        text += "(";
        for (uint32_t i = 0; i < arity && k < args.size(); ++i, ++k) {
            if (i)
                text += ", ";
            text += printValueInError(args[k]);
        }
        text += ")";
    }
    return text;
}

// Finds the clause that matches and fills its frame; the frame's parent is the closure's frame.
const FunctionDef::Clause* selectClause(const FunctionDef* def, const Ref<Frame>& parent,
                                        const std::vector<Value>& args, Ref<Frame>& frame, const SourceSpan& span)
{
    // Clauses are tried in order and the first match wins. Each gets a new frame, because sizes
    // differ and a failed match may leave slots filled.
    for (const FunctionDef::Clause& clause : def->clauses) {
        frame = Frame::make(parent, clause.frameSize);
        // k runs on across the groups, so `args` must hold the arguments of all groups in one
        // list, the earlier ones first.
        size_t k = 0;
        bool ok = true;
        for (const auto& group : clause.groups) {
            for (const CorePattern* p : group)
                if (!(ok = matchPattern(p, args[k++], frame->slots())))
                    break;
            if (!ok)
                break;
        }
        if (ok)
            return &clause;
    }
    evaluationError(span, "Pattern match failure: no clause of " +
                              (def->name.empty() ? std::string("the lambda") : def->name) + " matches " +
                              describeCall(def, args));
}

// Makes a new function value and leaves `f` as it is, because `f` may be shared: after g = f(1),
// both g(2) and g(3) must start from the single given argument 1.
Value closureWithMoreArgs(const FunctionValue& f, std::vector<Value> args)
{
    auto* g = new FunctionValue();
    g->form = f.form;
    g->def = f.def;
    g->frame = f.frame;
    g->builtin = f.builtin;
    g->builtinArity = f.builtinArity;
    g->name = f.name;
    g->given = f.given;
    g->given.insert(g->given.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    g->groupsGiven = f.groupsGiven + 1;
    return Value::object(g);
}

} // namespace

// ---------------------------------------------------------------------------------------------------

Value concatenate(const Value& leftValue, const Value& rightValue)
{
    // Only the left part is forced at the start. What happens next depends on whether it is a
    // vector and on how far the right part has been evaluated.
    Value left = leftValue.forced();
    const SeqValue* l = vectorForm(left);
    if (!l)
        return lazyConcat(left, rightValue);
    // With nothing in front, the result is the right part itself, which must be forced now because
    // callers expect an evaluated sequence.
    if (l->vectorSize() == 0)
        return rightValue.forced();
    if (rightValue.isThunk() && !rightValue.as<Thunk>().evaluated()) {
        // Keep the right part suspended: cons cells ending in it.
        Value result = rightValue;
        // Runs backwards because each cell needs its tail first: <1,2>^t makes the cell 2 before
        // t, then 1 before that.
        for (size_t i = l->vectorSize(); i-- > 0;)
            result = makeCons(l->data()[i], result);
        return result;
    }
    Value right = rightValue.forced();
    const SeqValue* r = vectorForm(right);
    // Two vectors join into one flat vector, whose length is known without walking cells.
    if (r) {
        if (r->vectorSize() == 0)
            return left;
        std::vector<Value> all;
        all.reserve(l->vectorSize() + r->vectorSize());
        all.insert(all.end(), l->data(), l->data() + l->vectorSize());
        all.insert(all.end(), r->data(), r->data() + r->vectorSize());
        return makeSeq(std::move(all));
    }
    // The right part is evaluated but made of cells, so it becomes the shared tail and only the
    // left elements get new cells.
    Value result = right;
    for (size_t i = l->vectorSize(); i-- > 0;)
        result = makeCons(l->data()[i], result);
    return result;
}

SourceSpan DeferredThunk::span() const
{
    return code_ ? code_->span : SourceSpan();
}

// Evaluates with no frame at all, so the code must not read a local variable outside the frames it
// makes itself. Until code_ is set there is nothing to run, and forcing the thunk is an error.
Value DeferredThunk::compute() const
{
    if (!code_)
        evaluationError({}, name_ + " is used before its definition was bound");
    CallRecord record(EvaluationThreadState::current(), name_, code_->span);
    return evaluate(code_, nullptr);
}

// The thunk keeps only a pointer to `item`, so the let block must outlive it. The same holds for
// the code of an expression thunk.
Value makePatternVariableThunk(const LetBlock::Item* item, Value bound)
{
    return Value::object(new PatternVariableThunk(item, std::move(bound)));
}

Value makeExprThunk(const Core* code, Ref<Frame> frame, std::string name)
{
    return Value::object(new ExprThunk(code, std::move(frame), std::move(name)));
}

Value makeClosure(const FunctionDef* def, Ref<Frame> frame)
{
    auto* f = new FunctionValue();
    f->form = FunctionValue::Form::Closure;
    f->def = def;
    f->frame = std::move(frame);
    f->name = def->name;
    return Value::object(f);
}

Value makeBuiltinFunction(const std::string& name, uint32_t arity, BuiltinFunction fn)
{
    auto* f = new FunctionValue();
    f->form = FunctionValue::Form::Builtin;
    f->builtin = fn;
    f->builtinArity = arity;
    f->name = name;
    return Value::object(f);
}

// Forces the value first, so callers may pass thunks. `span` should be that of the operand, since
// the error points there.
int64_t asInteger(const Value& value, const SourceSpan& span)
{
    Value v = value.forced();
    if (v.kind() != ValueKind::Int)
        evaluationError(span, "Expected an integer, found " + printValueInError(v));
    return v.asInt();
}

bool asBoolean(const Value& value, const SourceSpan& span)
{
    Value v = value.forced();
    if (v.kind() != ValueKind::Bool)
        evaluationError(span, "Expected a boolean, found " + printValueInError(v));
    return v.asBool();
}

// Gives a value for `e` without running code that could fail or go on for long; the result may be
// a thunk. evaluate, by contrast, returns a forced value.
Value suspend(const Core* e, Frame* env)
{
    switch (e->op) {
    case Core::Op::Const: return e->constant;
    case Core::Op::Local: {
        const Frame* f = env->up(e->depth);
        const Value& v = f->slots()[e->index];
        if (v.kind() == ValueKind::LocalFunction)
            return makeClosure(v.asLocalFunction(), Ref<Frame>(const_cast<Frame*>(f)));
        // Hands on the slot's value as it is. If it is a thunk, both holders share it, so the work
        // is done once.
        return v;
    }
    case Core::Op::Lambda: return makeClosure(e->function, Ref<Frame>(env));
    case Core::Op::Binary: {
        // Arithmetic on values already at hand costs less done now than suspended (and keeps
        // accumulating parameters from building long chains of thunks).
        BinaryOp op = e->binaryOp;
        // Division and modulus are left out, as they can fail on a zero divisor, and that error
        // may only appear if the value is needed.
        if ((op == BinaryOp::Plus || op == BinaryOp::Minus || op == BinaryOp::Times)) {
            // Operands that are arithmetic themselves go through the same shortcut, so with n = 3
            // the argument n * 2 - 1 becomes 5 at once.
            Value a = suspend(e->kids[0], env);
            Value b = suspend(e->kids[1], env);
            auto ready = [](const Value& v) {
                return v.kind() == ValueKind::Int || (v.isThunk() && v.as<Thunk>().evaluated() &&
                                                      v.as<Thunk>().valueUnchecked().kind() == ValueKind::Int);
            };
            if (ready(a) && ready(b)) {
                int64_t x = a.forced().asInt(), y = b.forced().asInt(), r;
                bool overflowed = op == BinaryOp::Plus  ? __builtin_add_overflow(x, y, &r) :
                                  op == BinaryOp::Minus ? __builtin_sub_overflow(x, y, &r) :
                                                          __builtin_mul_overflow(x, y, &r);
                // An overflow is not reported here. The expression is suspended as usual, and
                // arithmetic raises the error if the thunk is ever forced.
                if (!overflowed)
                    return Value::integer(r);
            }
        }
        return makeExprThunk(e, Ref<Frame>(env));
    }
    default: return makeExprThunk(e, Ref<Frame>(env));
    }
}

// Tail positions (the branch of an If, the body of a Let, the body of a complete call) replace e
// and env and go round the loop, so tail recursion doesn't deepen the C++ stack. Other
// subexpressions recurse. The stack check is made once, on entry.
Value evaluate(const Core* e, Frame* env)
{
    EvaluationThreadState& ts = EvaluationThreadState::current();
    ts.checkStack(e->span);
    ts.poll();
    HeldFrame hold; // frames made by tail calls and let blocks in this loop
    for (;;) {
        switch (e->op) {
        case Core::Op::Const: return e->constant.forced();
        case Core::Op::Local: {
            const Frame* f = env->up(e->depth);
            const Value& v = f->slots()[e->index];
            if (v.kind() == ValueKind::LocalFunction)
                return makeClosure(v.asLocalFunction(), Ref<Frame>(const_cast<Frame*>(f)));
            return v.forced();
        }
        case Core::Op::Lambda: return makeClosure(e->function, Ref<Frame>(env));
        case Core::Op::If:
            // Only the chosen branch is evaluated, and in tail position.
            e = asBoolean(evaluate(e->kids[0], env), e->kids[0]->span) ? e->kids[1] : e->kids[2];
            continue;
        case Core::Op::Let: {
            Ref<Frame> frame = makeLetFrame(e->let, env);
            // The new frame refers to the old env as its parent, so replacing the held frame here
            // can't free it. env is a raw pointer and relies on `hold` from now on.
            hold.hold(frame, e->let);
            env = frame.get();
            e = e->kids[0];
            continue;
        }
        case Core::Op::App: {
            Value fn = evaluate(e->kids[0], env);
            std::vector<Value> args;
            args.reserve(e->kids.size() - 1);
            // Arguments are suspended, not evaluated, so one that the function never uses can't
            // fail or loop.
            for (size_t i = 1; i < e->kids.size(); ++i)
                args.push_back(suspend(e->kids[i], env));
            if (fn.kind() == ValueKind::Function) {
                const FunctionValue& f = fn.as<FunctionValue>();
                if (callsCompletely(f, args.size())) {
                    // A tail call: continue with the clause's body in this loop.
                    if (!f.given.empty())
                        args.insert(args.begin(), f.given.begin(), f.given.end());
                    // A process definition leaves the loop before a clause is chosen; its
                    // arguments go to processCalls() as one flat list.
                    if (f.def->process)
                        return processCalls().callFunction(f.def, f.frame, std::move(args), e->span);
                    Ref<Frame> frame;
                    const FunctionDef::Clause* clause = selectClause(f.def, f.frame, args, frame, e->span);
                    // A record must stay on the call chain while the body runs, so with stack
                    // traces on the call recurses. Deep tail recursion then uses stack that the
                    // loop would not.
                    if (ts.recordStackTraces) {
                        CallRecord record(ts, f.def->name.empty() ? "a lambda" : f.def->name, e->span);
                        return evaluate(clause->body, frame.get());
                    }
                    // May free the frame that env still points to. That is allowed only because
                    // the arguments are already suspended, with references of their own, and env
                    // is replaced next.
                    hold.hold(frame);
                    env = frame.get();
                    e = clause->body;
                    // The loop doesn't enter evaluate again, so without this poll an endless tail
                    // recursion could not be cancelled.
                    ts.poll();
                    continue;
                }
            }
            // Takes the rest: builtins, calls with more argument groups to come, wrong argument
            // counts, and values that are not functions.
            return apply(fn, std::move(args), e->span);
        }
        case Core::Op::Binary: return evaluateBinary(e, env);
        case Core::Op::Unary: {
            Value v = evaluate(e->kids[0], env);
            switch (e->unaryOp) {
            case UnaryOp::Negate: {
                int64_t x = asInteger(v, e->kids[0]->span);
                // The smallest 64-bit integer has no positive counterpart, so negating it would
                // overflow.
                if (x == std::numeric_limits<int64_t>::min())
                    evaluationError(e->span, "Integer overflow: -(" + std::to_string(x) + ") does not fit in 64 bits");
                return Value::integer(-x);
            }
            case UnaryOp::Not: return Value::boolean(!asBoolean(v, e->kids[0]->span));
            case UnaryOp::Length:
                if (v.kind() != ValueKind::Seq)
                    evaluationError(e->span, "# needs a sequence, not " + printValueInError(v));
                return Value::integer(static_cast<int64_t>(sequenceLength(v, e->span)));
            }
            return Value();
        }
        case Core::Op::Tuple: {
            std::vector<Value> elements;
            elements.reserve(e->kids.size());
            for (const Core* k : e->kids)
                elements.push_back(suspend(k, env));
            return makeTuple(std::move(elements));
        }
        case Core::Op::SetEnum: {
            std::vector<Value> elements;
            elements.reserve(e->kids.size());
            for (const Core* k : e->kids)
                elements.push_back(deepForce(evaluate(k, env)));
            return makeSet(std::move(elements));
        }
        case Core::Op::SeqEnum: {
            std::vector<Value> elements;
            elements.reserve(e->kids.size());
            for (const Core* k : e->kids)
                elements.push_back(suspend(k, env));
            return makeSeq(std::move(elements));
        }
        case Core::Op::SetRange:
        case Core::Op::SeqRange: {
            int64_t from = asInteger(evaluate(e->kids[0], env), e->kids[0]->span);
            bool set = e->op == Core::Op::SetRange;
            // With no upper bound, the set is kept in a special form and the sequence is lazy;
            // neither is listed.
            if (e->kids.size() == 1)
                return set ? makeSpecialSet(SetValue::Form::IntegersFrom, from) : integersFrom(from);
            int64_t to = asInteger(evaluate(e->kids[1], env), e->kids[1]->span);
            std::vector<Value> elements;
            // A range whose end lies below its start is empty, not an error.
            if (to >= from) {
                // The difference is taken unsigned because it may not fit a signed integer: from
                // the smallest to the largest value it is 2^64 - 1. At most 2^32 elements pass, so
                // to - from + 1 below can't overflow.
                if (static_cast<uint64_t>(to) - static_cast<uint64_t>(from) >= (uint64_t(1) << 32))
                    evaluationError(e->span, "The range is too large to build");
                elements.reserve(static_cast<size_t>(to - from + 1));
                // The end is tested inside the body. With i <= to as the loop condition, a range
                // ending at the largest integer would overflow on the last ++i.
                for (int64_t i = from;; ++i) {
                    ts.poll();
                    elements.push_back(Value::integer(i));
                    if (i == to)
                        break;
                }
            }
            // The elements were made in ascending order without duplicates, as makeSortedSet
            // needs.
            return set ? makeSortedSet(std::move(elements)) : makeSeq(std::move(elements));
        }
        case Core::Op::SetComp: return setComprehension(e, env, false);
        case Core::Op::EventSetComp: return setComprehension(e, env, true);
        case Core::Op::SeqComp: return seqComprehension(e, env);
        case Core::Op::EventSetEnum: {
            std::vector<Value> out;
            for (const Core* k : e->kids) {
                Value p = enumeratedEvents(evaluate(k, env), k->span);
                // `elements` may refer into `p`, so `p` must stay in scope until they are copied.
                const auto& elements = setElements(p, k->span);
                out.insert(out.end(), elements.begin(), elements.end());
            }
            return makeSet(std::move(out));
        }
        case Core::Op::Map: {
            std::vector<std::pair<Value, Value>> entries;
            // Children alternate between key and value. Keys are forced in depth so that they can
            // be compared; values stay suspended.
            for (size_t i = 0; i + 1 < e->kids.size(); i += 2)
                entries.emplace_back(deepForce(evaluate(e->kids[i], env)), suspend(e->kids[i + 1], env));
            return makeMap(std::move(entries));
        }
        // Forced here because every caller of evaluate relies on getting no thunk.
        case Core::Op::Extension: return e->extension->evaluate(env).forced();
        }
        return Value();
    }
}

// Applies a function to one group of arguments. Earlier groups are stored in `given` and go in
// front, so the code that runs sees one flat list.
Value apply(const Value& fnValue, std::vector<Value> args, const SourceSpan& span)
{
    Value fn = fnValue.forced();
    if (fn.kind() != ValueKind::Function)
        evaluationError(span, printValueInError(fn) + " is not a function and cannot be applied");
    const FunctionValue& f = fn.as<FunctionValue>();
    if (f.form == FunctionValue::Form::Builtin) {
        if (!f.given.empty())
            args.insert(args.begin(), f.given.begin(), f.given.end());
        if (args.size() != f.builtinArity)
            evaluationError(span, f.name + " takes " + std::to_string(f.builtinArity) + " argument" +
                                      (f.builtinArity == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
        // The builtin may return a thunk. It is forced inside locatedAt, so that an error without
        // a position raised while forcing also gets this call's span.
        return locatedAt(span, [&] { return f.builtin(args, span).forced(); });
    }
    const FunctionDef* def = f.def;
    // Also catches a call with more groups than the function has; the message then says that it
    // takes 0 arguments.
    if (f.groupsGiven >= def->groupArities.size() || def->groupArities[f.groupsGiven] != args.size())
        evaluationError(
            span, (def->name.empty() ? std::string("The lambda") : def->name) + " is applied to " +
                      std::to_string(args.size()) + " arguments, but takes " +
                      std::to_string(f.groupsGiven < def->groupArities.size() ? def->groupArities[f.groupsGiven] : 0));
    // More groups follow, so no clause is tried yet. A mismatch in the first group therefore only
    // shows when the last one arrives.
    if (f.groupsGiven + 1 < def->groupArities.size())
        return closureWithMoreArgs(f, std::move(args));
    if (!f.given.empty())
        args.insert(args.begin(), f.given.begin(), f.given.end());
    if (def->process)
        return processCalls().callFunction(def, f.frame, std::move(args), span);
    return callFunction(def, f.frame, args, span);
}

// Runs a clause directly, even for a definition marked as a process. `args` must hold the
// arguments of all groups; the local `frame` keeps the body's variables alive until evaluate
// returns.
Value callFunction(const FunctionDef* def, const Ref<Frame>& closureFrame, const std::vector<Value>& args,
                   const SourceSpan& span)
{
    Ref<Frame> frame;
    const FunctionDef::Clause* clause = selectClause(def, closureFrame, args, frame, span);
    CallRecord record(EvaluationThreadState::current(), def->name.empty() ? "a lambda" : def->name, span);
    return evaluate(clause->body, frame.get());
}

// ---------------------------------------------------------------------------------------------------
// Pattern matching

namespace {

// The components of a value as a dotted pattern sees them.
void dotComponents(const Value& value, std::vector<Value>& out)
{
    // Opens one level only. A constructor with fields gives its bare symbol and then the fields,
    // which stay whole even when they are dotted themselves; expandAt decides whether to open
    // those.
    Value v = value.forced();
    if (v.kind() != ValueKind::Dot) {
        out.push_back(v);
        return;
    }
    const DotValue& d = v.as<DotValue>();
    if (d.symbol)
        out.push_back(d.symbol->bare);
    out.insert(out.end(), d.fields.begin(), d.fields.end());
}

// Whether the value component `v`, standing where pattern `p` is, is taken apart into its constructor (or
// channel) and fields: when the pattern names that constructor there (Cmd.o.v against Cmd.Reset.1, while a
// variable takes a whole field such as Hdr.Alice.0), or when `v` is a plain dotted value (a member of a
// dotted set such as {0..3}.Bool) and more patterns are left than components.
bool expandAt(const CorePattern* p, const Value& v, size_t patternsLeft, size_t valuesLeft)
{
    if (v.kind() != ValueKind::Dot)
        return false;
    const DotValue& d = v.as<DotValue>();
    // For a plain value 0.true with two patterns left and this one component, it is opened so that
    // each pattern gets a part; with one pattern left it stays whole.
    if (!d.symbol)
        return patternsLeft > valuesLeft;
    // A bare constructor must not be expanded: its only component is itself, and matchDots would
    // expand it forever.
    if (d.fields.empty() || p->kind != CorePattern::Kind::Constant || p->constant.kind() != ValueKind::Dot)
        return false;
    return p->constant.as<DotValue>().symbol == d.symbol && p->constant.as<DotValue>().fields.empty();
}

// Walks the patterns (i) and the components (j) side by side. `vs` is passed by value because
// expanding a component changes the list.
bool matchDots(const std::vector<const CorePattern*>& ps, size_t i, std::vector<Value> vs, size_t j, Value* slots)
{
    for (;;) {
        if (i + 1 == ps.size()) {
            if (j >= vs.size())
                return false;
            // The last pattern takes all that is left: x.y against the components 1, 2, 3 binds x
            // to 1 and y to 2.3.
            if (j + 1 == vs.size())
                return matchPattern(ps[i], vs[j], slots);
            return matchPattern(ps[i], makeDot(nullptr, std::vector<Value>(vs.begin() + j, vs.end())), slots);
        }
        if (j >= vs.size())
            return false;
        // Pattern c.Hdr.a.b against c with the single field Hdr.1.2 starts from two components. At
        // Hdr the second is replaced by Hdr, 1, 2, and the same pattern is tried again, giving a =
        // 1 and b = 2.
        if (expandAt(ps[i], vs[j], ps.size() - i, vs.size() - j)) {
            std::vector<Value> parts;
            dotComponents(vs[j], parts);
            vs.erase(vs.begin() + j);
            vs.insert(vs.begin() + j, parts.begin(), parts.end());
            continue;
        }
        if (!matchPattern(ps[i], vs[j], slots))
            return false;
        ++i;
        ++j;
    }
}

} // namespace

// Slots are written as the match goes on, so after a failure some may already be filled and the
// caller must not use them. Parts of the value are forced only where the pattern has to look at
// them.
bool matchPattern(const CorePattern* p, const Value& value, Value* slots)
{
    switch (p->kind) {
    // Binds the value unforced: a function that ignores its parameter never evaluates the
    // argument.
    case CorePattern::Kind::Variable: slots[p->slot] = value; return true;
    case CorePattern::Kind::Wildcard: return true;
    case CorePattern::Kind::Constant: return valuesEqual(p->constant, value);
    case CorePattern::Kind::Both:
        // Both patterns are matched against the same value, and each may bind variables.
        return matchPattern(p->elements[0], value, slots) && matchPattern(p->elements[1], value, slots);
    default: break;
    }
    Value v = value.forced();
    switch (p->kind) {
    case CorePattern::Kind::Tuple: {
        if (v.kind() != ValueKind::Tuple)
            return false;
        const auto& es = v.as<TupleValue>().elements;
        if (es.size() != p->elements.size())
            return false;
        for (size_t i = 0; i < es.size(); ++i)
            if (!matchPattern(p->elements[i], es[i], slots))
                return false;
        return true;
    }
    case CorePattern::Kind::Sequence: {
        if (v.kind() != ValueKind::Seq)
            return false;
        SeqCursor c(v);
        // Walks no further than the pattern is long, so a fixed-length pattern fails on an endless
        // sequence instead of running on.
        for (const CorePattern* e : p->elements) {
            if (c.atEnd() || !matchPattern(e, c.current(), slots))
                return false;
            c.advance();
        }
        return c.atEnd();
    }
    case CorePattern::Kind::Concat: {
        if (v.kind() != ValueKind::Seq)
            return false;
        SeqCursor c(v);
        for (const CorePattern* e : p->prefix) {
            if (c.atEnd() || !matchPattern(e, c.current(), slots))
                return false;
            c.advance();
        }
        // With no suffix the rest is taken as it is, still lazy, so <x>^xs works on an endless
        // sequence. Without a middle nothing may be left over.
        if (p->suffix.empty()) {
            Value rest = c.rest();
            if (!p->middle)
                return c.atEnd();
            return matchPattern(p->middle, rest, slots);
        }
        // A suffix needs the length of the rest.
        std::vector<Value> rest = sequenceElements(c.rest());
        if (rest.size() < p->suffix.size())
            return false;
        // For <a>^m^<z> against <1,2,3,4> the rest after a is 2, 3, 4, so the middle has length 2:
        // z is matched with 4 and m with <2,3>.
        size_t middleLength = rest.size() - p->suffix.size();
        if (!p->middle && middleLength != 0)
            return false;
        for (size_t i = 0; i < p->suffix.size(); ++i)
            if (!matchPattern(p->suffix[i], rest[middleLength + i], slots))
                return false;
        if (p->middle) {
            // Cuts the suffix off the list, which is why the suffix is matched first.
            rest.resize(middleLength);
            return matchPattern(p->middle, makeSeq(std::move(rest)), slots);
        }
        return true;
    }
    case CorePattern::Kind::Dot: {
        std::vector<Value> vs;
        dotComponents(v, vs);
        return matchDots(p->elements, 0, std::move(vs), 0, slots);
    }
    case CorePattern::Kind::Set: {
        if (v.kind() != ValueKind::Set || !v.as<SetValue>().isExplicit())
            return false;
        const auto& es = v.as<SetValue>().elements;
        // With equal sizes, the empty pattern matches the empty set, and a pattern {p} matches a
        // set of one element that matches p.
        if (es.size() != p->elements.size())
            return false;
        return p->elements.empty() || matchPattern(p->elements[0], es[0], slots);
    }
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Dotted values

namespace {} // namespace

// The number of dotted parts in a value of field k, read off the first element of the field's set:
// 2 for {0..3}.Bool. A set that is empty or not listed gives no example and counts as 1.
size_t fieldWidth(const Symbol* symbol, size_t k)
{
    Value set = symbol->fieldSets[k].forced();
    if (set.kind() != ValueKind::Set || !set.as<SetValue>().isExplicit() || set.as<SetValue>().elements.empty())
        return 1;
    const Value& first = set.as<SetValue>().elements.front();
    if (first.kind() == ValueKind::Dot && !first.as<DotValue>().symbol)
        return first.as<DotValue>().fields.size();
    return 1;
}

// A dotted value still waits for fields when it has fewer than its symbol's arity, or when its
// last field is itself unfinished. Checking the last is enough, because extendDot starts a new
// field only once the one before is complete.
bool isIncompleteDot(const Value& value)
{
    Value v = value.forced();
    if (v.kind() != ValueKind::Dot)
        return false;
    const DotValue& d = v.as<DotValue>();
    if (!d.symbol)
        return false;
    if (d.fields.size() < d.symbol->arity)
        return true;
    // A symbol of arity 0 ends here; without this test size() - 1 would wrap around.
    if (d.fields.empty())
        return false;
    return isIncompleteField(d.symbol, d.fields.size() - 1, d.fields.back());
}

// Expects a forced field. Anything but a dotted value counts as complete, which is why extendDot
// wraps the first part of a wider field.
bool isIncompleteField(const Symbol* symbol, size_t k, const Value& field)
{
    if (field.kind() != ValueKind::Dot)
        return false;
    const DotValue& d = field.as<DotValue>();
    if (d.symbol)
        return isIncompleteDot(field);
    // A plain dotted value given in part: fewer parts than the field's values have, or a last part still
    // waiting for fields of its own (0.A of a field of {0,1}.P with A of one field).
    return d.fields.size() < fieldWidth(symbol, k) || (!d.fields.empty() && isIncompleteDot(d.fields.back()));
}

namespace {

// Call this only for a complete field, since one given in part is not a member of the set. A field
// whose set doesn't evaluate to a set is not checked.
void checkField(const Symbol* symbol, size_t k, const Value& field, const SourceSpan& span)
{
    Value set = symbol->fieldSets[k].forced();
    if (set.kind() != ValueKind::Set)
        return;
    if (!setMember(field, set)) {
        const char* what = symbol->kind == Symbol::Kind::Channel ? "channel" : "constructor";
        evaluationError(span, "The value " + printValueInError(field) + " is not in the set of values of field " +
                                  std::to_string(k + 1) + " of " + what + " " + symbol->name + ": " +
                                  printValueInError(set));
    }
}

// Adds one atom at the innermost place still open and returns a new value; `dv` must be forced and
// have a symbol. For a field of {0,1}.Bool, adding 0 and then true to c gives first the unfinished
// field 0, then 0.true, which is checked.
Value extendDot(const Value& dv, const Value& atom, const SourceSpan& span)
{
    const DotValue& d = dv.as<DotValue>();
    const Symbol* s = d.symbol;
    std::vector<Value> fields = d.fields;
    size_t k = fields.size();
    if (k > 0 && isIncompleteField(s, k - 1, fields.back())) {
        Value& last = fields.back();
        // An unfinished constructor takes the atom itself. In a plain dotted field it goes to an
        // unfinished last part, or else becomes the next part.
        if (last.as<DotValue>().symbol) {
            last = extendDot(last, atom, span);
        } else {
            std::vector<Value> parts = last.as<DotValue>().fields;
            if (!parts.empty() && isIncompleteDot(parts.back()))
                parts.back() = extendDot(parts.back(), atom, span);
            else
                parts.push_back(atom);
            last = makeDot(nullptr, std::move(parts));
        }
        // Membership is tested only when this atom finished the field.
        if (!isIncompleteField(s, k - 1, last))
            checkField(s, k - 1, last, span);
        return makeDot(s, std::move(fields));
    }
    if (k >= s->arity) {
        // Complete already: an ordinary dotted pair.
        return makeDot(nullptr, {dv, atom});
    }
    Value field = atom;
    // Starts a field of several parts as a one-part dotted value. A bare 0 would count as complete
    // and be checked against a set of pairs.
    if (fieldWidth(s, k) > 1 && !(atom.kind() == ValueKind::Dot && !atom.as<DotValue>().symbol))
        field = makeDot(nullptr, {atom});
    fields.push_back(field);
    if (!isIncompleteField(s, k, field))
        checkField(s, k, field, span);
    return makeDot(s, std::move(fields));
}

} // namespace

// Joins two values with a dot. An unfinished channel or constructor on the left is filled from the
// right; otherwise both sides are joined into one flat dotted value.
Value dotValues(const Value& av, const Value& bv, const SourceSpan& span)
{
    Value a = av.forced();
    // The right side is forced in depth because its parts may be tested for membership in field
    // sets.
    Value b = deepForce(bv);
    std::vector<Value> atoms;
    // A plain dotted value on the right is split so that its parts fill fields one at a time; a
    // constructor with its fields stays one atom.
    if (b.kind() == ValueKind::Dot && !b.as<DotValue>().symbol)
        atoms = b.as<DotValue>().fields;
    else
        atoms.push_back(b);
    if (a.kind() == ValueKind::Dot && a.as<DotValue>().symbol && isIncompleteDot(a)) {
        // The fields fill a's remaining fields; what is left after them follows the completed value in
        // one flat dotted value (D.true.true.false is (D.true).true.false for D of one field), so a
        // constructor further out takes its fields from the same flat list.
        Value result = a;
        // With c of two single fields, c joined with 1.2.3 uses the atoms 1 and 2; then c is
        // complete, the loop stops at used = 2, and 3 follows it in a plain value.
        size_t used = 0;
        for (; used < atoms.size() && isIncompleteDot(result); ++used)
            result = extendDot(result, atoms[used], span);
        if (used == atoms.size())
            return result;
        std::vector<Value> parts{result};
        parts.insert(parts.end(), atoms.begin() + static_cast<std::ptrdiff_t>(used), atoms.end());
        return makeDot(nullptr, std::move(parts));
    }
    // Plain dotted values never nest here: 1.2 joined with 3.4 gives the four parts 1, 2, 3, 4. A
    // completed constructor on the left counts as one part.
    std::vector<Value> parts;
    if (a.kind() == ValueKind::Dot && !a.as<DotValue>().symbol)
        parts = a.as<DotValue>().fields;
    else
        parts.push_back(a);
    parts.insert(parts.end(), atoms.begin(), atoms.end());
    return makeDot(nullptr, std::move(parts));
}

// ---------------------------------------------------------------------------------------------------
// Values in error messages

namespace {

// Set by the value printer while the library loads (constant-initialised, so no load order matters).
std::string (*valueErrorPrinter)(const Value&) = nullptr;

} // namespace

// Falls back to a fixed text while no printer is registered, so an error can be raised even then.
std::string printValueInError(const Value& value)
{
    if (!valueErrorPrinter)
        return "<a value>";
    return valueErrorPrinter(value);
}

void registerValueErrorPrinter(std::string (*print)(const Value& value))
{
    valueErrorPrinter = print;
}

} // namespace ScriptFront
