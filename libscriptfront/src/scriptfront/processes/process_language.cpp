/*
 * Turns parsed process expressions into core code and evaluates that code to process values.
 * Desugaring goes through ProcessDesugarer, which emits applications of the built-in functions
 * held in Operators, or a PrefixCore when a prefix has communication fields. At run time those
 * functions evaluate their event sets, renamings and events at once but leave operand processes
 * unevaluated, so recursive definitions can unfold on demand. The installer at the end must run
 * before scripts are desugared, since it sets the hook that leads here and registers the built-in
 * names.
 */
#include "scriptfront/processes/process_language.h"

#include <map>
#include <mutex>

#include "scriptfront/evaluation/builtin_values.h"
#include "scriptfront/evaluation/desugar.h"
#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/function_value.h"
#include "scriptfront/evaluation/process_calls.h"
#include "scriptfront/evaluation/sequence.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/processes/process.h"

namespace ScriptFront {

namespace {

using Args = std::vector<Value>;
using K = ProcessOperatorKind;
using F = ProcessForm;

// ---------------------------------------------------------------------------------------------------
// Operator data

// A complete event (channel with every field given).
Value eventData(const Value& value, const SourceSpan& span)
{
    // Forced all the way down because the checks below, and the printed messages, look at the
    // fields as well as the head.
    Value v = deepForce(value);
    // The kind is tested first, so `as` is applied only to a dot. A dot need not have a symbol,
    // and one headed by something other than a channel is refused too.
    bool event =
        v.kind() == ValueKind::Dot && v.as<DotValue>().symbol && v.as<DotValue>().symbol->kind == Symbol::Kind::Channel;
    if (!event)
        evaluationError(span, "Expected an event, found " + printValueSafely(v));
    // For a channel c with two fields, c.1 stops here and c.1.2 passes.
    if (isIncompleteDot(v))
        evaluationError(span, "The event " + printValueSafely(v) + " needs more fields");
    return v;
}

// Collects the whole sequence into a vector, so the operators that use it need a finite one; those
// built by nestRight do not.
std::vector<Value> processList(const Value& seq)
{
    return sequenceElements(seq);
}

// ---------------------------------------------------------------------------------------------------
// The operators. Their arguments come unevaluated: processes stay so, data is evaluated here.

Value prefix(const Args& a, const SourceSpan& span)
{
    // The script order is event, process. The process becomes the operand still unevaluated, which
    // lets P = a -> P stop unfolding here, while the event is checked now.
    return makeProcess(K::Prefix, F::OneOperand, {a[1]}, {eventData(a[0], span)});
}

// n operands from a sequence; what the operator is over no operands at all.
Value choiceOf(K kind, const Value& operands, std::vector<Value> data, const SourceSpan& span)
{
    // Callers evaluate `data` before this call, so a bad event set is reported even when there
    // turn out to be no operands.
    std::vector<Value> ps = processList(operands);
    if (ps.empty()) {
        // With no operands the data is dropped: [] and [+ +] give STOP, while ||| and [| |] give
        // SKIP. Internal choice has no such value, and its case relies on evaluationError not
        // returning, as there is no break before the next label.
        switch (kind) {
        case K::InternalChoice:
            evaluationError(span, "An internal choice over no processes (|~| over an empty set) is not a process");
        case K::ExternalChoice:
        case K::SynchronisingExternalChoice: return stopProcess();
        default: return skipProcess();
        }
    }
    // A single operand is not unwrapped: the result is still an operator node, with one operand.
    return makeProcess(kind, F::NOperand, std::move(ps), std::move(data));
}

Value externalChoice(const Args& a, const SourceSpan& span)
{
    return choiceOf(K::ExternalChoice, a[0], {}, span);
}
Value internalChoice(const Args& a, const SourceSpan& span)
{
    return choiceOf(K::InternalChoice, a[0], {}, span);
}
Value interleave(const Args& a, const SourceSpan& span)
{
    return choiceOf(K::Interleave, a[0], {}, span);
}

Value generalisedParallel(const Args& a, const SourceSpan& span)
{
    // The event set comes first in the arguments and the operand sequence second, the order in
    // which the desugarer applies this operator for both its binary and replicated forms.
    return choiceOf(K::GeneralisedParallel, a[1], {eventSetData(a[0], span)}, span);
}

Value synchronisingExternalChoice(const Args& a, const SourceSpan& span)
{
    return choiceOf(K::SynchronisingExternalChoice, a[1], {eventSetData(a[0], span)}, span);
}

// A sequence of (alphabet, process) pairs.
Value alphabetisedParallel(const Args& a, const SourceSpan& span)
{
    // The two vectors run in step: alphabets[i] belongs to operands[i], so each round of the loop
    // must add to both.
    std::vector<Value> operands, alphabets;
    for (const Value& pairValue : processList(a[0])) {
        // The pair itself has to be forced to reach its elements. Of those, only the alphabet is
        // evaluated; the process is passed on as it is.
        Value pair = pairValue.forced();
        const auto& elements = pair.as<TupleValue>().elements;
        alphabets.push_back(eventSetData(elements[0], span));
        operands.push_back(elements[1]);
    }
    // As in choiceOf, no operands means SKIP; this operator needs its own test because its data is
    // built pair by pair.
    if (operands.empty())
        return skipProcess();
    return makeProcess(K::AlphabetisedParallel, F::NOperand, std::move(operands), std::move(alphabets));
}

// P1 op (P2 op (... Pn)), made as far as it is needed (the sequence may be infinite).
Value nestRight(K kind, SeqCursor cursor, const Value& data)
{
    Value first = cursor.current();
    cursor.advance();
    if (cursor.atEnd())
        return first.forced();
    // The cursor is captured by value after the advance, so the thunk starts at the second operand
    // whenever it is forced, whatever happens to other copies. Calling nestRight directly here
    // would never end on an infinite sequence.
    Value rest = makeNativeThunk([kind, cursor, data] { return nestRight(kind, cursor, data); });
    // A missing value stands for an operator without data, as sequential composition passes;
    // linked parallel repeats the same links at every level of the nest.
    return makeProcess(kind, F::TwoOperand, {first, rest},
                       data.isMissing() ? std::vector<Value>() : std::vector<Value>{data});
}

Value sequentialComposition(const Args& a, const SourceSpan&)
{
    SeqCursor cursor(a[0]);
    // The missing Value() tells nestRight to attach no data.
    return cursor.atEnd() ? skipProcess() : nestRight(K::SequentialComposition, cursor, Value());
}

Value linkedParallel(const Args& a, const SourceSpan& span)
{
    // The links are evaluated once here and shared by all levels, so an error in them shows even
    // if the operand sequence is empty.
    Value links = eventPairData(a[0], span);
    SeqCursor cursor(a[1]);
    return cursor.atEnd() ? skipProcess() : nestRight(K::LinkedParallel, cursor, links);
}

Value exception(const Args& a, const SourceSpan& span)
{
    // Arguments follow the written order P, A, Q, so the set sits between the processes: operands
    // are a[0] and a[2], data is a[1]. synchronisingInterrupt is laid out the same way.
    return makeProcess(K::Exception, F::TwoOperand, {a[0], a[2]}, {eventSetData(a[1], span)});
}

Value interrupt(const Args& a, const SourceSpan&)
{
    return makeProcess(K::Interrupt, F::TwoOperand, {a[0], a[1]});
}

Value synchronisingInterrupt(const Args& a, const SourceSpan& span)
{
    return makeProcess(K::SynchronisingInterrupt, F::TwoOperand, {a[0], a[2]}, {eventSetData(a[1], span)});
}

Value slidingChoice(const Args& a, const SourceSpan&)
{
    return makeProcess(K::SlidingChoice, F::TwoOperand, {a[0], a[1]});
}

Value hiding(const Args& a, const SourceSpan& span)
{
    // Here the process comes first and the set second, the reverse of generalisedParallel; project
    // and rename share this order.
    return makeProcess(K::Hiding, F::OneOperand, {a[0]}, {eventSetData(a[1], span)});
}

Value project(const Args& a, const SourceSpan& span)
{
    return makeProcess(K::Project, F::OneOperand, {a[0]}, {eventSetData(a[1], span)});
}

Value rename(const Args& a, const SourceSpan& span)
{
    return makeProcess(K::Rename, F::OneOperand, {a[0]}, {eventPairData(a[1], span)});
}

// ---------------------------------------------------------------------------------------------------
// Built-in processes, compressions and buffers

Value chaos(const Args& a, const SourceSpan& span)
{
    // There are no operand processes: the event set alone describes the process. RUN is built the
    // same way under another kind.
    return makeProcess(K::Chaos, F::NOperand, {}, {eventSetData(a[0], span)});
}

Value run(const Args& a, const SourceSpan& span)
{
    return makeProcess(K::Run, F::NOperand, {}, {eventSetData(a[0], span)});
}

// DIV is a named call whose body is an internal choice with DIV as its only operand. The inner
// call returns the same static value, so the unfolding is a cycle through one process and not an
// endless row of new ones.
Value divergence()
{
    static const ProcessDefinition* definition = newProcessDefinition("DIV", {});
    // The body has to be a thunk: it calls divergence() again, and doing that while `div` is still
    // being initialised would re-enter the initialisation of a static. By the time it is forced,
    // `div` is complete.
    static const Value div =
        makeProcessCall(definition, {}, {},
                        makeNativeThunk([] { return makeProcess(K::InternalChoice, F::NOperand, {divergence()}); }));
    return div;
}

// Builds loop(P) as a call whose body is P ; loop(P). The static definition is shared by all uses,
// so the call inside the body has the same definition and the same argument as the outer one.
Value loop(const Args& a, const SourceSpan& span)
{
    static const ProcessDefinition* definition = newProcessDefinition("loop", {});
    // The argument is evaluated before it becomes part of the call. asProcess is used for its
    // check alone; its result is dropped.
    Value process = deepForce(a[0]);
    asProcess(process, span);
    // Suspended because the body calls loop again: built eagerly, it would recurse without end.
    Value body = makeNativeThunk([process, span] {
        return makeProcess(K::SequentialComposition, F::TwoOperand, {process, loop({process}, span)});
    });
    return makeProcessCall(definition, {}, {{process}}, std::move(body));
}

// One function for each compression that takes only a process. `Lazily` matters for Explicate
// alone, where it becomes the single extra argument; other kinds pass no arguments. The process
// a[0] is handed over unevaluated.
template <CompressionKind Kind, bool Lazily = false>
Value compress(const Args& a, const SourceSpan&)
{
    return makeCompressed(Kind, Kind == CompressionKind::Explicate ? Args{Value::boolean(Lazily)} : Args{}, a[0]);
}

// Script arguments are process, event set, event. The set and the event become the arguments of
// the compression, in that order, and both are evaluated and checked here.
template <CompressionKind Kind>
Value watchdog(const Args& a, const SourceSpan& span)
{
    return makeCompressed(Kind, {eventSetData(a[1], span), eventData(a[2], span)}, a[0]);
}

Value prioritise(const Args& a, const SourceSpan& span)
{
    // The sets keep the order of the script's sequence. They are wrapped into one sequence value,
    // so the compression gets a single argument however many sets there are.
    std::vector<Value> sets;
    for (const Value& set : sequenceElements(a[1]))
        sets.push_back(eventSetData(set, span));
    if (sets.empty())
        evaluationError(span, "prioritise needs at least one set of events (its second argument is <>)");
    return makeCompressed(CompressionKind::Prioritise, {makeSeq(std::move(sets))}, a[0]);
}

Value prioritisePartialOrder(const Args& a, const SourceSpan& span)
{
    // eventPairData yields a set of pairs. The loop then calls eventData on both halves of each
    // pair just for its check, so that a pair naming a channel with fields still to come is an
    // error here.
    Value pairs = eventPairData(a[1], span);
    for (const Value& pair : pairs.as<SetValue>().elements)
        for (const Value& e : pair.as<TupleValue>().elements)
            eventData(e, span);
    return makeCompressed(CompressionKind::PartialOrderPrioritise, {pairs}, a[0]);
}

// BUFFER(n, pairs), WEAK_BUFFER(n, full, pairs), SIGNAL_BUFFER(n, full, empty, pairs).
template <size_t KindEvents>
Value buffer(const Args& a, const SourceSpan& span)
{
    int64_t capacity = asInteger(a[0], span);
    if (capacity < 1)
        evaluationError(span, "The capacity of a buffer must be at least 1, not " + std::to_string(capacity));
    // The stored order differs from the script's: capacity, pairs, then the events.
    // SIGNAL_BUFFER(3, f, e, ps) has KindEvents 2, reads the pairs from a[3] and stores 3, ps, f,
    // e.
    std::vector<Value> data{Value::integer(capacity), eventPairData(a[KindEvents + 1], span)};
    for (size_t i = 0; i < KindEvents; ++i)
        data.push_back(eventData(a[i + 1], span));
    return makeProcess(K::LazyBuffer, F::NOperand, {}, std::move(data));
}

// The operators the desugarer applies; they are not names a script can use.
struct Operators {
    // The qualified names are needed: inside the struct a plain `prefix` would mean the member
    // being declared. The number is the arity and must cover the highest argument index the
    // function reads, as app() passes exactly those arguments.
    Value prefix = makeBuiltinFunction("->", 2, ScriptFront::prefix);
    Value externalChoice = makeBuiltinFunction("[]", 1, ScriptFront::externalChoice);
    Value internalChoice = makeBuiltinFunction("|~|", 1, ScriptFront::internalChoice);
    Value interleave = makeBuiltinFunction("|||", 1, ScriptFront::interleave);
    Value generalisedParallel = makeBuiltinFunction("[| |]", 2, ScriptFront::generalisedParallel);
    Value synchronisingExternalChoice = makeBuiltinFunction("[+ +]", 2, ScriptFront::synchronisingExternalChoice);
    Value alphabetisedParallel = makeBuiltinFunction("||", 1, ScriptFront::alphabetisedParallel);
    Value sequentialComposition = makeBuiltinFunction(";", 1, ScriptFront::sequentialComposition);
    Value linkedParallel = makeBuiltinFunction("[<->]", 2, ScriptFront::linkedParallel);
    Value exception = makeBuiltinFunction("[| |>", 3, ScriptFront::exception);
    Value interrupt = makeBuiltinFunction("/\\", 2, ScriptFront::interrupt);
    Value synchronisingInterrupt = makeBuiltinFunction("/+ +\\", 3, ScriptFront::synchronisingInterrupt);
    Value slidingChoice = makeBuiltinFunction("[>", 2, ScriptFront::slidingChoice);
    Value hiding = makeBuiltinFunction("\\", 2, ScriptFront::hiding);
    Value project = makeBuiltinFunction("|\\", 2, ScriptFront::project);
    Value rename = makeBuiltinFunction("[[ ]]", 2, ScriptFront::rename);
};

const Operators& operators()
{
    // Made on first use and never deleted, so the references handed out stay valid even during the
    // destruction of other statics at exit.
    static const Operators* o = new Operators();
    return *o;
}

// ---------------------------------------------------------------------------------------------------
// Prefixes with communication fields

// c.1?x!f(x)$y:S -> P. Fields bind their patterns in a frame of their own, in which the outputs, the
// restrictions and the body are evaluated. Every completion of the event that the fields allow is one
// branch: a prefix of the event, then the body with the field variables bound. Nondeterministic ($)
// fields are chosen by the process: an internal choice over their values, outside the external choice
// over the rest.
class PrefixCore final : public CoreExtension {
public:
    // One field as compiled. An output uses `value` only; an input has a pattern, and a
    // restriction if the script gave one.
    struct Field {
        PrefixField::Kind kind;
        SourceSpan span;
        const Core* value = nullptr; // output
        const Core* restriction = nullptr; // input, when restricted
        const CorePattern* pattern = nullptr;
        bool last = false; // an input with no field after it takes the rest of the event
        size_t components = 1; // input: the dotted parts of its pattern
    };

