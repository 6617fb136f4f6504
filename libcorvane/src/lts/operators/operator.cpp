/*
 * Carries a transformation through a fixed sequence: execute computes a machine, delabel may strip
 * its labels, and the result is wrapped together with a node map when one can be made. Every stage
 * can end in null, which stops the later ones. EnumeratedOperator puts an enumeration in front of
 * this when its input is not tabular, and keeps that enumeration's relation so that
 * create_node_map can later lead back to the original nodes. Node maps must therefore be asked for
 * after execute, on the same operator.
 */
#include "lts/operators/operator.h"

#include <atomic>
#include <memory>

#include "lts/enumerated_machine.h"
#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "lts/operators/wrapped_node_map_machine.h"
#include "lts/tabular_enumerated_machine.h"
#include "refinement/refinement_options.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/run_in_parts.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

// Below this many states for each worker a machine's labels are looked over on fewer threads.
constexpr unsigned int states_per_delabelling_thread = 16384;

// A null canceller counts as one that is never cancelled.
bool is_cancelled(Canceller* canceller)
{
    return canceller != nullptr && canceller->cancelled();
}

// Whether the state's labels follow from its transitions: an unstable state has
// no minimal acceptance, a stable one exactly its initials, and no state is
// marked divergent.
bool labels_are_implied(EnumeratedMachineAccessor& accessor, unsigned int state, bool acceptances, bool divergences)
{
    accessor.setup_for_enumerated_node(state);
    if (acceptances) {
        BitSet const& initials = accessor.initials();
        // Restricting the transitions to tau turns has_current_after into a test for instability.
        accessor.setup_for_event(TAU);
        accessor.reset_min_acceptance();
        if (accessor.has_current_after()) {
            if (accessor.has_current_min_acceptance())
                return false;
        } else {
            // With initials {a, b}, a single acceptance {a, b} is implied, but {a} is not: it says
            // that b may be refused, which the transitions alone do not show.
            if (!accessor.has_current_min_acceptance() || !(accessor.current_min_acceptance() == initials))
                return false;
            // A second acceptance is information too, even when the first equals the initials.
            accessor.advance_min_acceptance();
            if (accessor.has_current_min_acceptance())
                return false;
        }
    }
    // The mark is read only when divergences were asked for, because the accessor is otherwise
    // made without that property.
    return !divergences || !accessor.is_explicitly_divergent();
}

} // namespace

Operator::Factory::~Factory() = default;

Operator::Operator(SemanticModel const& model, boost::intrusive_ptr<Machine> const& machine, Node const& root)
    : model_(model), machine_(machine), root_(root.clone())
{}

Operator::~Operator() = default;

// The parent task and the machine name go into the task here, so both must be set before this
// call. A result that execute did return is still dropped if the canceller is cancelled by then.
boost::intrusive_ptr<Machine> Operator::apply(bool node_map, bool wrap, Canceller* canceller)
{
    task_ = new Task(operator_verb() + " " + machine_name_, parent_task_, task_has_progress());
    boost::intrusive_ptr<Machine> result;
    {
        // This scope covers execute alone; delabelling and wrapping come after it.
        AutoFinishingTask finishing(task_);
        result = execute(node_map, canceller);
    }
    if (is_cancelled(canceller) || result == nullptr)
        return nullptr;
    if (should_attempt_delabel())
        result = delabel(result, canceller);
    if (is_cancelled(canceller) || result == nullptr)
        return nullptr;
    if (!wrap || !should_create_altered_machine())
        return result;
    std::unique_ptr<InterMachineNodeRelation> relation;
    // The map is made for the delabelled machine, since that is the one being wrapped.
    if (node_map)
        relation = create_node_map(result);
    if (relation != nullptr) {
        // The plain pointer is taken before the constructor takes over the relation; it is good
        // only as long as the wrapped result lives.
        computed_node_relation_ = relation.get();
        return new WrappedNodeMapMachine(result, machine_, *root_, visited_states_, visited_transitions_, relation,
                                         paths_are_one_one(), alteration_type());
    }
    // Also reached when a node map was wanted but the operator returned none.
    return new WrappedAntiRefinementMachine(result, machine_, *root_, visited_states_, visited_transitions_,
                                            alteration_type());
}

// Returning null makes apply fall back to the wrapper without a node map.
std::unique_ptr<InterMachineNodeRelation> Operator::create_node_map(boost::intrusive_ptr<Machine> const&)
{
    return nullptr;
}

