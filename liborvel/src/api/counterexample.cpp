// Counterexamples and behaviours, and their conversion from the engine's.

#include "api/counterexample.h"

#include <utility>

#include "api/machine.h"
#include "api/precondition.h"
#include "orvel/assertions/behaviour/explicit_divergence_behaviour.h"
#include "orvel/assertions/behaviour/irrelevant_behaviour.h"
#include "orvel/assertions/behaviour/loop_behaviour.h"
#include "orvel/assertions/behaviour/min_acceptance_behaviour.h"
#include "orvel/assertions/behaviour/segmented_behaviour.h"
#include "orvel/assertions/behaviour/trace_behaviour.h"
#include "orvel/assertions/counterexample/deadlock_counterexample.h"
#include "orvel/assertions/counterexample/determinism_counterexample.h"
#include "orvel/assertions/counterexample/divergence_counterexample.h"
#include "orvel/assertions/counterexample/min_acceptance_counterexample.h"
#include "orvel/assertions/counterexample/refinement_divergence_counterexample.h"
#include "orvel/assertions/counterexample/trace_counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "runtime/fatal_error.h"
#include "sessions/session.h"

namespace Orvel::Assertions {

// Turns the engine's counterexamples and behaviours into the interface's class hierarchies, and
// defines those classes' constructors, destructors and accessors. Conversion enters through
// CounterexampleFactory::construct, which picks a class by the engine's type code and sends the
// behaviours inside through BehaviourFactory::convert; that one calls itself again for the last
// part of a segmented behaviour. Objects are built first by their public constructors, which leave
// the origin and the engine clone null, and the factories then fill in both. An object that a
// program builds directly therefore keeps these two fields null. The check's origin is passed down
// unchanged, so one shared record serves the whole tree of converted objects.
Counterexample::Counterexample() : data_(std::make_unique<Data>())
{}
Counterexample::~Counterexample() = default;

// Shares ownership of the behaviour and does not inspect it, so a null pointer is stored as given.
PropertyCounterexample::PropertyCounterexample(const std::shared_ptr<Behaviour>& behaviour) : behaviour_(behaviour)
{}
PropertyCounterexample::~PropertyCounterexample() = default;

DeadlockCounterexample::DeadlockCounterexample(const std::shared_ptr<Behaviour>& behaviour)
    : PropertyCounterexample(behaviour)
{}
DeadlockCounterexample::~DeadlockCounterexample() = default;

DivergenceCounterexample::DivergenceCounterexample(const std::shared_ptr<Behaviour>& behaviour)
    : PropertyCounterexample(behaviour)
{}
DivergenceCounterexample::~DivergenceCounterexample() = default;

// The order of the arguments matters: both are of the same type, so the compiler cannot catch a
// swap, and the derived classes read their details from the implementation side only.
RefinementCounterexample::RefinementCounterexample(const std::shared_ptr<Behaviour>& specification,
                                                   const std::shared_ptr<Behaviour>& implementation)
    : specification_(specification), implementation_(implementation)
{}
RefinementCounterexample::~RefinementCounterexample() = default;

TraceCounterexample::TraceCounterexample(const std::shared_ptr<Behaviour>& specification,
                                         const std::shared_ptr<Behaviour>& implementation)
    : RefinementCounterexample(specification, implementation)
{}
TraceCounterexample::~TraceCounterexample() = default;

LTS::CompiledEvent TraceCounterexample::error_event() const
{
    // A program may build one over any behaviour.
    auto const* behaviour = dynamic_cast<TraceBehaviour const*>(implementation_behaviour().get());
    // The cast yields null for a null behaviour as well as for one of another class, so both end
    // here. A converted counterexample can get here too: an implementation behaviour turned into
    // an IrrelevantBehaviour or a SegmentedBehaviour is not a TraceBehaviour.
    if (behaviour == nullptr)
        precondition_violated(FunctionText::trace_counterexample_error_event,
                              "the implementation behaviour is not a TraceBehaviour");
    // Relies on precondition_violated not returning, since behaviour would be null here otherwise.
    return behaviour->error_event();
}

MinAcceptanceCounterexample::MinAcceptanceCounterexample(const std::shared_ptr<Behaviour>& specification,
                                                         const std::shared_ptr<Behaviour>& implementation)
    : RefinementCounterexample(specification, implementation)
{}
MinAcceptanceCounterexample::~MinAcceptanceCounterexample() = default;

const std::vector<LTS::CompiledEvent>& MinAcceptanceCounterexample::min_acceptance() const
{
    // A raw pointer is enough, because this counterexample's own shared pointer keeps the
    // behaviour alive during the call.
    auto const* behaviour = dynamic_cast<MinAcceptanceBehaviour const*>(implementation_behaviour().get());
    if (behaviour == nullptr)
        precondition_violated(FunctionText::min_acceptance_counterexample_min_acceptance,
                              "the implementation behaviour is not a MinAcceptanceBehaviour");
    // Passes on a reference obtained from the behaviour, so callers should keep the counterexample
    // or the behaviour alive while they use it.
    return behaviour->min_acceptance();
}

DeterminismCounterexample::DeterminismCounterexample(const std::shared_ptr<Behaviour>& specification,
                                                     const std::shared_ptr<Behaviour>& implementation)
    : RefinementCounterexample(specification, implementation)
{}
DeterminismCounterexample::~DeterminismCounterexample() = default;

RefinementDivergenceCounterexample::RefinementDivergenceCounterexample(const std::shared_ptr<Behaviour>& specification,
                                                                       const std::shared_ptr<Behaviour>& implementation)
    : RefinementCounterexample(specification, implementation)
{}
RefinementDivergenceCounterexample::~RefinementDivergenceCounterexample() = default;

Behaviour::Behaviour(const std::shared_ptr<LTS::Machine>& machine,
                     const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                     const std::vector<LTS::CompiledEvent>& trace)
    : data_(std::make_unique<Data>())
{
    // The three arguments are copied into the record. This matters for conversion, where the trace
    // passed in still belongs to the engine's behaviour. The origin and engine fields stay null
    // here.
    data_->machine = machine;
    data_->node_path = node_path;
    data_->trace = trace;
}
// The record's members go in reverse order of declaration: the engine clone first, then the trace,
// the nodes and the machine, and the origin last. The engine assertion and the compiler session
// that the machine may lean on are thus still held while it is destroyed.
Behaviour::~Behaviour() = default;

std::shared_ptr<LTS::Machine> Behaviour::machine() const
{
    return data_->machine;
}

const std::vector<std::shared_ptr<LTS::Node>>& Behaviour::node_path() const
{
    // Refers into this object's own record, so the reference ends with the behaviour.
    return data_->node_path;
}

const std::vector<LTS::CompiledEvent>& Behaviour::trace() const
{
    return data_->trace;
}

// Accepts any error event, LTS::INVALID_EVENT included; prior sections of a segmented behaviour
// depend on that.
TraceBehaviour::TraceBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                               const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                               const std::vector<LTS::CompiledEvent>& trace, LTS::CompiledEvent error_event)
    : Behaviour(machine, node_path, trace), error_event_(error_event)
{}
TraceBehaviour::~TraceBehaviour() = default;