    SourceSpan span;
    const Core* event = nullptr;
    std::vector<Field> fields;
    const Core* body = nullptr;
    // Slots needed by the frame that holds the field variables, known only after the body has been
    // compiled.
    uint32_t frameSize = 0;
    // False when the body reads none of the field variables. All branches can then share one
    // suspended body, and external() can merge them into a single event-set prefix.
    bool bodyUsesFields = false;
    // True if at least one field is a $ field, in which case each branch also records the values
    // chosen for those fields.
    bool nondeterministic = false;

    Value evaluate(const Frame* constFrame) const override
    {
        // The cast is needed because the new frame holds its parent through a non-const Ref. The
        // field variables themselves are written to the new frame, not to this one.
        Frame* outer = const_cast<Frame*>(constFrame);
        // The part before the first field is evaluated in the outer frame, as no field variable is
        // in scope there.
        Value base = ScriptFront::evaluate(event, outer);
        Ref<Frame> frame = Frame::make(Ref<Frame>(outer), frameSize);
        std::vector<Branch> branches;
        std::vector<Value> choices;
        enumerate(0, base, frame, choices, branches);
        // Even a body that reads no field variable is suspended in the field frame, because it was
        // compiled inside that frame.
        Value sharedBody = bodyUsesFields ? Value() : suspend(body, frame.get());
        // Without $ fields all branches are offered together. If there are none, as for c?x:{} ->
        // P, the result is STOP.
        if (!nondeterministic)
            return external(branches, 0, branches.size(), sharedBody);
        // Group the branches by the values of the nondeterministic fields (in order of appearance).
        std::map<Value, std::vector<Branch>, ValueLess> groups;
        // The map finds a group by value but iterates in value order; this vector keeps the order
        // of first appearance. For c$x?y with both over {0,1}, the branches c.0.0, c.0.1, c.1.0,
        // c.1.1 have the keys (0), (0), (1), (1), giving an internal choice of two external
        // choices of two events each.
        std::vector<Value> order;
        for (Branch& b : branches) {
            auto [it, added] = groups.try_emplace(b.choices);
            if (added)
                order.push_back(b.choices);
            // The branch is moved only now, after its key has been copied into the map and into
            // `order`.
            it->second.push_back(std::move(b));
        }
        // Unlike an input with no values, which yields STOP, a choice by the process among nothing
        // is an error.
        if (order.empty())
            evaluationError(span, "There is no value for the process to choose ($) in this prefix");
        std::vector<Value> options;
        for (const Value& key : order) {
            const std::vector<Branch>& group = groups.at(key);
            options.push_back(external(group, 0, group.size(), sharedBody));
        }
        // One possible choice is no choice, so the internal choice is left out.
        if (options.size() == 1)
            return options[0];
        return makeProcess(K::InternalChoice, F::NOperand, std::move(options));
    }

private:
    struct Branch {
        Value event;
        Value body; // when the body uses the fields
        Value choices; // the values of the nondeterministic fields, as a tuple
    };