AlteredMachine::AlterationType Operator::alteration_type() const
{
    // An operator must either override this or switch wrapping off through
    // should_create_altered_machine, as apply asks for the type whenever it wraps.
    CORVANE_UNREACHABLE();
}

EnumeratedOperator::~EnumeratedOperator() = default;

boost::intrusive_ptr<Machine> EnumeratedOperator::execute(bool node_map, Canceller* canceller)
{
    if (TabularEnumeratedMachine* tabular = input_machine()->view_as_tabular_enumerated_machine()) {
        set_visited(tabular->state_count(), static_cast<unsigned int>(tabular->transition_count()));
        return execute_on_enumerated(tabular, node_map, canceller);
    }
    Enumerate enumerate(model(), input_machine(), root());
    enumerate.set_parent_task(task());
    enumerate.set_machine_name(machine_name());
    // Wrapping is off so that the bare enumerated machine comes back, which can be viewed as
    // tabular below.
    boost::intrusive_ptr<Machine> enumerated = enumerate.apply(node_map, false, canceller);
    if (is_cancelled(canceller) || enumerated == nullptr)
        return nullptr;
    set_visited(enumerate.visited_states(), enumerate.visited_transitions());
    // The relation has to be fetched now, as the enumerating operator is local and ends with this
    // call.
    if (node_map)
        enumeration_relation_ = enumerate.create_node_map(enumerated);
    // The callee gets a plain pointer, kept alive by the local reference for the duration of the
    // call.
    return execute_on_enumerated(enumerated->view_as_tabular_enumerated_machine(), node_map, canceller);
}

std::unique_ptr<InterMachineNodeRelation> EnumeratedOperator::create_node_map(
    boost::intrusive_ptr<Machine> const& result)
{
    std::unique_ptr<InterMachineNodeRelation> relation = create_enumerated_node_map(result);
    if (input_machine()->view_as_tabular_enumerated_machine() != nullptr)
        return relation;
    // Both halves are needed: without either one the result's states cannot be traced to input
    // nodes.
    if (relation == nullptr || enumeration_relation_ == nullptr)
        return nullptr;
    // If result state 3 stands for enumerated state 7, and 7 stands for input node n, the composed
    // relation leads from 3 to n.
    return relation->compose(*enumeration_relation_);
}

std::unique_ptr<InterMachineNodeRelation> EnumeratedOperator::create_enumerated_node_map(
    boost::intrusive_ptr<Machine> const&)
{
    return nullptr;
}

boost::intrusive_ptr<Machine> delabel(boost::intrusive_ptr<Machine> const& machine, Canceller* canceller)
{
    bool const acceptances = !machine->initials_are_min_acceptances();
    bool const divergences = machine->has_divergence_markings();
    TabularEnumeratedMachine* tabular = machine->view_as_tabular_enumerated_machine();
    // A machine that is not tabular, or has no labels of either kind, is handed back as it is.
    if (tabular == nullptr || (!acceptances && !divergences))
        return machine;
    // Transitions are needed in every case, since they are what the labels are compared with.
    Machine::Properties properties = Machine::transitions_property;
    if (acceptances)
        properties |= Machine::min_acceptances_property;
    if (divergences)
        properties |= Machine::divergences_property;
    // The states are looked over in ranges side by side, each with an accessor
    // of its own; every range stops at the first state whose labels say more
    // than its transitions, in any range, or on cancellation.
    unsigned int const states = tabular->state_count();
    unsigned int const parts = parts_for_count(states, states_per_delabelling_thread, worker_count_option.value());
    // The flags carry no other data between threads, so relaxed access is enough; the outcome is
    // read after the parts have run.
    std::atomic<bool> implied{true};
    std::atomic<bool> stopped{false};
    run_in_parts(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(states, part, parts);
        std::unique_ptr<EnumeratedMachineAccessor> accessor = tabular->new_enumerated_accessor(properties);
        for (auto state = static_cast<unsigned int>(first); state < last; ++state) {
            if (!implied.load(std::memory_order_relaxed) || stopped.load(std::memory_order_relaxed))
                return;
            if (!labels_are_implied(*accessor, state, acceptances, divergences)) {
                implied.store(false, std::memory_order_relaxed);
                return;
            }
            if (is_cancelled(canceller)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    // One state with a telling label settles the answer, so it takes precedence over a
    // cancellation seen by another part. Null is left for the undecided case. With no states at
    // all nothing contradicts the labels, and they are dropped.
    if (!implied.load(std::memory_order_relaxed))
        return machine;
    if (stopped.load(std::memory_order_relaxed))
        return nullptr;
    return tabular->clone_without_labels();
}

} // namespace Corvane
