/*
 * Shows an inner machine with its lower-priority events hidden, computed on the fly. The machine
 * answers structural questions from the inner machine and shares its nodes; the accessor does the
 * filtering. For each node the accessor fixes a set of allowed events, then passes transitions,
 * initials and acceptances through it, so setup_for_node must precede the other calls. Behaviours
 * found here are translated back by restating them on the inner machine.
 */
#include "lts/operators/prioritise_machine.h"

#include "refinement/counterexamples/behaviour.h"
#include "runtime/fatal_error.h"

namespace Corvane {

PrioritiseMachine::PrioritiseMachine(boost::intrusive_ptr<Machine> const& inner, Node const& root,
                                     std::vector<BitSet> const& levels)
    : AlteredMachine(inner, root, AlterationType::Prioritise), inner_(inner.get()), levels_(levels)
{
    // The accessor reads an empty level list as the pair form, so the level form needs at least
    // one level.
    CORVANE_ASSERT(!levels_.empty());
    // Events that appear in no level stay out of this union.
    for (BitSet const& level : levels_)
        prioritised_events_.setunion(level);
}

PrioritiseMachine::PrioritiseMachine(boost::intrusive_ptr<Machine> const& inner, Node const& root,
                                     std::vector<std::pair<unsigned int, unsigned int>> const& pairs)
    : AlteredMachine(inner, root, AlterationType::Prioritise), inner_(inner.get())
{
    for (auto const& [high, low] : pairs) {
        prioritised_events_.insert(low);
        // The table is indexed by the higher event. Pair (5, 2) on an empty table grows it to 6
        // slots and puts 2 into slot 5. Widening before adding 1 keeps the largest event number
        // from wrapping to 0.
        if (preemption_table_.size() <= high)
            preemption_table_.resize(std::size_t{high} + 1);
        preemption_table_[high].insert(low);
    }
}

PrioritiseMachine::PrioritiseMachine() = default;

PrioritiseMachine::~PrioritiseMachine() = default;

// Nodes are the inner machine's own, so their packing, unpacking and root need no translation.
std::vector<std::vector<unsigned int>> PrioritiseMachine::node_packed_array_fields() const
{
    return inner_->node_packed_array_fields();
}

std::unique_ptr<Node> PrioritiseMachine::node_for_unpacking() const
{
    return inner_->node_for_unpacking();
}

std::unique_ptr<Node> PrioritiseMachine::root_node() const
{
    return inner_->root_node();
}

bool PrioritiseMachine::initials_are_min_acceptances() const
{
    return inner_->initials_are_min_acceptances();
}

bool PrioritiseMachine::has_divergence_markings() const
{
    return inner_->has_divergence_markings();
}

bool PrioritiseMachine::is_explicitly_divergent(Node const& node) const
{
    return inner_->is_explicitly_divergent(node);
}

// This is the inner alphabet unfiltered, so it may contain events that priority blocks in every
// state.
BitSet PrioritiseMachine::alphabet(bool include_tau) const
{
    return inner_->alphabet(include_tau);
}

namespace {

// Rebuilds a behaviour of the same kind on the inner machine, with the kind's extra constructor
// arguments passed as datum. The path can be cloned unchanged because both machines use the same
// nodes. The result holds exactly one behaviour.
template <class Kind, class... Datum>
std::unique_ptr<Behaviours> same_behaviour_of(boost::intrusive_ptr<Machine> const& inner, Kind const& behaviour,
                                              Datum const&... datum)
{
    auto divided = std::make_unique<Behaviours>();
    divided->push_back(std::make_unique<Kind>(inner, clone(behaviour.node_path()), behaviour.trace(), datum...));
    return divided;
}

} // namespace

std::unique_ptr<Behaviours> PrioritiseMachine::divide_behaviour(TraceBehaviour const& behaviour, Task*,
                                                                Canceller*) const
{
    return same_behaviour_of(original_machine(), behaviour, behaviour.event());
}

// The acceptance cannot simply be copied: an inner acceptance {a, b} with b blocked appears here
// as {a}, which the inner machine may not have.
std::unique_ptr<Behaviours> PrioritiseMachine::divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task*,
                                                                Canceller*) const
{
    // The inner machine's first minimal acceptance of the last state on the
    // path; the behaviour's own when the path has no state or the inner state none.
    BitSet acceptance = behaviour.min_acceptance();
    auto const& path = behaviour.node_path();
    // Walking backwards past null entries finds the last real state: for the path n0, null, n1,
    // null it is n1.
    for (auto node = path.rbegin(); node != path.rend(); ++node) {
        if (*node == nullptr)
            continue;
        PrioritiseMachineAccessor accessor(*this, min_acceptances_property);
        accessor.setup_for_node(**node);
        if (accessor.has_current_min_acceptance())
            acceptance = accessor.current_min_acceptance_of_old_machine();
        // Only that last state counts, even if it has no acceptance.
        break;
    }
    return same_behaviour_of(original_machine(), behaviour, acceptance);
}

std::unique_ptr<Behaviours> PrioritiseMachine::divide_behaviour(LoopBehaviour const& behaviour, Task*, Canceller*) const
{
    // The index carries over because the path and trace keep their length.
    return same_behaviour_of(original_machine(), behaviour, behaviour.loop_start_index());
}

std::unique_ptr<Behaviours> PrioritiseMachine::divide_behaviour(DivergenceBehaviour const& behaviour, Task*,
                                                                Canceller*) const
{
    return same_behaviour_of(original_machine(), behaviour);
}

std::vector<boost::intrusive_ptr<Machine>> PrioritiseMachine::component_machines() const
{
    return {original_machine()};
}