    // Walks the fields depth first: `current` is the event built so far, `frame` holds the
    // variables bound by fields before i, and `choices` the $ values on the path. Each full path
    // adds one branch. For c?x!x+1 with x over {0,1}, the output is evaluated anew under each x,
    // giving c.0.1 and c.1.2. `frame` is a reference, so a copy made at a deeper level is also
    // what the outer loops go on with.
    void enumerate(size_t i, const Value& current, Ref<Frame>& frame, std::vector<Value>& choices,
                   std::vector<Branch>& branches) const
    {
        if (i == fields.size()) {
            if (isIncompleteDot(current))
                evaluationError(span, "The event " + printValueSafely(current) + " of this prefix needs more fields");
            Branch b;
            b.event = current;
            // The suspended body keeps hold of the frame with its present bindings, which is why
            // the loop below must not overwrite a frame that is shared.
            if (bodyUsesFields)
                b.body = suspend(body, frame.get());
            // The tuple is made from the current path, before the callers pop their values from
            // `choices`.
            if (nondeterministic)
                b.choices = makeTuple(choices);
            branches.push_back(std::move(b));
            return;
        }
        const Field& field = fields[i];
        // Checked before the field is evaluated: a complete event has no room for another field,
        // whether output or input.
        if (!isIncompleteDot(current))
            evaluationError(field.span, "There is no field left of " + printValueSafely(current) + " for this field");
        if (field.kind == PrefixField::Kind::Output) {
            Value v = ScriptFront::evaluate(field.value, frame.get());
            enumerate(i + 1, dotValues(current, v, field.span), frame, choices, branches);
            return;
        }
        // A restriction is evaluated in the frame, so it may use variables of earlier fields: in
        // c?x?y:{x} the set changes with x. Without one, the candidates come from what the channel
        // still allows after `current`, and depend on whether this is the last field and on how
        // many dotted parts its pattern has.
        Value candidates = field.restriction ? ScriptFront::evaluate(field.restriction, frame.get()) :
                                               inputValues(current, field.last, field.span, field.components);
        bool chosen = field.kind == PrefixField::Kind::NondeterministicInput;
        for (const Value& candidate : setElements(candidates, field.span)) {
            // Thunks made under the previous candidate may still refer to this frame. Writing the
            // next value into it would change the variables they see, so every branch would end up
            // with the last value. While nothing else holds the frame, it is simply reused.
            if (!frame->unique()) {
                // A branch kept the frame: bind the next value in a copy.
                Ref<Frame> copy = Frame::make(frame->parent, frame->size);
                // Slots of earlier fields must be carried over; those of this field are then bound
                // again by the match.
                for (uint32_t k = 0; k < frame->size; ++k)
                    copy->slots()[k] = frame->slots()[k];
                frame = copy;
            }
            // A value that does not fit the pattern is skipped without an error, so a pattern also
            // acts as a filter on the events offered.
            if (!matchPattern(field.pattern, candidate, frame->slots()))
                continue;
            Value next = dotValues(current, candidate, field.span);
            // Pushed and popped around the recursive call, so `choices` always matches the path
            // from the first field down to this one.
            if (chosen)
                choices.push_back(candidate);
            enumerate(i + 1, next, frame, choices, branches);
            if (chosen)
                choices.pop_back();
        }
    }

