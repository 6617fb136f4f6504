#include "lts/operators/chase_machine.h"

#include <unordered_set>

#include "lts/events.h"
#include "refinement/counterexamples/behaviour.h"
#include "runtime/fatal_error.h"

namespace Corvane {

namespace {

// The nodes one chase has passed, kept as clones.
class PassedNodes {
public:
    // False when an equal node was passed before.
    bool insert(Node const& node)
    {
        if (set_.count(&node) != 0)
            return false;
        nodes_.push_back(node.clone());
        set_.insert(nodes_.back().get());
        return true;
    }
    bool contains(Node const& node) const { return set_.count(&node) != 0; }

private:
    struct Hash {
        std::size_t operator()(Node const* node) const { return node->hash_code(); }
    };
    struct Equal {
        bool operator()(Node const* a, Node const* b) const { return *a == *b; }
    };
    std::vector<std::unique_ptr<Node>> nodes_;
    std::unordered_set<Node const*, Hash, Equal> set_;
};

std::unique_ptr<Behaviours> one_behaviour(std::unique_ptr<Behaviour> behaviour)
{
    auto behaviours = std::make_unique<Behaviours>();
    behaviours->push_back(std::move(behaviour));
    return behaviours;
}

} // namespace

ChaseMachine::ChaseMachine(boost::intrusive_ptr<Machine> const& inner, Node const& start)
    : AlteredMachine(inner, start, AlterationType::Chase), inner_(inner.get()),
      chased_root_(inner->node_for_unpacking()), marked_(may_stop_on_a_cycle(*inner))
{
    std::unique_ptr<MachineAccessor> accessor = inner->new_accessor(transitions_property);
    chase(start, *accessor, *chased_root_);
}

ChaseMachine::ChaseMachine() = default;

ChaseMachine::~ChaseMachine() = default;

std::vector<std::vector<unsigned int>> ChaseMachine::node_packed_array_fields() const
{
    return inner_->node_packed_array_fields();
}

std::unique_ptr<Node> ChaseMachine::node_for_unpacking() const
{
    return inner_->node_for_unpacking();
}

bool ChaseMachine::initials_are_min_acceptances() const
{
    return inner_->initials_are_min_acceptances();
}

bool ChaseMachine::may_stop_on_a_cycle(Machine const& inner)
{
    return inner.has_divergence_markings() || inner.alphabet(true).member(TAU);
}

bool ChaseMachine::has_divergence_markings() const
{
    return marked_;
}

bool ChaseMachine::is_explicitly_divergent(Node const& node) const
{
    if (inner_->is_explicitly_divergent(node))
        return true;
    std::unique_ptr<MachineAccessor> accessor = inner_->new_accessor(transitions_property);
    accessor->setup_for_node(node);
    return first_step_is_internal(*accessor);
}

BitSet ChaseMachine::alphabet(bool include_tau) const
{
    BitSet events = inner_->alphabet(include_tau);
    events.remove(TAU);
    return events;
}

bool ChaseMachine::first_step_is_internal(MachineAccessor& accessor)
{
    return accessor.has_current_after() && accessor.current_after_event() == TAU;
}

void ChaseMachine::chase(Node const& node, MachineAccessor& accessor, Node& chased) const
{
    chased = node;
    accessor.setup_for_node(chased);
    PassedNodes passed;
    while (first_step_is_internal(accessor)) {
        passed.insert(chased);
        Node const& next = accessor.current_after();
        bool const cycle = passed.contains(next);
        chased = next;
        if (cycle)
            return;
        accessor.setup_for_node(chased);
    }
}

std::vector<std::unique_ptr<Node>> ChaseMachine::unchase_node(MachineAccessor& accessor, Node const& node) const
{
    std::vector<std::unique_ptr<Node>> path;
    path.push_back(node.clone());
    accessor.setup_for_node(*path.back());
    PassedNodes passed;
    while (first_step_is_internal(accessor)) {
        passed.insert(*path.back());
        path.push_back(accessor.current_after().clone());
        if (passed.contains(*path.back()))
            break;
        accessor.setup_for_node(*path.back());
    }
    return path;
}

void ChaseMachine::unchase(std::vector<std::unique_ptr<Node>> const& nodes, std::vector<unsigned int> const& events,
                           std::vector<std::unique_ptr<Node>>& out_nodes, std::vector<unsigned int>& out_events) const
{
    CORVANE_ASSERT(nodes.empty() || events.size() + 1 >= nodes.size());
    std::unique_ptr<MachineAccessor> stepping = inner_->new_accessor(transitions_property);
    std::unique_ptr<MachineAccessor> chasing = inner_->new_accessor(transitions_property);
    std::unique_ptr<Node> scratch = inner_->node_for_unpacking();
    Node const* previous = nullptr;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::vector<std::unique_ptr<Node>> piece;
        if (nodes[i] == nullptr) {
            out_nodes.push_back(nullptr);
        } else if (previous == nullptr) {
            piece = unchase_node(*stepping, original_start_node());
        } else {
            stepping->setup_for_node(*previous);
            stepping->setup_for_event(events[i - 1]);
            for (; stepping->has_current_after(); stepping->advance_after()) {
                chase(stepping->current_after(), *chasing, *scratch);
                if (*scratch == *nodes[i]) {
                    piece = unchase_node(*chasing, stepping->current_after());
                    break;
                }
            }
            if (piece.empty())
                panic("Could not unwind chase");
        }
        if (i > 0)
            out_events.push_back(events[i - 1]);
        if (!piece.empty()) {
            out_events.insert(out_events.end(), piece.size() - 1, TAU);
            for (auto& node : piece)
                out_nodes.push_back(std::move(node));
            previous = out_nodes.back().get();
        }
    }
}

