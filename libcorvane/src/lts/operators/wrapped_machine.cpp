/*
 * Lets an operator's result stand as a machine of its own by passing the questions on to it. Nodes
 * given to these methods must therefore be the new machine's, never the original's. The original
 * shows up only as the component machine. The forwards use new_machine_ without a null check, so
 * an object made for loading must be filled before it is asked anything.
 */
#include "lts/operators/wrapped_machine.h"

#include "lts/machine_accessor.h"

namespace Corvane {

// The two counts are stored as given and not checked against the original.
WrappedMachine::WrappedMachine(boost::intrusive_ptr<Machine> const& new_machine,
                               boost::intrusive_ptr<Machine> const& original, Node const& original_start,
                               unsigned int old_states, unsigned int old_transitions, AlterationType alteration)
    : AlteredMachine(original, original_start, alteration), new_machine_(new_machine),
      old_machine_state_count_(old_states), old_machine_transition_count_(old_transitions)
{}

// Leaves new_machine_ null until serialize reads it; loading throws if the archive held a null
// pointer.
WrappedMachine::WrappedMachine() = default;

WrappedMachine::~WrappedMachine() = default;

std::vector<std::vector<unsigned int>> WrappedMachine::node_packed_array_fields() const
{
    return new_machine_->node_packed_array_fields();
}

// The blank node and the field layout above come from the same machine, so they belong together.
std::unique_ptr<Node> WrappedMachine::node_for_unpacking() const
{
    return new_machine_->node_for_unpacking();
}

std::unique_ptr<Node> WrappedMachine::root_node() const
{
    return new_machine_->root_node();
}

BitSet WrappedMachine::initials(Node const& node) const
{
    return new_machine_->initials(node);
}

std::vector<std::unique_ptr<Node>> WrappedMachine::afters(Node const& node, unsigned int event) const
{
    return new_machine_->afters(node, event);
}

std::vector<boost::shared_ptr<BitSet>> WrappedMachine::minimal_acceptances(Node const& node) const
{
    return new_machine_->minimal_acceptances(node);
}

bool WrappedMachine::initials_are_min_acceptances() const
{
    return new_machine_->initials_are_min_acceptances();
}

bool WrappedMachine::has_divergence_markings() const
{
    return new_machine_->has_divergence_markings();
}

bool WrappedMachine::is_explicitly_divergent(Node const& node) const
{
    return new_machine_->is_explicitly_divergent(node);
}

BitSet WrappedMachine::alphabet(bool include_tau) const
{
    return new_machine_->alphabet(include_tau);
}

std::vector<boost::intrusive_ptr<Machine>> WrappedMachine::component_machines() const
{
    return {original_machine()};
}

// The accessor is the new machine's own, so stepping with it bypasses this wrapper.
std::unique_ptr<MachineAccessor> WrappedMachine::new_accessor(Properties properties) const
{
    return new_machine_->new_accessor(properties);
}

// The view shows the new machine alone; the link to the original is not reachable through it.
EnumeratedMachine* WrappedMachine::view_as_enumerated_machine()
{
    return new_machine_->view_as_enumerated_machine();
}

TabularEnumeratedMachine* WrappedMachine::view_as_tabular_enumerated_machine()
{
    return new_machine_->view_as_tabular_enumerated_machine();
}

HighLevelMachine* WrappedMachine::view_as_high_level_machine()
{
    return new_machine_->view_as_high_level_machine();
}

} // namespace Corvane