    // The external choice of branches [from, to): STOP, one prefix, an event-set prefix when the body
    // does not depend on the fields, or a choice of prefixes.
    Value external(const std::vector<Branch>& branches, size_t from, size_t to, const Value& sharedBody) const
    {
        // sharedBody is a missing value when the body uses the fields, so the choice between the
        // two must follow bodyUsesFields.
        auto bodyOf = [&](const Branch& b) { return bodyUsesFields ? b.body : sharedBody; };
        if (from == to)
            return stopProcess();
        // A lone event is a plain prefix even when the body is shared, which gives c?x:{1} -> P
        // the same form as c.1 -> P.
        if (to - from == 1)
            return makeProcess(K::Prefix, F::OneOperand, {bodyOf(branches[from])}, {branches[from].event});
        // With one body for all, c?x:{0,1} -> P becomes a single node over the set {c.0, c.1} in
        // place of two prefixes under a choice.
        if (!bodyUsesFields) {
            std::vector<Value> events;
            for (size_t i = from; i < to; ++i)
                events.push_back(branches[i].event);
            return makeProcess(K::EventSetPrefix, F::OneOperand, {sharedBody}, {makeSet(std::move(events))});
        }
        std::vector<Value> prefixes;
        for (size_t i = from; i < to; ++i)
            prefixes.push_back(makeProcess(K::Prefix, F::OneOperand, {branches[i].body}, {branches[i].event}));
        return makeProcess(K::ExternalChoice, F::NOperand, std::move(prefixes));
    }
};

// ---------------------------------------------------------------------------------------------------
// Desugaring

class ProcessDesugarer {
public:
    // Made for one expression and used at once: it keeps a reference to the desugarer, and the
    // span of that expression marks all the core nodes it creates.
    ProcessDesugarer(Desugarer& d, const Expr& expr) : d_(d), span_(expr.span) {}