std::unique_ptr<MachineAccessor> PrioritiseMachine::new_accessor(Properties properties) const
{
    return std::make_unique<PrioritiseMachineAccessor>(*this, properties);
}

// The base is set up without divergences, while the inner accessor receives the full set of
// properties.
PrioritiseMachineAccessor::PrioritiseMachineAccessor(PrioritiseMachine const& machine, Machine::Properties properties)
    : MachineAccessor(machine, properties & ~Machine::divergences_property), machine_(machine),
      inner_(machine.inner().new_accessor(properties))
{}

PrioritiseMachineAccessor::~PrioritiseMachineAccessor() = default;

void PrioritiseMachineAccessor::setup_for_node(Node const& node)
{
    MachineAccessor::setup_for_node(node);
    // The inner accessor must be moved first, since the allowed events are derived from its
    // initials at the new node.
    inner_->setup_for_node(node);
    drop_cached_acceptance();
    initials_ready_ = false;
    BitSet const& inner_initials = inner_->initials();
    auto const& levels = machine_.levels();
    if (levels.empty()) {
        auto const& table = machine_.preemption_table();
        computed_ = inner_initials;
        // The loop runs over the unfiltered initials, so a blocked event still blocks others. With
        // pairs (1, 2) and (2, 3) and initials {1, 2, 3}, event 1 removes 2 and event 2 removes 3,
        // leaving {1}.
        for (unsigned int event : inner_initials)
            if (event < table.size() && !table[event].empty())
                computed_.difference(table[event]);
        // The allowed set is computed_ itself, so marking the initials ready matters: otherwise
        // initials() would clear the very set it filters by.
        allowed_ = &computed_;
        initials_ready_ = true;
    } else {
        // Null means that no level has an enabled event, and then no transition is skipped. With
        // levels {a} and {b, c} and initials {b, d}, the second level is chosen.
        allowed_ = nullptr;
        for (BitSet const& level : levels)
            if (level.intersects(inner_initials)) {
                allowed_ = &level;
                break;
            }
    }
    // The inner accessor may start on a blocked transition, so the first position needs the same
    // skip as later moves.
    skip_blocked_transitions();
}

void PrioritiseMachineAccessor::setup_for_event(unsigned int event)
{
    inner_->setup_for_event(event);
    skip_blocked_transitions();
}

BitSet const& PrioritiseMachineAccessor::initials()
{
    // In the level form the initials are worked out on first request and kept until the next node;
    // the pair form has them already.
    if (!initials_ready_) {
        computed_.clear();
        for (unsigned int event : inner_->initials())
            if (passes(event))
                computed_.insert(event);
        initials_ready_ = true;
    }
    return computed_;
}

void PrioritiseMachineAccessor::advance_after()
{
    inner_->advance_after();
    skip_blocked_transitions();
}

void PrioritiseMachineAccessor::reset_after()
{
    inner_->reset_after();
    skip_blocked_transitions();
}

// Run after every move of the inner accessor, this keeps the rule that the current transition is
// an allowed one or there is none.
void PrioritiseMachineAccessor::skip_blocked_transitions()
{
    if (allowed_ == nullptr)
        return;
    while (inner_->has_current_after() && !passes(inner_->current_after_event()))
        inner_->advance_after();
}

// The cached pointer may refer to the shared copy, the initials or the filter buffer, so it has to
// be cleared whenever the node or the acceptance changes.
void PrioritiseMachineAccessor::drop_cached_acceptance()
{
    current_acceptance_ = nullptr;
    current_acceptance_copy_.reset();
}

BitSet const& PrioritiseMachineAccessor::current_min_acceptance()
{
    if (current_acceptance_ != nullptr)
        return *current_acceptance_;
    if (allowed_ == nullptr) {
        // With nothing blocked the inner set is used whole, and holding the shared copy keeps the
        // pointer valid.
        current_acceptance_copy_ = inner_->current_min_acceptance_copy();
        current_acceptance_ = current_acceptance_copy_.get();
    } else if (machine_.initials_are_min_acceptances()) {
        // The inner acceptance is the full initials here, so the filtered one is this accessor's
        // own initials.
        current_acceptance_ = &initials();
    } else {
        // The buffer is reused, so a reference returned earlier changes once another acceptance is
        // filtered.
        filtered_acceptance_.clear();
        for (unsigned int event : inner_->current_min_acceptance())
            if (passes(event))
                filtered_acceptance_.insert(event);
        current_acceptance_ = &filtered_acceptance_;
    }
    return *current_acceptance_;
}

void PrioritiseMachineAccessor::advance_min_acceptance()
{
    inner_->advance_min_acceptance();
    drop_cached_acceptance();
}

void PrioritiseMachineAccessor::reset_min_acceptance()
{
    inner_->reset_min_acceptance();
    drop_cached_acceptance();
}

boost::shared_ptr<BitSet> PrioritiseMachineAccessor::current_min_acceptance_copy()
{
    // This call comes first because it fills the shared copy when nothing is blocked. In the other
    // cases the set lives in a reused member, so the caller gets a fresh copy.
    BitSet const& acceptance = current_min_acceptance();
    if (current_acceptance_copy_ != nullptr)
        return current_acceptance_copy_;
    return boost::shared_ptr<BitSet>(new BitSet(acceptance));
}

// Gives the set at the same position before filtering, such as {a, b} where current_min_acceptance
// gives {a}.
BitSet const& PrioritiseMachineAccessor::current_min_acceptance_of_old_machine()
{
    current_min_acceptance();
    return inner_->current_min_acceptance();
}

} // namespace Corvane
