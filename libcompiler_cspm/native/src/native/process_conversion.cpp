/*
 * Turns the top node of an evaluated process into one compiler object in two phases: constructors
 * look up the node's events and check its counts, then the make methods run the creating callbacks
 * on the stored results. constructProcessTopLevel resolves the chain of calls, tests the
 * operator's form against a table, builds an OperatorMaker and passes what it makes to the
 * receiver. NodeData does the event lookups for both makers, and a compression node nests a
 * CompressionMaker inside the OperatorMaker. The makers hold references to the process value, so
 * they must not outlive the local in constructProcessTopLevel that owns it.
 */
#include "native/process_conversion.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cspm/flat_interface.h"
#include "native/callback_imports.h"
#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/value_printer.h"

namespace Corvane::CSPMBridge {
namespace {

using ScriptFront::CompressionKind;
using ScriptFront::FrontEndError;
using ScriptFront::ProcessForm;
using ScriptFront::ProcessValue;
using ScriptFront::Value;
using Kind = ScriptFront::ProcessOperatorKind;

// The one form in which the compiler takes each operator, in the operators' order.
constexpr std::array<ProcessForm, ScriptFront::processOperatorKindCount> acceptedForms{
    ProcessForm::NOperand, // alphabetised parallel
    ProcessForm::NOperand, // lazy buffer
    ProcessForm::NOperand, // chaos
    ProcessForm::TwoOperand, // exception
    ProcessForm::NOperand, // external choice
    ProcessForm::NOperand, // generalised parallel
    ProcessForm::OneOperand, // hiding
    ProcessForm::NOperand, // internal choice
    ProcessForm::TwoOperand, // interrupt
    ProcessForm::NOperand, // interleave
    ProcessForm::TwoOperand, // linked parallel
    ProcessForm::OneOperand, // compression
    ProcessForm::OneOperand, // prefix
    ProcessForm::OneOperand, // event-set prefix
    ProcessForm::OneOperand, // project
    ProcessForm::OneOperand, // rename
    ProcessForm::NOperand, // run
    ProcessForm::TwoOperand, // sequential composition
    ProcessForm::TwoOperand, // sliding choice
    ProcessForm::NOperand, // synchronising external choice
    ProcessForm::TwoOperand, // synchronising interrupt
};

// An error of the script with no source location.
FrontEndError scriptError(const std::string& text)
{
    return FrontEndError::sourceError({ScriptFront::ErrorMessage{std::nullopt, text}});
}

// Called just while an error is being built, so a large process is not rendered when the
// conversion succeeds.
std::string printed(const Value& process)
{
    return ScriptFront::prettyPrint(process).render();
}

// Narrows a count to the 32 bits the callbacks take and throws where a plain cast would wrap:
// 4294967295 parts still pass, while 4294967296 would become 0.
uint32_t count32(size_t count, const Value& process)
{
    if (count > std::numeric_limits<uint32_t>::max())
        throw scriptError("The process " + printed(process) + " has more parts than the compiler takes.");
    return static_cast<uint32_t>(count);
}

// Prints the alphabets one by one with printValueSafely and never the process itself, which has no
// printed form when the numbers differ. Three processes with two alphabets give "of 3 processes
// has 2 alphabets", then the two sets in brackets.
std::string mismatchedAlphabets(const ProcessValue& p)
{
    std::string alphabets;
    // The separator depends on whether any text has been gathered yet, so the first alphabet gets
    // none.
    for (const Value& alphabet : p.alphabets())
        alphabets += (alphabets.empty() ? "" : ", ") + ScriptFront::printValueSafely(alphabet);
    return "An alphabetised parallel of " + std::to_string(p.operands().size()) + " processes has " +
           std::to_string(p.alphabets().size()) + " alphabets (" + alphabets + "): one per process is needed.";
}

// The events of an event set as compiler objects, in the set's order.
struct EventArray {
    // The pointers are borrowed from the event allocator, which goes on owning them; nothing in
    // this file releases them.
    std::vector<void*> objects;
    // May be null for an empty set, so a callback must go by the count passed beside it, which is
    // then 0.
    void* const* data() const { return objects.data(); }
};

// A list of event pairs as two arrays of compiler objects, position for position.
struct EventPairArrays {
    // Both arrays must have the same length, since counting reads the first one alone and entry i
    // of one belongs to entry i of the other.
    EventArray first, second;
};

// The compiler objects of a node's data, all looked up before anything is made.
class NodeData {
public:
    // Keeps references and copies nothing, so the record and the process must outlive this object.
    NodeData(const NativeSession& record, const Value& process) : record_(record), process_(process) {}