    const Core* compile(const Expr& expr)
    {
        const Operators& op = operators();
        // The form of the expression is picked at compile time for each alternative of the
        // variant; a form not listed ends in the error at the bottom.
        return std::visit(
            [&](const auto& f) -> const Core* {
                using T = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<T, Expr::Prefix>) {
                    // Without fields there is nothing to bind or enumerate, so the plain operator
                    // is enough. Its eventData check then rejects an event that lacks fields.
                    if (f.fields.empty())
                        return app(op.prefix, {sub(f.event), sub(f.body)});
                    return prefix(f);
                } else if constexpr (std::is_same_v<T, Expr::Guard>) {
                    // b & P is an `if` with STOP as its else branch, so P is reached only when the
                    // condition holds.
                    Core* c = CodeStore::newCore(Core::Op::If, span_);
                    c->kids = {sub(f.condition), sub(f.body), constant(stopProcess())};
                    return c;
                } else if constexpr (std::is_same_v<T, Expr::ProcessBinary>) {
                    return binary(f);
                } else if constexpr (std::is_same_v<T, Expr::AlphabetisedParallel>) {
                    // The binary form is turned into a sequence of two (alphabet, process) tuples,
                    // the same shape the replicated form produces, so one operator serves both.
                    return app(op.alphabetisedParallel, {list({tuple({sub(f.leftAlphabet), sub(f.left)}),
                                                               tuple({sub(f.rightAlphabet), sub(f.right)})})});
                } else if constexpr (std::is_same_v<T, Expr::LinkedParallel>) {
                    return app(op.linkedParallel, {pairs(f.links, f.stmts), list({sub(f.left), sub(f.right)})});
                } else if constexpr (std::is_same_v<T, Expr::Hiding>) {
                    return app(op.hiding, {sub(f.process), sub(f.events)});
                } else if constexpr (std::is_same_v<T, Expr::Projection>) {
                    return app(op.project, {sub(f.process), sub(f.events)});
                } else if constexpr (std::is_same_v<T, Expr::Rename>) {
                    return app(op.rename, {sub(f.process), pairs(f.pairs, f.stmts)});
                } else if constexpr (std::is_same_v<T, Expr::Replicated>) {
                    return replicated(f);
                } else {
                    d_.fail(span_, "Not a process expression");
                }
            },
            expr.form);
    }

private:
    const Core* sub(const ExprPtr& e) { return d_.subExpression(*e); }