std::unique_ptr<Behaviours> ChaseMachine::divide_behaviour(TraceBehaviour const& behaviour, Task*, Canceller*) const
{
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    unchase(behaviour.node_path(), behaviour.trace(), nodes, events);
    return one_behaviour(std::make_unique<TraceBehaviour>(original_machine(), nodes, events, behaviour.event()));
}

std::unique_ptr<Behaviours> ChaseMachine::divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task*,
                                                           Canceller*) const
{
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    unchase(behaviour.node_path(), behaviour.trace(), nodes, events);
    return one_behaviour(
        std::make_unique<MinAcceptanceBehaviour>(original_machine(), nodes, events, behaviour.min_acceptance()));
}

std::unique_ptr<Behaviours> ChaseMachine::divide_behaviour(LoopBehaviour const& behaviour, Task*, Canceller*) const
{
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    unchase(behaviour.node_path(), behaviour.trace(), nodes, events);
    // The loop starts at the chased state of its first entry: past the taus put back before it.
    unsigned int const start = behaviour.loop_start_index();
    unsigned int index = start;
    unsigned int visible = 0;
    for (unsigned int event : events) {
        if (visible > start)
            break;
        if (event == TAU)
            ++index;
        else
            ++visible;
    }
    return one_behaviour(std::make_unique<LoopBehaviour>(original_machine(), nodes, events, index));
}

std::unique_ptr<Behaviours> ChaseMachine::divide_behaviour(DivergenceBehaviour const& behaviour, Task*,
                                                           Canceller*) const
{
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    unchase(behaviour.node_path(), behaviour.trace(), nodes, events);
    return one_behaviour(std::make_unique<DivergenceBehaviour>(original_machine(), nodes, events));
}

std::vector<boost::intrusive_ptr<Machine>> ChaseMachine::component_machines() const
{
    return {original_machine()};
}

std::unique_ptr<MachineAccessor> ChaseMachine::new_accessor(Properties properties) const
{
    return std::make_unique<ChaseMachineAccessor>(*this, properties);
}

ChaseMachineAccessor::ChaseMachineAccessor(ChaseMachine const& machine, Machine::Properties properties)
    : MachineAccessor(machine, properties & ~Machine::divergences_property), machine_(machine),
      inner_(machine.inner().new_accessor(properties & ~Machine::divergences_property)),
      chasing_(machine.inner().new_accessor(Machine::transitions_property)),
      chased_target_(machine.inner().node_for_unpacking())
{}

ChaseMachineAccessor::~ChaseMachineAccessor() = default;

void ChaseMachineAccessor::setup_for_node(Node const& node)
{
    MachineAccessor::setup_for_node(node);
    inner_->setup_for_node(node);
    chased_ = false;
}

void ChaseMachineAccessor::setup_for_event(unsigned int event)
{
    inner_->setup_for_event(event);
    chased_ = false;
}

bool ChaseMachineAccessor::is_explicitly_divergent() const
{
    Node const& node = *current_node();
    if (machine_.inner().is_explicitly_divergent(node))
        return true;
    chasing_->setup_for_node(node);
    return ChaseMachine::first_step_is_internal(*chasing_);
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> ChaseMachineAccessor::divergence_path(Canceller*) const
{
    if (!is_explicitly_divergent())
        return nullptr;
    return std::make_unique<std::vector<std::unique_ptr<Node>>>();
}

Node const& ChaseMachineAccessor::current_after()
{
    if (!chased_) {
        machine_.chase(inner_->current_after(), *chasing_, *chased_target_);
        chased_ = true;
    }
    return *chased_target_;
}

void ChaseMachineAccessor::advance_after()
{
    inner_->advance_after();
    chased_ = false;
}

void ChaseMachineAccessor::reset_after()
{
    inner_->reset_after();
    chased_ = false;
}

} // namespace Corvane