    void* event(const Value& event) const { return record_.eventAllocator->objectForValue(event); }
    // Polls for cancellation as it goes: looking up the millions of events of a large set takes long.
    EventArray events(const Value& set) const
    {
        EventArray out;
        ScriptFront::EvaluationThreadState& state = ScriptFront::EvaluationThreadState::current();
        for (const Value& element : ScriptFront::setElements(set, {})) {
            state.poll();
            out.objects.push_back(event(element));
        }
        // Called for its check, with the result dropped: it is what makes the plain cast in count
        // lossless.
        count32(out.objects.size(), process_);
        return out;
    }
    EventPairArrays pairs(const std::vector<std::pair<Value, Value>>& pairs) const
    {
        EventPairArrays out;
        for (const auto& [first, second] : pairs) {
            out.first.objects.push_back(event(first));
            out.second.objects.push_back(event(second));
        }
        // One check covers both arrays, as each pair adds one element to either side.
        count32(pairs.size(), process_);
        return out;
    }
    // The cast loses nothing, because events and pairs have already refused larger arrays and an
    // array never filled counts as 0.
    uint32_t count(const EventArray& events) const { return static_cast<uint32_t>(events.objects.size()); }
    uint32_t count(const EventPairArrays& pairs) const { return static_cast<uint32_t>(pairs.first.objects.size()); }

private:
    const NativeSession& record_;
    const Value& process_;
};

// Makes the compression of a compression node. Its data was looked up in `prepare`; `make` calls only
// callbacks.
class CompressionMaker {
public:
    // Uses data during construction alone and does not store it, but keeps p by reference for
    // make. Whatever is refused here is refused while no callback has run.
    CompressionMaker(const NodeData& data, const ProcessValue& p, const Value& process) : p_(p)
    {
        switch (p.compression()) {
        case CompressionKind::ModelCompress: throw scriptError("model_compress is not a supported compression.");
        case CompressionKind::FailureWatchdog:
        case CompressionKind::TraceWatchdog:
            event_ = data.event(p.watchdogEvent());
            events_ = data.events(p.watchdogEvents());
            break;
        case CompressionKind::Prioritise:
            for (const Value& set : p.priorities())
                sets_.push_back(data.events(set));
            // An empty list is refused here rather than in make, where a sequence without sets
            // would already have been created.
            if (sets_.empty())
                throw scriptError("The prioritise compression of " + printed(process) +
                                  " has no sets of events to order.");
            break;
        case CompressionKind::PartialOrderPrioritise: {
            // The script writes each pair as (lower, higher); the compiler takes (higher, lower).
            std::vector<std::pair<Value, Value>> pairs = p.priorityPairs();
            // The swap works on a local copy, so the process value keeps the script's order. For
            // the script's pair (a, b), b lands in the first array and a in the second, at the
            // same position.
            for (auto& [lower, higher] : pairs)
                std::swap(lower, higher);
            pairs_ = data.pairs(pairs);
            break;
        }
        // The remaining kinds have no events to look up; a value outside the enumeration also
        // passes here and meets the panic at the end of make.
        default: break;
        }
    }