    const Core* constant(Value v)
    {
        Core* c = CodeStore::newCore(Core::Op::Const, span_);
        c->constant = std::move(v);
        return c;
    }

    const Core* app(const Value& function, std::vector<const Core*> args)
    {
        // The first kid of an application is the function; the arguments follow in the order in
        // which the built-in indexes them.
        Core* c = CodeStore::newCore(Core::Op::App, span_);
        c->kids.push_back(constant(function));
        c->kids.insert(c->kids.end(), args.begin(), args.end());
        return c;
    }

    const Core* list(std::vector<const Core*> elements)
    {
        Core* c = CodeStore::newCore(Core::Op::SeqEnum, span_);
        c->kids = std::move(elements);
        return c;
    }

    const Core* tuple(std::vector<const Core*> elements)
    {
        Core* c = CodeStore::newCore(Core::Op::Tuple, span_);
        c->kids = std::move(elements);
        return c;
    }

    // < element | stmts >: `element` is compiled in the comprehension's frame.
    template <class Element>
    const Core* sequenceComprehension(const std::vector<Stmt>& stmts, Element&& element)
    {
        Core* c = CodeStore::newCore(Core::Op::SeqComp, span_);
        // The order matters: the statements are compiled first so that their variables are in
        // scope for `element`, and the frame is closed last, when its final size is known.
        d_.openFrame();
        d_.comprehension(c, stmts);
        c->kids.push_back(element());
        c->frameSize = d_.closeFrame();
        return c;
    }

    // The (from, to) pairs of a renaming or of links, as a sequence of tuples.
    const Core* pairs(const std::vector<ExprPair>& ps, const std::vector<Stmt>& stmts)
    {
        // A lambda, because the tuples must be compiled in the right scope: directly when there
        // are no statements, but only after the frame is open and the statements are bound when
        // there are.
        auto tuples = [&] {
            std::vector<const Core*> out;
            for (const ExprPair& p : ps)
                out.push_back(tuple({sub(p.from), sub(p.to)}));
            return out;
        };
        if (stmts.empty())
            return list(tuples());
        Core* c = CodeStore::newCore(Core::Op::SeqComp, span_);
        d_.openFrame();
        d_.comprehension(c, stmts);
        // With statements, every pair is produced for each round of the comprehension: two pairs
        // over three values of x give six tuples.
        c->kids = tuples();
        c->frameSize = d_.closeFrame();
        return c;
    }