MinAcceptanceBehaviour::MinAcceptanceBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                                               const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                                               const std::vector<LTS::CompiledEvent>& trace,
                                               const std::vector<LTS::CompiledEvent>& min_acceptance)
    : Behaviour(machine, node_path, trace), min_acceptance_(min_acceptance)
{}
MinAcceptanceBehaviour::~MinAcceptanceBehaviour() = default;

ExplicitDivergenceBehaviour::ExplicitDivergenceBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                                                         const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                                                         const std::vector<LTS::CompiledEvent>& trace)
    : Behaviour(machine, node_path, trace)
{}
ExplicitDivergenceBehaviour::~ExplicitDivergenceBehaviour() = default;

IrrelevantBehaviour::IrrelevantBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                                         const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                                         const std::vector<LTS::CompiledEvent>& trace)
    : Behaviour(machine, node_path, trace)
{}
IrrelevantBehaviour::~IrrelevantBehaviour() = default;

// The loop index is stored unchecked, so a program that builds one itself is responsible for its
// range.
LoopBehaviour::LoopBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                             const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                             const std::vector<LTS::CompiledEvent>& trace, std::uint32_t loop_index)
    : Behaviour(machine, node_path, trace), loop_index_(loop_index)
{}
LoopBehaviour::~LoopBehaviour() = default;

// Besides its own machine, path and trace, it holds its parts as complete behaviours, each with a
// machine, path and trace of its own.
SegmentedBehaviour::SegmentedBehaviour(const std::shared_ptr<LTS::Machine>& machine,
                                       const std::vector<std::shared_ptr<LTS::Node>>& node_path,
                                       const std::vector<LTS::CompiledEvent>& trace,
                                       const std::shared_ptr<Behaviour>& last,
                                       const std::vector<std::shared_ptr<TraceBehaviour>>& prior_sections)
    : Behaviour(machine, node_path, trace), last_(last), prior_sections_(prior_sections)
{}
SegmentedBehaviour::~SegmentedBehaviour() = default;