    // Switches on the same kind as the constructor, so a case reads just the fields that its
    // counterpart there has filled. A null from a callback is returned as it is, and
    // OperatorMaker::make tests for it.
    void* make(void* session) const
    {
        switch (p_.compression()) {
        case CompressionKind::Chase: return cspm_process_compiler_chase_compression();
        case CompressionKind::DelayBisimulation: return cspm_process_compiler_delay_bisimulate_compression();
        case CompressionKind::Determinise: return cspm_process_compiler_determinise_compression();
        case CompressionKind::Diamond: return cspm_process_compiler_diamond_compression();
        case CompressionKind::Explicate:
            return p_.explicateLazily() ? cspm_process_compiler_lazy_enumerate_compression() :
                                          cspm_process_compiler_enumerate_compression();
        case CompressionKind::FailureWatchdog:
            return cspm_process_compiler_failure_watchdog_compression(session, events_.data(), count(events_), event_);
        case CompressionKind::Normalise: return cspm_process_compiler_normalise_compression();
        // The constructor has already thrown for this kind; the case keeps the switch complete and
        // would end in the panic below.
        case CompressionKind::ModelCompress: break;
        case CompressionKind::Prioritise: {
            // The sequence is filled in the order in which priorities() lists the sets: two sets
            // mean one new sequence, two calls that add to it, and then the compression made from
            // it.
            void* sequence = cspm_process_compiler_new_set_sequence();
            for (const EventArray& set : sets_)
                cspm_process_compiler_set_event_seq_set(session, sequence, set.data(), count(set));
            return cspm_process_compiler_prioritise_compression(sequence);
        }
        case CompressionKind::PartialOrderPrioritise: {
            void* sequence = cspm_process_compiler_new_event_pair_sequence();
            // Entry i of the first array is the higher event and entry i of the second the lower
            // one, after the swap in the constructor.
            for (size_t i = 0; i < pairs_.first.objects.size(); ++i)
                cspm_process_compiler_event_pair_sequence_push(session, sequence, pairs_.first.objects[i],
                                                               pairs_.second.objects[i]);
            return cspm_process_compiler_partial_order_prioritise_compression(sequence);
        }
        case CompressionKind::StrongBisimulation: return cspm_process_compiler_strong_bisimulate_compression();
        case CompressionKind::TauLoopFactor: return cspm_process_compiler_tau_loop_factor_compression();
        case CompressionKind::TraceWatchdog:
            return cspm_process_compiler_trace_watchdog_compression(session, events_.data(), count(events_), event_);
        case CompressionKind::WeakBisimulation: return cspm_process_compiler_weak_bisimulate_compression();
        }
        // The switch has no default, so a C++ compiler that checks enum switches can report a kind
        // left out; this throw catches values outside the enumeration.
        throw FrontEndError::panic("A compression of an unknown kind");
    }

private:
    // Needed here because the NodeData is not kept; the sizes were checked when it built the
    // arrays.
    static uint32_t count(const EventArray& events) { return static_cast<uint32_t>(events.objects.size()); }