    // Operands of nested uses of the same associative operator, in order.
    void flatten(const Expr& e, ProcessOp op, std::vector<const Core*>& out)
    {
        auto* b = std::get_if<Expr::ProcessBinary>(&e.form);
        if (b && b->op == op) {
            flatten(*b->left, op, out);
            flatten(*b->right, op, out);
        } else {
            out.push_back(d_.subExpression(e));
        }
    }

    const Core* binary(const Expr::ProcessBinary& f)
    {
        const Operators& op = operators();
        switch (f.op) {
        case ProcessOp::ExternalChoice:
        case ProcessOp::InternalChoice:
        case ProcessOp::Interleave: {
            // Only these three operators are flattened. The ones below keep exactly two operands,
            // since most of them carry data of their own or have operands with different roles.
            std::vector<const Core*> operands;
            flatten(*f.left, f.op, operands);
            flatten(*f.right, f.op, operands);
            const Value& fn = f.op == ProcessOp::ExternalChoice ? op.externalChoice :
                              f.op == ProcessOp::InternalChoice ? op.internalChoice :
                                                                  op.interleave;
            return app(fn, {list(std::move(operands))});
        }
        case ProcessOp::GeneralisedParallel:
            return app(op.generalisedParallel, {sub(f.events), list({sub(f.left), sub(f.right)})});
        case ProcessOp::SynchronisingExternalChoice:
            return app(op.synchronisingExternalChoice, {sub(f.events), list({sub(f.left), sub(f.right)})});
        case ProcessOp::SequentialComposition:
            return app(op.sequentialComposition, {list({sub(f.left), sub(f.right)})});
        case ProcessOp::Exception: return app(op.exception, {sub(f.left), sub(f.events), sub(f.right)});
        case ProcessOp::SynchronisingInterrupt:
            return app(op.synchronisingInterrupt, {sub(f.left), sub(f.events), sub(f.right)});
        case ProcessOp::Interrupt: return app(op.interrupt, {sub(f.left), sub(f.right)});
        case ProcessOp::SlidingChoice: return app(op.slidingChoice, {sub(f.left), sub(f.right)});
        }
        d_.fail(span_, "Unknown process operator");
    }

    const Core* replicated(const Expr::Replicated& f)
    {
        const Operators& op = operators();
        // Compiled when called, once per case, so the events or links of a replicated operator are
        // compiled outside the frame of its statements.
        auto bodies = [&] { return sequenceComprehension(f.stmts, [&] { return sub(f.body); }); };
        switch (f.op) {
        case ReplicatedOp::ExternalChoice: return app(op.externalChoice, {bodies()});
        case ReplicatedOp::InternalChoice: return app(op.internalChoice, {bodies()});
        case ReplicatedOp::Interleave: return app(op.interleave, {bodies()});
        case ReplicatedOp::SequentialComposition: return app(op.sequentialComposition, {bodies()});
        case ReplicatedOp::GeneralisedParallel: return app(op.generalisedParallel, {sub(f.events), bodies()});
        case ReplicatedOp::SynchronisingExternalChoice:
            return app(op.synchronisingExternalChoice, {sub(f.events), bodies()});
        case ReplicatedOp::LinkedParallel: return app(op.linkedParallel, {pairs(f.links, f.linkStmts), bodies()});
        case ReplicatedOp::AlphabetisedParallel:
            // The alphabet is compiled inside the comprehension together with the body, because it
            // may depend on the replicated variables.
            return app(op.alphabetisedParallel, {sequenceComprehension(f.stmts, [&] {
                           return tuple({sub(f.alphabet), sub(f.body)});
                       })});
        }
        d_.fail(span_, "Unknown replicated operator");
    }