namespace {

using Origin = std::shared_ptr<CheckOrigin const>;

std::shared_ptr<Behaviour> shared_behaviour(Corvane::Behaviour const& behaviour, Origin const& origin)
{
    // The unique pointer from the factory becomes a shared one here, because counterexamples and
    // segmented behaviours share ownership of their parts.
    return BehaviourFactory::convert(behaviour, origin);
}

// A refinement counterexample of class Result: the behaviour of SPEC (the
// left-hand process) converted first, then that of IMPL.
template <class Result>
std::unique_ptr<Counterexample> violation(Corvane::Counterexample const& counterexample, Origin const& origin)
{
    // An unchecked cast: it is valid only because converted_counterexample calls this template for
    // the type codes 2 to 5. A new code may be routed here only if its engine class derives from
    // SpecificationViolationCounterexample.
    auto const& engine = static_cast<Corvane::SpecificationViolationCounterexample const&>(counterexample);
    // Separate statements fix the order of the two conversions; written as arguments of one call,
    // they could run in either order.
    std::shared_ptr<Behaviour> specification = shared_behaviour(engine.specification_behaviour(), origin);
    std::shared_ptr<Behaviour> implementation = shared_behaviour(engine.implementation_behaviour(), origin);
    return std::make_unique<Result>(specification, implementation);
}

// The counterpart of violation for checks of a single process, with one behaviour instead of two.
// The cast is unchecked here as well and rests on the caller's choice of codes 9 and 10.
template <class Result>
std::unique_ptr<Counterexample> property(Corvane::Counterexample const& counterexample, Origin const& origin)
{
    auto const& engine = static_cast<Corvane::PropertyCounterexample const&>(counterexample);
    return std::make_unique<Result>(shared_behaviour(engine.behaviour(), origin));
}

std::unique_ptr<Counterexample> converted_counterexample(Corvane::Counterexample const& counterexample,
                                                         Origin const& origin)
{
    // The code alone selects both the interface class and the engine class that the helper casts
    // to. For example, code 3 calls violation, which converts two behaviours and returns a
    // MinAcceptanceCounterexample, while code 10 calls property, which converts one and returns a
    // DeadlockCounterexample.
    switch (counterexample.type()) {
    case 10: return property<DeadlockCounterexample>(counterexample, origin);
    case 9: return property<DivergenceCounterexample>(counterexample, origin);
    case 2: return violation<TraceCounterexample>(counterexample, origin);
    case 3: return violation<MinAcceptanceCounterexample>(counterexample, origin);
    case 4: return violation<DeterminismCounterexample>(counterexample, origin);
    case 5: return violation<RefinementDivergenceCounterexample>(counterexample, origin);
    // Codes without a case, such as 6, stop here. No return statement follows the switch, so panic
    // must not return.
    default: Corvane::panic("Unknown counterexample type.");
    }
}

std::vector<LTS::CompiledEvent> events_of(Corvane::BitSet const& set)
{
    // Lists the members in the set's iteration order; an empty set gives an empty vector.
    return std::vector<LTS::CompiledEvent>(set.begin(), set.end());
}

// What every behaviour takes from the engine's: its machine, its node path and its trace.
struct BehaviourParts {
    std::shared_ptr<LTS::Machine> machine;
    std::vector<std::shared_ptr<LTS::Node>> path;
    // A reference and not a copy, so the parts must not outlive the engine behaviour they were
    // taken from. The Behaviour constructor makes the lasting copy.
    std::vector<LTS::CompiledEvent> const& trace;
};

BehaviourParts parts_of(Corvane::Behaviour const& behaviour, Origin const& origin)
{
    // A null origin is allowed and gives the machine a null session; without the test it would be
    // dereferenced.
    BehaviourParts parts{
        LTS::MachineImplementation::construct(behaviour.machine(), origin == nullptr ? nullptr : origin->session),
        {},
        behaviour.trace()};
    parts.path.reserve(behaviour.node_path().size());
    // Keeps the engine's order, one interface node for each engine node, so positions in the two
    // paths agree.
    for (auto const& node : behaviour.node_path())
        parts.path.push_back(LTS::NodeImplementation::construct(behaviour.machine(), node.get()));
    return parts;
}

// The converted behaviour with its origin and a clone of the engine behaviour.
template <class Converted>
std::unique_ptr<Converted> with_engine_copy(std::unique_ptr<Converted> converted, Corvane::Behaviour const& behaviour,
                                            Origin const& origin)
{
    // Converted stays the caller's static type, which lets prior_section get a TraceBehaviour back
    // without a cast. The reference stays valid because converted still owns the object.
    auto& data = BehaviourAccess::data(*converted);
    data.origin = origin;
    // The clone makes the result independent of the engine behaviour passed in, which belongs to
    // the caller.
    data.engine = behaviour.clone();
    return converted;
}

// A prior section of a segmented behaviour: a trace behaviour whatever its
// error event, also 0 (the run ended without one), since the sections' list
// holds trace behaviours.
std::shared_ptr<TraceBehaviour> prior_section(Corvane::TraceBehaviour const& section, Origin const& origin)
{
    // Goes past converted_behaviour on purpose: that function would turn a section without an
    // error event into an IrrelevantBehaviour, which the list of sections cannot hold.
    BehaviourParts const parts = parts_of(section, origin);
    return with_engine_copy(std::make_unique<TraceBehaviour>(parts.machine, parts.path, parts.trace, section.event()),
                            section, origin);
}

// Builds only the object of the right class; its origin and engine clone are still null on return,
// and BehaviourFactory::convert adds them.
std::unique_ptr<Behaviour> converted_behaviour(Corvane::Behaviour const& behaviour, Origin const& origin)
{
    using Type = Corvane::Behaviour::Type;
    auto const [machine, path, trace] = parts_of(behaviour, origin);
    switch (behaviour.type()) {
    case Type::trace: {
        unsigned int const event = static_cast<Corvane::TraceBehaviour const&>(behaviour).event();
        // Outside the prior sections, a trace that ends without an error event shows no violation
        // of its own, so it gets a class that has no error event to ask for.
        if (event == LTS::INVALID_EVENT)
            return std::make_unique<IrrelevantBehaviour>(machine, path, trace);
        return std::make_unique<TraceBehaviour>(machine, path, trace, event);
    }
    case Type::min_acceptance: {
        auto const& acceptance = static_cast<Corvane::MinAcceptanceBehaviour const&>(behaviour).min_acceptance();
        return std::make_unique<MinAcceptanceBehaviour>(machine, path, trace, events_of(acceptance));
    }
    case Type::divergence: return std::make_unique<ExplicitDivergenceBehaviour>(machine, path, trace);
    case Type::loop: {
        // Passed on unchanged, which is right because the path and the trace keep the engine's
        // positions.
        unsigned int const start = static_cast<Corvane::LoopBehaviour const&>(behaviour).loop_start_index();
        return std::make_unique<LoopBehaviour>(machine, path, trace, start);
    }
    case Type::segmented: {
        auto const& segmented = static_cast<Corvane::SegmentedBehaviour const&>(behaviour);
        std::vector<std::shared_ptr<TraceBehaviour>> sections;
        // With two prior sections and a last behaviour, the loop adds two trace behaviours in the
        // engine's order, and the last behaviour is converted separately below. Each of the three
        // gets the origin and an engine clone of its own.
        for (auto const& section : segmented.prior_sections())
            sections.push_back(prior_section(*section, origin));
        // Recursive, through BehaviourFactory::convert, so the last part can be of any class the
        // switch knows, including another segmented behaviour.
        std::shared_ptr<Behaviour> last = shared_behaviour(segmented.last_behaviour(), origin);
        return std::make_unique<SegmentedBehaviour>(machine, path, trace, last, sections);
    }
    }
    // Placed after the switch and not in a default case, so that compilers can warn when a new
    // enumerator has no case. It must not return, as the function has no value to give here.
    Corvane::panic("Unknown behaviour type.");
}

} // namespace

std::unique_ptr<Counterexample> CounterexampleFactory::construct(Corvane::Counterexample const& counterexample,
                                                                 Origin const& origin)
{
    // The behaviours inside are complete at this point, with their own origins and clones; only
    // the counterexample's own record is left to fill.
    std::unique_ptr<Counterexample> converted = converted_counterexample(counterexample, origin);
    auto& data = CounterexampleAccess::data(*converted);
    data.origin = origin;
    // Cloned because the caller keeps the engine counterexample. The clone is separate from those
    // that the converted behaviours hold.
    data.engine = counterexample.clone();
    return converted;
}

std::unique_ptr<Behaviour> BehaviourFactory::convert(Corvane::Behaviour const& behaviour, Origin const& origin)
{
    // Every converted behaviour except the prior sections passes through here, so the origin and
    // the clone are attached in this one place whatever class was chosen.
    return with_engine_copy(converted_behaviour(behaviour, origin), behaviour, origin);
}

} // namespace Orvel::Assertions