    const ProcessValue& p_;
    // Which of the fields from here on are filled depends on the kind of compression; the others
    // stay null or empty.
    void* event_ = nullptr;
    EventArray events_;
    std::vector<EventArray> sets_;
    EventPairArrays pairs_;
};

// The creating callbacks of an operator node; every lookup happens in the constructor, so `make` calls
// only callbacks.
class OperatorMaker {
public:
    // The operand count is checked in the initialiser list, so a node with too many operands fails
    // before any event is looked up. Both p and process are kept by reference for make and its
    // error text.
    OperatorMaker(const NativeSession& record, const ProcessValue& p, const Value& process)
        : data_(record, process), p_(p), process_(process), operands_(count32(p.operands().size(), process))
    {
        switch (p.kind()) {
        case Kind::AlphabetisedParallel:
            // Compared before the lookups. It also guarantees that the operand count make passes
            // equals the number of sets it puts into the sequence.
            if (p.alphabets().size() != p.operands().size())
                throw scriptError(mismatchedAlphabets(p)); // such a value cannot even be printed
            for (const Value& alphabet : p.alphabets())
                sets_.push_back(data_.events(alphabet));
            break;
        case Kind::LazyBuffer: {
            // Held as a signed 64-bit number so that both ends can be tested before narrowing: -1
            // cast straight to 32 bits would turn into 4294967295, a capacity that is accepted.
            // The valid range is 0 to 4294967295, both included.
            int64_t capacity = p.bufferCapacity();
            if (capacity < 0 || capacity > int64_t(std::numeric_limits<uint32_t>::max()))
                throw scriptError("The buffer " + printed(process) + " has the capacity " + std::to_string(capacity) +
                                  ", which the compiler does not take (at most " +
                                  std::to_string(std::numeric_limits<uint32_t>::max()) + ").");
            capacity_ = static_cast<uint32_t>(capacity);
            pairs_ = data_.pairs(p.eventPairs());
            // The list may hold fewer than two events: the first goes to full_, the second to
            // empty_, and a missing one stays null and is passed to the callback as null.
            std::vector<Value> kindEvents = p.bufferKindEvents();
            if (kindEvents.size() > 0)
                full_ = data_.event(kindEvents[0]);
            if (kindEvents.size() > 1)
                empty_ = data_.event(kindEvents[1]);
            break;
        }
        // These operators differ in the callback that make picks, but share the same data, a
        // single event set.
        case Kind::Chaos:
        case Kind::Exception:
        case Kind::GeneralisedParallel:
        case Kind::Hiding:
        case Kind::EventSetPrefix:
        case Kind::Project:
        case Kind::Run:
        case Kind::SynchronisingExternalChoice:
        case Kind::SynchronisingInterrupt: events_ = data_.events(p.eventSet()); break;
        // The pairs keep the order of eventPairs here, unlike those of a partial-order prioritise
        // compression, which are swapped.
        case Kind::LinkedParallel:
        case Kind::Rename: pairs_ = data_.pairs(p.eventPairs()); break;
        // Built inside the constructor, so an unsupported compression or a failed lookup throws
        // before make is reached. make dereferences the optional without a test because this case
        // has filled it.
        case Kind::Compression: compression_.emplace(data_, p, process); break;
        case Kind::Prefix: full_ = data_.event(p.event()); break;
        // Kinds left here, such as interleave and interrupt, carry no events; make needs at most
        // their operand count.
        default: break;
        }
    }