    const Core* prefix(const Expr::Prefix& f)
    {
        auto* p = new PrefixCore();
        // The store takes ownership, since the core node made at the end holds only a raw pointer.
        // The object is still filled in through `p` after this.
        CodeStore::keep(std::shared_ptr<const PrefixCore>(p));
        p->span = span_;
        // Compiled before the frame is opened, to match evaluate(), which runs it in the outer
        // frame.
        p->event = sub(f.event);
        d_.openFrame();
        for (size_t i = 0; i < f.fields.size(); ++i) {
            const PrefixField& source = f.fields[i];
            PrefixCore::Field& field = p->fields.emplace_back();
            field.kind = source.kind;
            field.span = source.span;
            if (source.kind == PrefixField::Kind::Output) {
                field.value = sub(source.value);
                continue;
            }
            // The restriction is compiled before the pattern is bound, so it sees the variables of
            // earlier fields but not its own.
            if (source.restriction)
                field.restriction = sub(source.restriction);
            field.pattern = d_.bindPattern(*source.pattern);
            // A pattern such as x.y has two components; other patterns keep the default of 1.
            if (field.pattern->kind == CorePattern::Kind::Dot)
                field.components = field.pattern->elements.size();
            // Outputs count as following fields: in c?x!1 the input is not the last one.
            field.last = i + 1 == f.fields.size();
            p->nondeterministic |= source.kind == PrefixField::Kind::NondeterministicInput;
        }
        // Outputs and restrictions may already have used the frame. Clearing the mark here makes
        // frameUsed() below answer for the body alone.
        d_.markFrameUnused();
        p->body = sub(f.body);
        p->bodyUsesFields = d_.frameUsed();
        p->frameSize = d_.closeFrame();
        Core* c = CodeStore::newCore(Core::Op::Extension, span_);
        c->extension = p;
        return c;
    }

    Desugarer& d_;
    SourceSpan span_;
};

} // namespace

void installProcessLanguage()
{
    static std::once_flag once;
    // Later calls do nothing, and a call made meanwhile on another thread waits until the
    // registration is done.
    std::call_once(once, [] {
        ProcessCalls calls;
        calls.newDefinition = newProcessDefinition;
        calls.makeCall = makeProcessCall;
        calls.callFunction = callProcessFunction;
        calls.makeLetThunk = makeLetProcessThunk;
        // Returns the body of a named process call, or null for a value that is not a process or
        // not a call. The pointer leads into the process value, so it must not outlive it.
        calls.callBody = [](const Value& value) -> const Value* {
            return isProcess(value) && value.as<ProcessValue>().isCall() ? &value.as<ProcessValue>().body() : nullptr;
        };
        registerProcessCalls(calls);
        // This makes the desugarer hand process expressions to a ProcessDesugarer made afresh for
        // each one.
        Desugarer::setProcessHook(
            [](Desugarer& d, const Expr& expr) { return ProcessDesugarer(d, expr).compile(expr); });
        registerBuiltin("STOP", stopProcess());
        registerBuiltin("SKIP", skipProcess());
        registerBuiltin("DIV", divergence());
        registerBuiltin("CHAOS", makeBuiltinFunction("CHAOS", 1, chaos));
        registerBuiltin("RUN", makeBuiltinFunction("RUN", 1, run));
        registerBuiltin("loop", makeBuiltinFunction("loop", 1, loop));
        using C = CompressionKind;
        // Some names share a kind: chase with chase_nocache, and normal with normalise. explicate
        // and lazyenumerate also share one and differ only in the flag passed as its argument.
        const std::pair<const char*, BuiltinFunction> compressions[] = {
            {"chase", compress<C::Chase>},
            {"chase_nocache", compress<C::Chase>},
            {"dbisim", compress<C::DelayBisimulation>},
            {"deter", compress<C::Determinise>},
            {"diamond", compress<C::Diamond>},
            {"explicate", compress<C::Explicate, false>},
            {"lazyenumerate", compress<C::Explicate, true>},
            {"normal", compress<C::Normalise>},
            {"normalise", compress<C::Normalise>},
            {"model_compress", compress<C::ModelCompress>},
            {"sbisim", compress<C::StrongBisimulation>},
            {"tau_loop_factor", compress<C::TauLoopFactor>},
            {"wbisim", compress<C::WeakBisimulation>},
        };
        for (const auto& [name, f] : compressions)
            registerBuiltin(name, makeBuiltinFunction(name, 1, f));
        registerBuiltin("failure_watchdog", makeBuiltinFunction("failure_watchdog", 3, watchdog<C::FailureWatchdog>));
        registerBuiltin("trace_watchdog", makeBuiltinFunction("trace_watchdog", 3, watchdog<C::TraceWatchdog>));
        registerBuiltin("prioritise", makeBuiltinFunction("prioritise", 2, prioritise));
        registerBuiltin("prioritisepo", makeBuiltinFunction("prioritisepo", 2, prioritisePartialOrder));
        // The arities 2, 3 and 4 are the template arguments 0, 1 and 2 plus the capacity and the
        // pairs.
        registerBuiltin("BUFFER", makeBuiltinFunction("BUFFER", 2, buffer<0>));
        registerBuiltin("WEAK_BUFFER", makeBuiltinFunction("WEAK_BUFFER", 3, buffer<1>));
        registerBuiltin("SIGNAL_BUFFER", makeBuiltinFunction("SIGNAL_BUFFER", 4, buffer<2>));
    });
}

} // namespace ScriptFront
