#pragma once
// Process values: what a process expression evaluates to. A process value has one of four forms: an
// operator applied to one operand, to two operands or to a sequence of operands, or a call of a process
// name (a named definition or a process-valued function with its argument values) together with the
// process the name stands for, its body. Operands and bodies stay unevaluated until they are needed, so
// a recursive definition (P = a -> P) is a finite value: the recursion goes through the call.
//
// The operator data (events, event sets, event pairs, a buffer's capacity, a compression's parameters)
// is evaluated completely when the value is made.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scriptfront/evaluation/process_calls.h"
#include "scriptfront/evaluation/value.h"
#include "scriptfront/syntax/source.h"

namespace ScriptFront {

struct FunctionDef;
struct Frame;

// The operators, in their fixed order.
enum class ProcessOperatorKind : uint8_t {
    AlphabetisedParallel, // n operands; one alphabet per operand
    LazyBuffer, // no operands; capacity, event pairs, the events of the buffer's kind
    Chaos, // no operands; event set
    Exception, // two operands; event set
    ExternalChoice, // n operands
    GeneralisedParallel, // n operands; event set
    Hiding, // one operand; event set
    InternalChoice, // n operands
    Interrupt, // two operands
    Interleave, // n operands
    LinkedParallel, // two operands; event pairs
    Compression, // one operand; compression
    Prefix, // one operand; event
    EventSetPrefix, // one operand; event set
    Project, // one operand; event set
    Rename, // one operand; event pairs
    Run, // no operands; event set
    SequentialComposition, // two operands
    SlidingChoice, // two operands
    SynchronisingExternalChoice, // n operands; event set
    SynchronisingInterrupt, // two operands; event set
};
constexpr size_t processOperatorKindCount = 21;

enum class ProcessForm : uint8_t { OneOperand, TwoOperand, NOperand, Call };

// The compressions, in their fixed order.
enum class CompressionKind : uint8_t {
    Chase,
    DelayBisimulation,
    Determinise,
    Diamond,
    Explicate, // flag: lazily (lazyenumerate) or not (explicate)
    FailureWatchdog, // event set, signal event
    Normalise,
    ModelCompress,
    Prioritise, // a sequence of event sets, highest priority first
    PartialOrderPrioritise, // event pairs (lower, higher)
    StrongBisimulation,
    TauLoopFactor,
    TraceWatchdog, // event set, signal event
    WeakBisimulation,
};
constexpr size_t compressionKindCount = 14;

const char* processOperatorKindName(ProcessOperatorKind kind); // "prefix", "external choice", ...
const char* processFormName(ProcessForm form); // "one-operand", ..., "call"
const char* compressionKindName(CompressionKind kind); // "chase", "dbisim", ...

// Makes a new definition (never freed).
ProcessDefinition* newProcessDefinition(std::string name, const SourceSpan& span);

// A process name: a definition with the values of its captured variables and its arguments (all fully
// evaluated). Equal definitions with equal values are equal names.
class ProcessName final : public ExtensionObject {
public:
    ProcessName(const ProcessDefinition* definition, std::vector<Value> captured,
                std::vector<std::vector<Value>> argumentGroups, Value body);

    const ProcessDefinition& definition() const { return *definition_; }
    // The identity number of the definition.
    uint64_t identity() const { return definition_->id; }
    const std::vector<Value>& captured() const { return captured_; }
    const std::vector<std::vector<Value>>& argumentGroups() const { return groups_; }
    // The process the name stands for (evaluated when first needed).
    const Value& body() const { return body_; }

    // A name of a process defined in a let block may end in a cycle (its body calls it again) that nothing
    // else holds: such a name is watched, from before anyone else can see it until it is freed, by the
    // list of objects looked at again (frame_holdings.h), whose reference does not count as a holder.
    void watchForCycles() { watched_ = true; }
    bool watched() const { return watched_; }
    // Empties the body of a watched name found unreachable, which breaks its cycle (see
    // makeLetProcessThunk).
    void releaseBody() { body_ = Value(); }
    // Told by each look whether the name is unreachable now; true when the last look found it so as well
    // (it is freed then: a thread that was just moving its hold on it from outside the cycle into it
    // would have to do so at both looks to fool them).
    bool unreachableAgain(bool unreachable)
    {
        bool const again = unreachable && unreachableAtLastLook_;
        unreachableAtLastLook_ = unreachable;
        return again;
    }

    int extensionClass() const override { return 2; }
    int compare(const ExtensionObject& other) const override;
    uint64_t hash() const override { return hash_; }
    std::string print(bool brief) const override;
    void countHoldings(FrameHoldings& holdings) const override;

private:
    const ProcessDefinition* definition_;
    std::vector<Value> captured_;
    std::vector<std::vector<Value>> groups_;
    Value body_;
    uint64_t hash_;
    bool watched_ = false;
    bool unreachableAtLastLook_ = false; // only the list's looks, one at a time, touch it
};

class ProcessValue final : public ExtensionObject {
public:
    // Operator forms: `data` holds the operator's data as the accessors below describe it.
    ProcessValue(ProcessOperatorKind kind, ProcessForm form, std::vector<Value> operands, std::vector<Value> data);
    ProcessValue(CompressionKind compression, std::vector<Value> data, Value operand);
    // The call form.
    explicit ProcessValue(Ref<ProcessName> name);

    ProcessForm form() const { return form_; }
    bool isCall() const { return form_ == ProcessForm::Call; }