    void* make(void* session) const
    {
        // Taken for every kind alike; an array that the constructor did not fill gives 0 and is
        // not used below.
        uint32_t events = data_.count(events_), pairs = data_.count(pairs_);
        switch (p_.kind()) {
        case Kind::AlphabetisedParallel: {
            // The sets follow the order of alphabets(), and the sequence must be complete before
            // the process callback takes it. With two operands the callback gets the count 2 and a
            // sequence of two sets.
            void* sequence = cspm_process_compiler_new_set_sequence();
            for (const EventArray& set : sets_)
                cspm_process_compiler_set_event_seq_set(session, sequence, set.data(), data_.count(set));
            return cspm_process_compiler_new_alphabetised_parallel(session, operands_, sequence);
        }
        case Kind::LazyBuffer:
            return cspm_process_compiler_new_lazy_buffer(session, capacity_, pairs_.first.data(), pairs_.second.data(),
                                                         pairs, full_, empty_);
        case Kind::Chaos: return cspm_process_compiler_new_chaos(session, events_.data(), events);
        case Kind::Exception: return cspm_process_compiler_new_exception(session, events_.data(), events);
        case Kind::ExternalChoice: return cspm_process_compiler_new_external_choice(session, operands_);
        case Kind::GeneralisedParallel:
            return cspm_process_compiler_new_generalised_parallel(session, operands_, events_.data(), events);
        case Kind::Hiding: return cspm_process_compiler_new_hiding(session, events_.data(), events);
        case Kind::InternalChoice: return cspm_process_compiler_new_internal_choice(session, operands_);
        case Kind::Interrupt: return cspm_process_compiler_new_interrupt(session);
        case Kind::Interleave: return cspm_process_compiler_new_interleave(session, operands_);
        case Kind::LinkedParallel:
            return cspm_process_compiler_new_linked_parallel(session, pairs_.first.data(), pairs_.second.data(), pairs);
        case Kind::Compression: {
            // Tested here because handOverMade sees just the finished process, and a null
            // compression would otherwise go on into the next callback.
            void* compression = compression_->make(session);
            if (!compression)
                throw callbackFailure("The CSPM session could not make the compression of " + printed(process_));
            return cspm_process_compiler_new_compressed_process(session, compression);
        }
        case Kind::Prefix: return cspm_process_compiler_new_prefix(session, full_);
        case Kind::EventSetPrefix: return cspm_process_compiler_new_event_set_prefix(session, events_.data(), events);
        case Kind::Project: return cspm_process_compiler_new_project(session, events_.data(), events);
        case Kind::Rename:
            return cspm_process_compiler_new_rename(session, pairs_.first.data(), pairs_.second.data(), pairs);
        case Kind::Run: return cspm_process_compiler_new_run(session, events_.data(), events);
        case Kind::SequentialComposition: return cspm_process_compiler_new_sequential_composition(session);
        case Kind::SlidingChoice: return cspm_process_compiler_new_sliding_choice(session);
        case Kind::SynchronisingExternalChoice:
            return cspm_process_compiler_new_synchronising_external_choice(session, operands_, events_.data(), events);
        case Kind::SynchronisingInterrupt:
            return cspm_process_compiler_new_synchronising_interrupt(session, events_.data(), events);
        }
        throw FrontEndError::panic("A process operator of an unknown kind");
    }

private:
    NodeData data_;
    const ProcessValue& p_;
    const Value& process_;
    uint32_t operands_;
    uint32_t capacity_ = 0;
    EventArray events_;
    // One entry per alphabet, filled for an alphabetised parallel alone.
    std::vector<EventArray> sets_;
    EventPairArrays pairs_;
    void* full_ = nullptr; // a prefix's event, or the event a buffer offers when full
    // Stays null unless a buffer names a second event.
    void* empty_ = nullptr;
    std::optional<CompressionMaker> compression_;
};

// Hands a made object over, or fails when the CSPM session could not make it.
void* handOverMade(void* object, const HandOver& handOver, const Value& process)
{
    if (!object)
        throw callbackFailure("The CSPM session could not make the process " + printed(process));
    // Nothing that can throw stands between the null test and this call, so a made object is not
    // lost on the way. The receiver must hold a function: calling an empty std::function throws.
    handOver(object);
    return object;
}

} // namespace

// Finds the form by the operator's enumerator value, so acceptedForms must stay in step with the
// enumeration: an entry put in the wrong place shifts the form of each operator after it. A table
// that is too short still compiles, with its last entries value-initialised. Index 0, alphabetised
// parallel, gives true for NOperand and false for any other form.
bool isSupportedProcessForm(ScriptFront::ProcessOperatorKind kind, ProcessForm form)
{
    size_t index = static_cast<size_t>(kind);
    // The range test comes first, so a value beyond the table yields false and is never used as an
    // index.
    return index < acceptedForms.size() && acceptedForms[index] == form;
}

void* constructProcessTopLevel(void* session, const Value& process, const HandOver& handOver,
                               const NativeSession& record)
{
    // Kept in a local because the maker and the error texts refer to it until the object has been
    // handed over.
    Value value = ScriptFront::resolveProcNames(process);
    const ProcessValue& p = ScriptFront::asProcess(value);
    // A node that is still a call after resolving becomes a named process. Its name goes through
    // the name allocator, so calls with equal names share one name object.
    if (p.isCall()) {
        void* name = record.nameAllocator->objectForValue(Value::object(&p.name()));
        return handOverMade(cspm_process_compiler_new_named_process(session, name), handOver, value);
    }
    // Stands before the maker, so a refused combination costs no event lookup. Hiding, for
    // instance, passes as OneOperand and stops here in any other form.
    if (!isSupportedProcessForm(p.kind(), p.form()))
        throw FrontEndError::panic("Unsupported process " + printed(value));
    OperatorMaker maker(record, p, value);
    return handOverMade(maker.make(session), handOver, value);
}

} // namespace Corvane::CSPMBridge
