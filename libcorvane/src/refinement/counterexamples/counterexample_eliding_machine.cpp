/*
 * Wraps a machine so that dividing one of its behaviours yields a single behaviour from deeper
 * down, skipping the levels between. Nodes, transitions, alphabet and divergence marks come
 * unchanged from the inner machine; only division differs. Each divide_behaviour overload lets the
 * inner machine divide first, then process_behaviours follows component_path_ through the results,
 * one child index for each level.
 */
#include "refinement/counterexamples/counterexample_eliding_machine.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include "lts/machine_accessor.h"
#include "refinement/counterexamples/behaviour.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"

BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::CounterexampleElidingMachine)

namespace Corvane {

namespace {

bool fired(Canceller* canceller)
{
    return canceller != nullptr && canceller->cancelled();
}

} // namespace

CounterexampleElidingMachine::CounterexampleElidingMachine(MachinePtr const& machine,
                                                           std::vector<unsigned int> const& component_path)
    : machine_(machine), component_path_(component_path)
{
    // The path needs at least one entry because process_behaviours reads its front without a test.
    CORVANE_ASSERT(machine_ != nullptr && !component_path_.empty());
}

// Boost creates an object through the default constructor before loading it. Until the machine is
// set, the forwarding methods have nothing to call.
CounterexampleElidingMachine::CounterexampleElidingMachine() = default;

CounterexampleElidingMachine::~CounterexampleElidingMachine() = default;

// The wrapper has no node type of its own, so packing and unpacking must follow the inner
// machine's layout.
std::vector<std::vector<unsigned int>> CounterexampleElidingMachine::node_packed_array_fields() const
{
    return machine_->node_packed_array_fields();
}

std::unique_ptr<Node> CounterexampleElidingMachine::node_for_unpacking() const
{
    return machine_->node_for_unpacking();
}

std::unique_ptr<Node> CounterexampleElidingMachine::root_node() const
{
    return machine_->root_node();
}

bool CounterexampleElidingMachine::initials_are_min_acceptances() const
{
    return machine_->initials_are_min_acceptances();
}

bool CounterexampleElidingMachine::has_divergence_markings() const
{
    return machine_->has_divergence_markings();
}

bool CounterexampleElidingMachine::is_explicitly_divergent(Node const& node) const
{
    return machine_->is_explicitly_divergent(node);
}

BitSet CounterexampleElidingMachine::alphabet(bool include_tau) const
{
    return machine_->alphabet(include_tau);
}

std::unique_ptr<Behaviours> CounterexampleElidingMachine::process_behaviours(std::unique_ptr<Behaviours> children,
                                                                             Task* task, Canceller* canceller) const
{
    // Asked before the null test, since a cancelled division may have returned null and must not
    // end in the panic below.
    if (fired(canceller))
        return nullptr;
    if (children == nullptr || children->empty())
        panic("CounterexampleElidingMachine: Could not divide root behaviour.");
    // With the path 1, 0 this takes child 1 of the inner machine's division, and the loop then
    // takes child 0 of that behaviour. An index beyond the children makes at() throw.
    std::unique_ptr<Behaviour> current = std::move(children->at(component_path_.front()));
    for (std::size_t i = 1; i < component_path_.size(); ++i) {
        std::unique_ptr<Behaviours> divided = current->divide(task, canceller);
        if (fired(canceller))
            return nullptr;
        if (divided == nullptr || divided->empty())
            panic("CounterexampleElidingMachine: Could not divide behaviour.");
        // Replacing current destroys the behaviour just divided, and its other children go with
        // the list, so only the end of the path is kept.
        current = std::move(divided->at(component_path_[i]));
    }
    auto result = std::make_unique<Behaviours>();
    result->push_back(std::move(current));
    return result;
}

// The same walk after the inner machine's overload for each kind.
#define CORVANE_ELIDE_DIVISION(Class)                                                                              \
    std::unique_ptr<Behaviours> CounterexampleElidingMachine::divide_behaviour(Class const& behaviour, Task* task, \
                                                                               Canceller* canceller) const         \
    {                                                                                                              \
        return process_behaviours(machine_->divide_behaviour(behaviour, task, canceller), task, canceller);        \
    }

// Every kind needs its own overload, because the static type of the argument selects the inner
// machine's overload.
CORVANE_ELIDE_DIVISION(Behaviour)
CORVANE_ELIDE_DIVISION(TraceBehaviour)
CORVANE_ELIDE_DIVISION(MinAcceptanceBehaviour)
CORVANE_ELIDE_DIVISION(LoopBehaviour)
CORVANE_ELIDE_DIVISION(DivergenceBehaviour)
CORVANE_ELIDE_DIVISION(SegmentedBehaviour)

#undef CORVANE_ELIDE_DIVISION

unsigned int CounterexampleElidingMachine::division_type(Behaviour const&) const
{
    return 1;
}

unsigned int CounterexampleElidingMachine::division_alignment(Behaviour const&) const
{
    return 0;
}

// The only component is the inner machine, which shares its nodes with the wrapper, so the node is
// copied as it is.
std::unique_ptr<std::vector<std::unique_ptr<Node>>> CounterexampleElidingMachine::divide_node(Node const& node) const
{
    auto nodes = std::make_unique<std::vector<std::unique_ptr<Node>>>();
    nodes->push_back(node.clone());
    return nodes;
}

std::vector<MachinePtr> CounterexampleElidingMachine::component_machines() const
{
    return {machine_};
}

std::unique_ptr<MachineAccessor> CounterexampleElidingMachine::new_accessor(Properties properties) const
{
    return machine_->new_accessor(properties);
}

// The views hand out the inner machine itself; a behaviour divided through one of them is not
// elided.
EnumeratedMachine* CounterexampleElidingMachine::view_as_enumerated_machine()
{
    return machine_->view_as_enumerated_machine();
}

TabularEnumeratedMachine* CounterexampleElidingMachine::view_as_tabular_enumerated_machine()
{
    return machine_->view_as_tabular_enumerated_machine();
}

HighLevelMachine* CounterexampleElidingMachine::view_as_high_level_machine()
{
    return machine_->view_as_high_level_machine();
}

} // namespace Corvane
