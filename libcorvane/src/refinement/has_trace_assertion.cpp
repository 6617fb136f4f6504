/*
 * Decides whether a process can perform a given trace by turning the question into a refinement
 * check. The constructor builds both sides: a SPEC machine that follows the trace, and the process
 * composed with a machine that performs just that trace. The inherited check then compares them,
 * and its answer is inverted in the traces model and kept in the others. Counterexamples are cut
 * back from the composition to the process before they are reported.
 */
#include "refinement/has_trace_assertion.h"

#include "lts/enumerated_machine_divergences.h"
#include "lts/events.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/semantic_model.h"
#include "refinement/constructed_machines.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "runtime/fatal_error.h"

namespace Corvane {

namespace {

bool traces_model(SemanticModel const& model)
{
    return model.kind() == SemanticModel::traces;
}

// The one-state machine that stands in for both sides of a check that needs none.
MachinePtr nothing()
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    machine->create_node();
    machine->finalise();
    return machine;
}

// The trace machine T beside the process, in step on every event of the process.
MachinePtr composition(MachinePtr const& machine, std::vector<unsigned int> const& trace)
{
    // A straight line with one state more than the trace has events: the trace a, b gives three
    // states and two transitions. The last state has no transitions, so the composition stops
    // there.
    boost::intrusive_ptr<MutableEnumeratedMachine> follower(new MutableEnumeratedMachine());
    unsigned int state = follower->create_node();
    for (unsigned int event : trace) {
        unsigned int const next = follower->create_node();
        follower->add_transition(state, event, next);
        state = next;
    }
    follower->finalise();

    HighLevelMachine::UnCompiledFormat format;
    // Component 0 is the process and component 1 the follower, matching the order of the machine
    // list passed below. modify_counterexample relies on the process coming first.
    format.components = {0, 1};
    format.rules.push_back(rule(TAU, {{0, TAU}}));
    format.rules.push_back(rule(TAU, {{1, TAU}}));
    // Visible events need both components, so the process can go no further than the trace allows.
    // A trace event outside the process's alphabet gets no rule, so the composition cannot perform
    // it.
    for (unsigned int event : machine->alphabet(false))
        format.rules.push_back(rule(event, {{0, event}, {1, event}}));
    return compiled_high_level_machine({enumerated_or_lazy(machine), follower}, {format}, nullptr);
}

// The SPEC side: the trace (without its last event in the traces model), each
// state accepting its next event; in failures-divergences anything is allowed
// after the whole trace.
MachinePtr trace_specification(SemanticModel const& model, std::vector<unsigned int> const& trace)
{
    // Leaving out the last event makes the complete trace a violation. For the trace a, b the SPEC
    // allows only a, so a process that can perform a then b breaks the refinement and the check
    // passes. The subtraction would wrap round for an empty trace, which the constructor keeps
    // away from here in the traces model.
    std::size_t const length = traces_model(model) ? trace.size() - 1 : trace.size();
    if ((model.properties() & Machine::divergences_property) == 0) {
        boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
        unsigned int state = machine->create_node();
        for (std::size_t i = 0; i < length; ++i) {
            unsigned int const next = machine->create_node();
            machine->add_transition(state, trace[i], next);
            state = next;
        }
        machine->finalise();
        return machine;
    }
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> machine(new EnumeratedMachineWithDivergences());
    unsigned int state = machine->create_node();
    for (std::size_t i = 0; i < length; ++i) {
        boost::shared_ptr<BitSet> accepted(new BitSet());
        accepted->insert(trace[i]);
        // The only minimal acceptance is the next event, so a process that can stably refuse it
        // fails the refinement.
        machine->add_min_acceptances(state, std::vector<boost::shared_ptr<BitSet>>{accepted});
        unsigned int const next = machine->create_node();
        machine->add_transition(state, trace[i], next);
        state = next;
    }
    machine->add_min_acceptances(state, std::vector<boost::shared_ptr<BitSet>>{});
    // Divergence in the SPEC permits every later behaviour, so what the process does once the
    // trace is complete cannot fail the check. With an empty trace this is the first state.
    machine->mark_as_divergent(state);
    machine->finalise();
    return machine;
}

} // namespace

// The condition is written out for each argument because the base class is constructed before
// trivially_passes_ is set. An empty trace in a failures model is not trivial and goes through the
// full check.
HasTraceAssertion::HasTraceAssertion(SemanticModel const& model, MachinePtr const& machine,
                                     std::vector<unsigned int> const& trace)
    : ModifyingRefinementAssertion(
          model, traces_model(model) && trace.empty() ? nothing() : trace_specification(model, trace),
          traces_model(model) && trace.empty() ? nothing() : composition(machine, trace), nullptr, nullptr),
      trivially_passes_(traces_model(model) && trace.empty())
{}

HasTraceAssertion::~HasTraceAssertion() = default;

bool HasTraceAssertion::execute_check(Task* task, Canceller* canceller)
{
    // Must come before the inherited check: both sides are placeholder machines here, and the
    // inversion below would give a meaningless answer.
    if (trivially_passes_)
        return true;
    bool const refines = ModifyingRefinementAssertion::execute_check(task, canceller);
    // In the traces model a failed refinement means the whole trace was performed, which is the
    // success being looked for.
    return traces_model(model()) ? !refines : refines;
}

bool HasTraceAssertion::execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller)
{
    if (trivially_passes_)
        return true;
    bool const refines = ModifyingRefinementAssertion::execute_check_using_cluster(master, task, canceller);
    return traces_model(model()) ? !refines : refines;
}

std::unique_ptr<Counterexample> HasTraceAssertion::modify_counterexample(RefinementCounterexample const& counterexample,
                                                                         Task* task, Canceller* canceller) const
{
    // Splits the behaviour of the composition into those of its components; the front one belongs
    // to the process. Without a division there is nothing to report about the process, so the
    // result is null.
    std::unique_ptr<Behaviours> division = counterexample.implementation_behaviour().divide(task, canceller);
    if (division == nullptr || division->empty())
        return nullptr;
    switch (counterexample.type()) {
    // No counterexample is reported for this type, while types 3 and 5 become a failure and a
    // divergence of the process.
    case 2: return nullptr;
    case 3:
        return std::make_unique<FailureCounterexample>(counterexample.specification_behaviour().clone(),
                                                       division->front()->clone());
    case 5:
        return std::make_unique<RefinementDivergenceCounterexample>(counterexample.specification_behaviour().clone(),
                                                                    division->front()->clone());
    default: panic("HasTraceAssertion: Unknown counterexample type");
    }
}

} // namespace Corvane