    // Operator forms.
    ProcessOperatorKind kind() const { return kind_; }
    // One, two, or any number of operands by the form (possibly unevaluated).
    const std::vector<Value>& operands() const { return operands_; }
    // The operator's data, evaluated:
    // - prefix: the event;
    const Value& event() const { return data_[0]; }
    // - chaos, exception, generalised parallel, hiding, event-set prefix, project, run, synchronising
    //   external choice and interrupt: the event set (an explicit set of events);
    const Value& eventSet() const { return data_[0]; }
    const std::vector<Value>& events() const { return data_[0].as<SetValue>().elements; }
    // - alphabetised parallel: one event set per operand;
    const std::vector<Value>& alphabets() const { return data_; }
    // - linked parallel, rename and lazy buffer: event pairs (a set of pairs of events);
    std::vector<std::pair<Value, Value>> eventPairs() const;
    // - lazy buffer: the capacity (at least 1) and the events of its kind: none (BUFFER), the event
    //   offered while full (WEAK_BUFFER), or that and the event offered while empty (SIGNAL_BUFFER);
    int64_t bufferCapacity() const { return data_[0].asInt(); }
    std::vector<Value> bufferKindEvents() const { return {data_.begin() + 2, data_.end()}; }
    // - compression: its kind and data: explicate's flag (lazily), a watchdog's event set and signal
    //   event, prioritise's sequence of event sets, prioritisepo's event pairs.
    CompressionKind compression() const { return compression_; }
    bool explicateLazily() const { return data_[0].asBool(); }
    const Value& watchdogEvents() const { return data_[0]; }
    const Value& watchdogEvent() const { return data_[1]; }
    std::vector<Value> priorities() const;
    std::vector<std::pair<Value, Value>> priorityPairs() const;
    const std::vector<Value>& data() const { return data_; }

    // The call form.
    const ProcessName& name() const { return *name_; }
    const Ref<ProcessName>& nameRef() const { return name_; }
    const Value& body() const { return name_->body(); }

    int extensionClass() const override { return 1; }
    int compare(const ExtensionObject& other) const override;
    uint64_t hash() const override;
    std::string print(bool brief) const override;
    void countHoldings(FrameHoldings& holdings) const override;

    // The operator's data as text: "c.1", "{a, b}", "{(a, b)}", "normal", ...
    std::string printData() const;
    // How tightly the CSPM text binds (0: atomic; the loosest operator, hiding, is 10).
    int precedence() const;

private:
    ProcessForm form_;
    ProcessOperatorKind kind_ = ProcessOperatorKind::ExternalChoice;
    CompressionKind compression_ = CompressionKind::Chase;
    std::vector<Value> operands_;
    std::vector<Value> data_;
    Ref<ProcessName> name_;
    mutable std::atomic<uint64_t> hash_{0};
};

// The process value of `v` (evaluating it), or an evaluation error at `span` when it is not a process.
const ProcessValue& asProcess(const Value& v, const SourceSpan& span = {});
bool isProcess(const Value& v); // v evaluated

Value makeProcess(ProcessOperatorKind kind, ProcessForm form, std::vector<Value> operands,
                  std::vector<Value> data = {});
Value makeCompressed(CompressionKind kind, std::vector<Value> data, Value operand);
Value makeProcessCall(const ProcessDefinition* definition, std::vector<Value> captured,
                      std::vector<std::vector<Value>> argumentGroups, Value body);
// STOP (the external choice of no operands) and SKIP (the prefix of tick, then STOP).
Value stopProcess();
Value skipProcess();

// An explicit set of the events of `set` (enumerated), for operator data.
Value eventSetData(const Value& set, const SourceSpan& span);
// The set of event pairs that a list of (from, to) pairs stands for: a pair of channels (or of events
// with fields still to come) stands for every completion, c.x.y <- d.x.y for c <- d.
Value eventPairData(const Value& pairs, const SourceSpan& span);
// The values an input ?x after `prefix` ranges over, as a set: the next field's values, or with
// `restOfEvent` the whole remaining dotted value (c?x for channel c : A.B takes a.b). An input whose
// pattern has `components` dotted parts takes as many fields as it needs to fill them (c?x.y!v takes
// two).
Value inputValues(const Value& prefix, bool restOfEvent, const SourceSpan& span, size_t components = 1);

// A process-valued function applied to all its argument groups: the call of its name, whose body is the
// function's clause for these arguments. `frame` is the closure's frame.
Value callProcessFunction(const FunctionDef* function, const Ref<Frame>& frame, std::vector<Value> arguments,
                          const SourceSpan& span);
// A let-bound process definition in the let block's frame: the call of its name (made when first needed,
// evaluating the captured variables), with `body` the definition's value.
Value makeLetProcessThunk(const ProcessDefinition* definition, Ref<Frame> frame, Value body);

// A call whose body is a call stands for the last call of the chain (P = Q, Q = a -> STOP: a call of P
// resolves to the call of Q). Other values are returned unchanged. A chain that comes back to a name met
// before (P = Q, Q = P) is an evaluation error.
Value resolveProcNames(const Value& process);
// The operand processes of a process value, in order; a call has one: the body of the last call of its
// chain.
std::vector<Value> processOperands(const Value& process);

// A process value's top operator application as text, its operands brief: "external choice, n-operand:
// {} | a -> …, b -> …"; a call: "call: P(1)".
std::string describeProcess(const Value& process);

} // namespace ScriptFront
