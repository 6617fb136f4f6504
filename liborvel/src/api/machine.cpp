// Machines, nodes and transitions over the engine's machines.

#include "api/machine.h"

#include <utility>

#include "api/precondition.h"
#include "api/progress.h"
#include "lts/machine_accessor.h"

namespace Orvel::LTS {

namespace {

// Copies the members in the set's own iteration order; an empty set gives an empty vector.
std::vector<CompiledEvent> events_of(Corvane::BitSet const& set)
{
    return std::vector<CompiledEvent>(set.begin(), set.end());
}

} // namespace

Node::~Node() = default;
Machine::~Machine() = default;

// The other two overloads end here, so this one null test covers them as well.
std::shared_ptr<Node> NodeImplementation::construct(boost::intrusive_ptr<Corvane::Machine> const& machine,
                                                    std::unique_ptr<Corvane::Node> node)
{
    if (node == nullptr)
        return nullptr;
    return std::make_shared<NodeImplementation>(machine, std::move(node));
}

// The clone is needed because the wrapper owns its node, while the caller's pointer is only
// borrowed. The clone arrives as an owning pointer, which selects the adopting overload above.
std::shared_ptr<Node> NodeImplementation::construct(boost::intrusive_ptr<Corvane::Machine> const& machine,
                                                    Corvane::Node const* node)
{
    return construct(machine, node == nullptr ? nullptr : node->clone());
}

// A null entry becomes an empty pointer in the same place, so the result keeps the length and
// order of the input: a node, a null and a node give three entries with the middle one empty.
std::vector<std::shared_ptr<Node>> NodeImplementation::construct(boost::intrusive_ptr<Corvane::Machine> const& machine,
                                                                 std::vector<std::unique_ptr<Corvane::Node>> nodes)
{
    std::vector<std::shared_ptr<Node>> wrapped;
    wrapped.reserve(nodes.size());
    for (std::unique_ptr<Corvane::Node>& node : nodes)
        wrapped.push_back(construct(machine, std::move(node)));
    return wrapped;
}

// node_ is declared after machine_, so it is destroyed first and the machine is still held while
// its node goes away.
NodeImplementation::NodeImplementation(boost::intrusive_ptr<Corvane::Machine> machine,
                                       std::unique_ptr<Corvane::Node> node)
    : machine_(std::move(machine)), node_(std::move(node))
{}

NodeImplementation::~NodeImplementation() = default;

bool NodeImplementation::operator==(const Node& other) const
{
    // The engine compares nodes of one machine only: it takes the other node to be of its own class.
    auto const* node = dynamic_cast<NodeImplementation const*>(&other);
    // The order of the tests matters: the engine comparison runs only once both nodes are known to
    // belong to the same engine machine. Two wrappers holding separate clones of one state can
    // therefore still be equal.
    return node != nullptr && node->machine_ == machine_ && *node->node_ == *node_;
}

bool NodeImplementation::operator!=(const Node& other) const
{
    return !(*this == other);
}

std::uint64_t NodeImplementation::hash_code() const
{
    // The machine takes no part in the hash, so nodes of different machines may share a hash code
    // although operator== tells them apart.
    return node_->hash_code();
}

std::shared_ptr<Machine> MachineImplementation::construct(boost::intrusive_ptr<Corvane::Machine> const& machine,
                                                          std::shared_ptr<CompilerSession> session)
{
    if (machine == nullptr)
        return nullptr;
    return std::make_shared<MachineImplementation>(machine, std::move(session));
}

// The cast is made on the address, so a foreign class gives null and a PreconditionError instead
// of std::bad_cast.
MachineImplementation const& MachineImplementation::from(const Machine& machine, char const* function)
{
    auto const* implementation = dynamic_cast<MachineImplementation const*>(&machine);
    if (implementation == nullptr)
        precondition_violated(function, "the machine was not made by liborvel");
    return *implementation;
}

// session_ is declared before machine_, so on destruction the machine reference is dropped first
// and the session share last.
MachineImplementation::MachineImplementation(boost::intrusive_ptr<Corvane::Machine> machine,
                                             std::shared_ptr<CompilerSession> session)
    : session_(std::move(session)), machine_(std::move(machine))
{}

MachineImplementation::~MachineImplementation() = default;

// Engine machines are compared by address, not the interface objects around them. A node obtained
// through one wrapper is therefore accepted by another wrapper of the same engine machine.
Corvane::Node const& MachineImplementation::engine_node(const Node& node, char const* function) const
{
    auto const* implementation = dynamic_cast<NodeImplementation const*>(&node);
    if (implementation == nullptr || &implementation->engine_machine() != machine_.get())
        precondition_violated(function, foreign_node_message);
    return implementation->engine_node();
}

std::shared_ptr<Node> MachineImplementation::root_node() const
{
    // This check precedes any engine call, here and in each operation below, because library_exit
    // stops the run-time underneath.
    require_library_running(FunctionText::machine_root_node);
    return NodeImplementation::construct(machine_, machine_->root_node());
}

std::vector<CompiledEvent> MachineImplementation::initials(const Node& node) const
{
    require_library_running(FunctionText::machine_initials);
    return events_of(machine_->initials(engine_node(node, FunctionText::machine_initials)));
}

std::vector<std::shared_ptr<Node>> MachineImplementation::afters(const Node& node, CompiledEvent event) const
{
    require_library_running(FunctionText::machine_afters);
    Corvane::Node const& engine = engine_node(node, FunctionText::machine_afters);
    // The engine reads INVALID_EVENT as "every event".
    if (event == INVALID_EVENT)
        precondition_violated(FunctionText::machine_afters, "afters() may not be called with INVALID_EVENT");
    // One event may lead to several nodes, hence a list; the wrappers adopt the engine's nodes
    // without cloning them.
    return NodeImplementation::construct(machine_, machine_->afters(engine, event));
}

std::vector<std::vector<CompiledEvent>> MachineImplementation::minimal_acceptances(const Node& node) const
{
    require_library_running(FunctionText::machine_minimal_acceptances);
    std::vector<std::vector<CompiledEvent>> acceptances;
    // Each set is copied out, so the answer does not depend on how long the engine keeps its sets.
    for (auto const& set : machine_->minimal_acceptances(engine_node(node, FunctionText::machine_minimal_acceptances)))
        acceptances.push_back(events_of(*set));
    return acceptances;
}

std::vector<Transition> MachineImplementation::transitions(const Node& node) const
{
    require_library_running(FunctionText::machine_transitions);
    Corvane::Node const& engine = engine_node(node, FunctionText::machine_transitions);
    // An accessor of its own per call, so that threads may explore one machine at once.
    std::unique_ptr<Corvane::MachineAccessor> accessor = machine_->new_accessor(Corvane::Machine::transitions_property);
    // The accessor must be placed on the node before the loop asks it for a first transition.
    accessor->setup_for_node(engine);
    std::vector<Transition> transitions;
    // The accessor only lends its current node, so passing the address picks the overload that
    // clones. Without the clone, a stored transition would depend on an accessor that advances and
    // then dies with this call.
    for (; accessor->has_current_after(); accessor->advance_after())
        transitions.emplace_back(accessor->current_after_event(),
                                 NodeImplementation::construct(machine_, &accessor->current_after()));
    return transitions;
}

bool MachineImplementation::is_divergent(const Node& node, Canceller* canceller) const
{
    require_library_running(FunctionText::machine_is_divergent);
    Corvane::Node const& engine = engine_node(node, FunctionText::machine_is_divergent);
    // The node was resolved above, so a foreign node is refused before the cancellable work
    // begins. The lambda receives the engine's form of the caller's canceller, and its result is
    // passed back as the answer.
    return cancellable(canceller, [&](Corvane::Canceller* engine_canceller) {
        return machine_->is_divergent(engine, engine_canceller);
    });
}

std::vector<CompiledEvent> MachineImplementation::alphabet(bool include_tau) const
{
    require_library_running(FunctionText::machine_alphabet);
    return events_of(machine_->alphabet(include_tau));
}

bool MachineImplementation::is_explicitly_divergent(const Node& node) const
{
    require_library_running(FunctionText::machine_is_explicitly_divergent);
    return machine_->is_explicitly_divergent(engine_node(node, FunctionText::machine_is_explicitly_divergent));
}

bool MachineImplementation::has_divergence_labellings() const
{
    require_library_running(FunctionText::machine_has_divergence_labellings);
    return machine_->has_divergence_markings();
}

bool MachineImplementation::has_minimal_acceptance_labellings() const
{
    require_library_running(FunctionText::machine_has_minimal_acceptance_labellings);
    // The engine answers the opposite question, so its result is negated: when a node's initials
    // already serve as its minimal acceptances, there are no separate labellings and this returns
    // false.
    return !machine_->initials_are_min_acceptances();
}

} // namespace Orvel::LTS
