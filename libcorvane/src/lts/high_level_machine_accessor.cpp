/*
 * Walks the transitions and minimal acceptances of one high-level node at a time without building
 * the product. Setting up a node intersects the rule sets of its leaves into active_rules_; a
 * cursor visits those rules, and for each rule an odometer runs through the combinations of leaf
 * moves, writing every target into the one reused current_after_. A second odometer combines the
 * leaves' acceptances. Tabulated leaves are read straight from arrays, lazy ones through their own
 * accessors, with rule sets kept in a scratch pool that is reused from node to node.
 * setup_for_node must come first, and its node must outlive the walk.
 */
#include "lts/high_level_machine_accessor.h"

#include <algorithm>

#include "lts/compact_tabular_enumerated_machine_group.h"

namespace Corvane {

namespace {

using CompactTransition = TabularEnumeratedMachine::CompactTransition;

// The first of the state's transitions on the event. A state's few transitions
// are scanned; a long list is searched.
inline CompactTransition const* first_on_event(CompactTransition const* first, CompactTransition const* end,
                                               unsigned int event)
{
    // Needs transitions sorted by event. Both ways stop at the first event not below the wanted
    // one, so the result may be end or a later event: among events 3,5,5,9, asking for 6 gives the
    // 9. Callers that do not know the event is present must check.
    if (end - first <= 8) {
        while (first != end && first->event < event)
            ++first;
        return first;
    }
    return std::lower_bound(first, end, event,
                            [](CompactTransition const& transition, unsigned int e) { return transition.event < e; });
}

} // namespace

// The per-leaf arrays are sized once for all leaves, so switching formats between nodes needs no
// resizing. Acceptance tables are used only when minimal acceptances are asked for and the
// machine's initials do not already serve as them. The accessor keeps pointers into the
// structure's formats and tables, which must stay in place while it is used.
HighLevelMachineAccessor::HighLevelMachineAccessor(HighLevelMachine const& structure, Machine const& machine,
                                                   Machine::Properties properties)
    : MachineAccessor(machine, properties), structure_(structure), properties_(properties),
      acceptance_tables_((properties & Machine::min_acceptances_property) != 0 &&
                         !structure.initials_are_min_acceptances()),
      current_after_(static_cast<unsigned int>(structure.leaf_components().size())),
      leaf_count_(structure.leaf_components().size()), alternatives_(leaf_count_, 0), partial_acceptances_(leaf_count_),
      acceptance_counts_(leaf_count_, 0), acceptance_positions_(leaf_count_, 0),
      acceptance_rule_sets_(leaf_count_, nullptr), lazy_acceptance_starts_(leaf_count_, 0), lazy_rules_(leaf_count_, 0),
      held_acceptances_(leaf_count_), leaf_rule_sets_(leaf_count_, nullptr)
{
    Machine::Properties const leaf_properties = (properties & Machine::min_acceptances_property) != 0 ?
                                                    Machine::transitions_property | Machine::min_acceptances_property :
                                                    Machine::transitions_property;
    CompactTabularEnumeratedMachineGroup const* group = structure.compact_group();
    auto const& leaves = structure.leaf_components();
    leaf_accessors_.resize(leaf_count_);
    tables_.resize(leaf_count_);
    moves_.resize(leaf_count_);
    root_states_.reserve(leaf_count_);
    for (HighLevelMachine::Format const& format : structure.compiled_formats())
        formats_.push_back(&format);
    // Picks the source of moves for each leaf: the shared group arrays if there are any, else the
    // leaf's own table, else an accessor for a lazy leaf. In the group, offsets count from the
    // leaf's own first transition, so both pointers are shifted to the leaf's start. tabular is
    // dereferenced only for a tabulated leaf.
    for (std::size_t leaf = 0; leaf < leaf_count_; ++leaf) {
        TabularEnumeratedMachine const* tabular = leaves[leaf].enumerated_machine->view_as_tabular_enumerated_machine();
        if (leaves[leaf].state_count != 0 && group != nullptr)
            tables_[leaf] = {group->transitions().data() + group->first_transitions()[leaf],
                             group->offsets().data() + group->first_offsets()[leaf]};
        else if (leaves[leaf].state_count != 0)
            tables_[leaf] = {tabular->transitions().data(), tabular->state_offsets().data()};
        else
            leaf_accessors_[leaf] = leaves[leaf].enumerated_machine->new_enumerated_accessor(leaf_properties);
        root_states_.push_back(leaves[leaf].enumerated_machine->enumerated_root_node());
    }
    // Recorded per format so that setup_for_node can skip the lazy work for nodes with tabulated
    // leaves only.
    for (HighLevelMachine::Format const* format : formats_)
        format_has_lazy_leaves_.push_back(
            std::any_of(format->components.begin(), format->components.end(),
                        [this](std::uint32_t leaf) { return leaf_accessors_[leaf] != nullptr; }));
}

HighLevelMachineAccessor::~HighLevelMachineAccessor() = default;

void HighLevelMachineAccessor::setup_for_node(Node const& node)
{
    MachineAccessor::setup_for_node(node);
    node_ = &static_cast<HighLevelNode const&>(node);
    // Gives all scratch sets of the previous node back to the pool; indices and references into it
    // from before are now stale.
    scratch_count_ = 0;
    current_format_ = formats_[node_->format()];
    on_count_ = static_cast<std::uint32_t>(current_format_->components.size());
    unsigned int const* states = node_->states();
    // A lazy leaf is set up and its rule set made in the scratch pool, which
    // may move meanwhile: every leaf's set is pointed at only afterwards.
    bool const lazy_leaves = format_has_lazy_leaves_[node_->format()] != 0;
    if (lazy_leaves)
        for (std::uint32_t i = 0; i < on_count_; ++i)
            if (EnumeratedMachineAccessor* lazy = leaf_accessors_[current_format_->components[i]].get()) {
                // The leaf must stand at its state before initials_rules asks it for initials and
                // acceptances.
                lazy->setup_for_enumerated_node(states[i]);
                initials_rules(i, states[i]);
            }

    if (on_count_ == 0) {
        active_rules_.clear();
        active_rules_.insert_up_to(static_cast<unsigned int>(current_format_->rules.size()));
    } else {
        if (lazy_leaves)
            for (std::uint32_t i = 0; i < on_count_; ++i)
                leaf_rule_sets_[i] = leaf_accessors_[current_format_->components[i]] != nullptr ?
                                         &scratch_pool_[lazy_rules_[i]] :
                                         &current_format_->active_rules_for_state(i, states[i]);
        else
            for (std::uint32_t i = 0; i < on_count_; ++i)
                leaf_rule_sets_[i] = &current_format_->active_rules_for_state(i, states[i]);
        active_rules_.assign_intersection(leaf_rule_sets_.data(), on_count_);
    }
    // Comes after the intersection and before the cursor starts, so a rule taken out here appears
    // neither in the transitions nor in the initials.
    modify_active_rule_set(active_rules_);

    // The cached initials and any event filter belong to the previous node. The cursor must be
    // placed before advance_after_bitset, which starts at the rule it points to.
    initials_cached_ = false;
    event_filter_ = INVALID_EVENT;
    reset_rule_cursor();
    advance_after_bitset();
    if ((properties_ & Machine::min_acceptances_property) != 0)
        setup_acceptances();
}

// Points each leaf at its run of acceptance rule sets, one set per minimal acceptance holding the
// rules that acceptance allows, and then moves to the first combination. Lazy leaves had their
// counts and runs made by initials_rules during the same setup.
void HighLevelMachineAccessor::setup_acceptances()
{
    if (trivial_acceptance()) {
        trivial_acceptance_consumed_ = false;
        return;
    }
    auto const& leaves = structure_.leaf_components();
    unsigned int const* states = node_->states();
    for (std::uint32_t i = 0; i < on_count_; ++i) {
        HighLevelMachine::Component const& leaf = leaves[current_format_->components[i]];
        if (leaf.state_count != 0) {
            acceptance_counts_[i] = static_cast<std::int32_t>(leaf.min_acceptance_counts[states[i]]);
            acceptance_rule_sets_[i] = current_format_->acceptance_rules[i][states[i]].data();
        } else {
            // The pool has stopped growing for this node: its runs can now be pointed at.
            acceptance_rule_sets_[i] = scratch_pool_.data() + lazy_acceptance_starts_[i];
        }
        // A leaf with internal moves has no minimal acceptance of its own, but while
        // no rule lets it move internally it waits, offering its visible events:
        // the node can be stable for all that.
        if (acceptance_counts_[i] == 0 && leaf_is_held(i, states[i])) {
            BitSet const& enabled = enabled_by_leaf(i, states[i]);
            BitSet& held = held_acceptances_[i];
            held = enabled;
            for (unsigned int r : enabled)
                if (current_format_->rules[r].event_for_component(i) == TAU)
                    held.remove(r);
            acceptance_counts_[i] = 1;
            acceptance_rule_sets_[i] = &held;
        }
    }
    for (std::uint32_t i = 0; i < on_count_; ++i)
        if (acceptance_counts_[i] == 0) {
            // One leaf without an acceptance leaves the node without any. A zero count at on-index
            // 0 makes has_current_min_acceptance false and also ends reset and advance at once, so
            // they never read the missing set.
            acceptance_counts_[0] = 0;
            acceptance_positions_[0] = 0;
            return;
        }
    reset_min_acceptance();
}

// Leaves the set unchanged. Rules removed at this point do not affect the acceptance tables, which
// are built from the leaves' own sets.
void HighLevelMachineAccessor::modify_active_rule_set(BitSet&)
{}

// True when the leaf has an internal move in this state but every rule that would let it make that
// move is blocked by another leaf. A leaf without internal moves is not held, so false then. Lazy
// leaves must already be set up for the node.
bool HighLevelMachineAccessor::leaf_is_held(std::uint32_t on_index, unsigned int state)
{
    unsigned int const leaf = current_format_->components[on_index];
    LeafTable const& table = tables_[leaf];
    bool moves_internally = false;
    if (structure_.leaf_components()[leaf].state_count == 0) {
        moves_internally = leaf_at(on_index).initials().member(TAU);
    } else if (table.transitions != nullptr) { // a tabulated leaf without transitions has no table
        CompactTransition const* const end = table.transitions + table.offsets[state + 1];
        CompactTransition const* const first = first_on_event(table.transitions + table.offsets[state], end, TAU);
        moves_internally = first != end && first->event == TAU;
    }
    if (!moves_internally)
        return false;
    // Read from the leaves, not from the active rules, which a reduction may have thinned.
    unsigned int const* states = node_->states();
    // Only rules in which this leaf itself does TAU matter; one of them that all other leaves also
    // enable is enough to let it move.
    for (unsigned int r : enabled_by_leaf(on_index, state)) {
        if (current_format_->rules[r].event_for_component(on_index) != TAU)
            continue;
        bool enabled = true;
        for (std::uint32_t j = 0; enabled && j < on_count_; ++j)
            enabled = j == on_index || enabled_by_leaf(j, states[j]).member(r);
        if (enabled)
            return false;
    }
    return true;
}

// For a lazy leaf the state is ignored and the set made by initials_rules for the current node is
// returned. That reference is valid only until the pool grows or the next node is set up.
BitSet const& HighLevelMachineAccessor::enabled_by_leaf(std::uint32_t on_index, unsigned int state) const
{
    if (structure_.leaf_components()[current_format_->components[on_index]].state_count != 0)
        return current_format_->active_rules_for_state(on_index, state);
    return scratch_pool_[lazy_rules_[on_index]];
}

// Hands out an index rather than a reference, since growing the pool moves its sets. The set is
// cleared because an earlier node may have filled it.
std::uint32_t HighLevelMachineAccessor::take_scratch()
{
    if (scratch_count_ == scratch_pool_.size())
        scratch_pool_.emplace_back();
    scratch_pool_[scratch_count_].clear();
    return scratch_count_++;
}

// Makes the rule set of a lazy leaf and, when acceptance tables are used, one further set per
// minimal acceptance. The leaf's accessor must be set up for the state. The returned reference
// does not survive further growth of the pool.
BitSet const& HighLevelMachineAccessor::initials_rules(unsigned int on_index, unsigned int state)
{
    HighLevelMachine::Component const& leaf = structure_.leaf_components()[current_format_->components[on_index]];
    if (leaf.state_count != 0)
        return current_format_->active_rules_for_state(on_index, state);

    EnumeratedMachineAccessor& accessor = leaf_at(on_index);
    BitSet const& leaf_initials = accessor.initials();
    std::uint32_t const result = take_scratch();
    lazy_rules_[on_index] = result;
    std::uint32_t first_acceptance = 0;
    if (acceptance_tables_) {
        std::int32_t count = 0;
        // Acceptances are counted first so that their sets can be taken in one go and lie next to
        // each other: with the leaf's own set in slot 0 and two acceptances, these get slots 1 and
        // 2, and acceptance m is found at first_acceptance + m.
        for (accessor.reset_min_acceptance(); accessor.has_current_min_acceptance(); accessor.advance_min_acceptance())
            ++count;
        first_acceptance = scratch_count_;
        for (std::int32_t m = 0; m < count; ++m)
            take_scratch();
        acceptance_counts_[on_index] = count;
        lazy_acceptance_starts_[on_index] = first_acceptance;
        accessor.reset_min_acceptance();
    }
    auto const& rules = current_format_->rules;
    for (std::size_t r = 0; r < rules.size(); ++r) {
        unsigned int event = rules[r].event_for_component(on_index);
        // A rule without an event for this leaf is allowed by it in any state, and so goes into
        // every acceptance set too.
        if (event != INVALID_EVENT && !leaf_initials.member(event))
            continue;
        scratch_pool_[result].insert(static_cast<unsigned int>(r));
        if (!acceptance_tables_)
            continue;
        std::uint32_t m = first_acceptance;
        for (; accessor.has_current_min_acceptance(); accessor.advance_min_acceptance(), ++m)
            if (event == INVALID_EVENT || accessor.current_min_acceptance().member(event))
                scratch_pool_[m].insert(static_cast<unsigned int>(r));
        // The next rule has to see the acceptances from the start again.
        accessor.reset_min_acceptance();
    }
    return scratch_pool_[result];
}

// Collects the events of the active rules on first use and keeps them until the next node; the
// event filter has no influence.
BitSet const& HighLevelMachineAccessor::initials()
{
    if (!initials_cached_) {
        initials_.clear();
        auto const& rules = current_format_->rules;
        unsigned long const* words = active_rules_.words();
        // Takes the lowest set bit and clears it with bits & (bits - 1): bit 3 of word 1 is rule 1
        // * 64 + 3 = 67.
        for (std::uint32_t w = 0; w < active_rules_.word_count(); ++w)
            for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
                initials_.insert(rules[w * 64 + static_cast<unsigned int>(__builtin_ctzll(bits))].event);
        initials_cached_ = true;
    }
    return initials_;
}

// The filter stays in force through reset_after until another event or node is set up.
void HighLevelMachineAccessor::setup_for_event(unsigned int event)
{
    event_filter_ = event;
    reset_after();
}

void HighLevelMachineAccessor::reset_after()
{
    reset_rule_cursor();
    advance_after_bitset();
}

// A set without words gives zero bits, and the advance then ends at no_rule.
void HighLevelMachineAccessor::reset_rule_cursor()
{
    rule_word_ = 0;
    rule_bits_ = active_rules_.word_count() == 0 ? 0 : active_rules_.words()[0];
    advance_rule_cursor();
}

// rule_bits_ holds the bits of the current word not visited yet. With words 0b100 and 0b1 the
// cursor gives rule 2, then 64, then no_rule.
inline void HighLevelMachineAccessor::advance_rule_cursor()
{
    while (rule_bits_ == 0) {
        if (++rule_word_ >= active_rules_.word_count()) {
            rule_index_ = no_rule;
            return;
        }
        rule_bits_ = active_rules_.words()[rule_word_];
    }
    rule_index_ = rule_word_ * 64 + static_cast<std::uint32_t>(__builtin_ctzll(rule_bits_));
    rule_bits_ &= rule_bits_ - 1;
}

// Looks for a matching rule from the cursor's present position on, that rule included, so a caller
// that is done with a rule must move the cursor first. The first target of the rule found is then
// written to current_after_.
inline void HighLevelMachineAccessor::advance_after_bitset()
{
    auto const& rules = current_format_->rules;
    for (; rule_index_ != no_rule; advance_rule_cursor()) {
        HighLevelMachine::Rule const& rule = rules[rule_index_];
        if (event_filter_ != INVALID_EVENT && rule.event != event_filter_) {
            // Rules are sorted by event: past the filter's event nothing more matches.
            if (rule.event > event_filter_) {
                rule_index_ = no_rule;
                return;
            }
            continue;
        }
        // Both setups push to alternatives_ and find their leaves through target_format_, so these
        // are set before them.
        current_rule_ = &rule;
        alternatives_count_ = 0;
        target_format_ = formats_[rule.target_format];
        if (rule.components_changed)
            setup_for_current_rule_components_changed();
        else
            setup_for_current_rule_static();
        return;
    }
}

// on_index counts in the target format, while state is the leaf's state in the source node. Writes
// the leaf's first successor and lists the leaf as an alternative only if there is a second one.
// With transitions 2 to 4, 2 to 7 and 5 to 1, event 2 writes 4 and pushes the leaf.
[[gnu::always_inline]] inline void HighLevelMachineAccessor::take_leaf_move(unsigned int on_index, unsigned int state,
                                                                            unsigned int event)
{
    unsigned int const leaf = target_format_->components[on_index];
    LeafTable const& table = tables_[leaf];
    if (table.transitions != nullptr) {
        // The rule is enabled, so the state has a transition on the event.
        LeafMove& move = moves_[on_index];
        move.end = table.transitions + table.offsets[state + 1];
        move.first = move.position = first_on_event(table.transitions + table.offsets[state], move.end, event);
        current_after_.set_state(on_index, move.first->target);
        if (move.first + 1 != move.end && move.first[1].event == event)
            alternatives_[alternatives_count_++] = on_index;
        return;
    }
    take_lazy_leaf_move(leaf, on_index, event);
}

// The accessor already stands at the source state from setup_for_node. The only way to learn of a
// second successor is to step on, so the first is stored before that and the accessor is rewound
// if there is one.
void HighLevelMachineAccessor::take_lazy_leaf_move(unsigned int leaf, unsigned int on_index, unsigned int event)
{
    EnumeratedMachineAccessor& accessor = *leaf_accessors_[leaf];
    accessor.setup_for_event(event);
    current_after_.set_state(on_index, state_of(accessor));
    accessor.advance_after();
    if (accessor.has_current_after()) {
        alternatives_[alternatives_count_++] = on_index;
        accessor.reset_after();
    }
}

// Writes the next successor and returns true, or wraps to the first and returns false, which tells
// advance_after to carry on to the next leaf. For successors 4 and 7, the first call writes 7 and
// the second writes 4 again.
inline bool HighLevelMachineAccessor::advance_leaf_move(unsigned int on_index)
{
    LeafMove& move = moves_[on_index];
    if (tables_[target_format_->components[on_index]].transitions != nullptr) {
        bool const more = ++move.position != move.end && move.position->event == move.first->event;
        if (!more)
            move.position = move.first;
        current_after_.set_state(on_index, move.position->target);
        return more;
    }
    EnumeratedMachineAccessor& accessor = target_leaf_at(on_index);
    accessor.advance_after();
    bool const more = accessor.has_current_after();
    if (!more)
        accessor.reset_after();
    current_after_.set_state(on_index, state_of(accessor));
    return more;
}

// Source and target on-indices agree here, so all states are copied and only the leaves named in
// the rule are then overwritten.
void HighLevelMachineAccessor::setup_for_current_rule_static()
{
    current_after_.set_format(current_rule_->target_format, on_count_);
    std::copy_n(node_->states(), on_count_, current_after_.states());
    for (HighLevelMachine::ComponentEvent const& entry : current_rule_->component_events)
        take_leaf_move(entry.component, node_->state(entry.component), entry.event);
}

void HighLevelMachineAccessor::setup_for_current_rule_components_changed()
{
    auto const target_count = static_cast<unsigned int>(target_format_->components.size());
    current_after_.set_format(current_rule_->target_format, target_count);
    auto const& events = current_rule_->component_events;
    // search only moves forward through the ascending events, so the sources other than -1 must
    // ascend as well. With sources 1,-1,2 and events for 0 and 2, the first leaf keeps its state,
    // the second restarts and the third moves. The event of source 0 is passed over, as that leaf
    // is gone from the target.
    std::size_t search = 0;
    for (unsigned int j = 0; j < target_count; ++j) {
        std::int32_t source = current_rule_->source_on_indices[j];
        if (source == -1) {
            current_after_.set_state(j, root_states_[target_format_->components[j]]);
            continue;
        }
        auto const source_on_index = static_cast<std::uint32_t>(source);
        while (search < events.size() && events[search].component < source_on_index)
            ++search;
        if (search < events.size() && events[search].component == source_on_index)
            take_leaf_move(j, node_->state(source_on_index), events[search].event);
        else
            current_after_.set_state(j, node_->state(source_on_index));
    }
}

// The alternatives form an odometer: the most recently pushed on-index varies fastest.
void HighLevelMachineAccessor::advance_after()
{
    // Leaves with 2 and 3 successors give 6 targets before the loop falls through to the next
    // rule; a rule without alternatives goes there at once.
    for (std::uint32_t t = alternatives_count_; t-- > 0;) {
        if (advance_leaf_move(alternatives_[t]))
            return;
        if (t == 0)
            break;
    }
    advance_rule_cursor();
    advance_after_bitset();
}

BitSet const& HighLevelMachineAccessor::current_min_acceptance()
{
    return trivial_acceptance() ? initials() : current_acceptance_;
}

// In the trivial case there is one acceptance, the initials, and none if the node has an internal
// event. Otherwise the position of on-index 0 reaching its count marks the end.
bool HighLevelMachineAccessor::has_current_min_acceptance()
{
    if (trivial_acceptance())
        return !trivial_acceptance_consumed_ && !initials().member(TAU);
    return acceptance_positions_[0] < acceptance_counts_[0];
}

void HighLevelMachineAccessor::reset_min_acceptance()
{
    trivial_acceptance_consumed_ = false;
    if (trivial_acceptance())
        return;
    for (std::uint32_t i = 0; i < on_count_; ++i) {
        if (acceptance_counts_[i] == 0)
            return;
        acceptance_positions_[i] = 0;
        partial_acceptances_[i] = acceptance_rule_sets_[i][0];
        if (i > 0)
            partial_acceptances_[i].intersection(partial_acceptances_[i - 1]);
    }
    // Position -1 makes the first increment in advance_min_acceptance land on combination 0,...,0.
    // That call recomputes only the sets from the changed on-index upwards, so the loop has to
    // fill the lower ones beforehand.
    acceptance_positions_[on_count_ - 1] = -1;
    advance_min_acceptance();
}

// One minimal acceptance per switched-on leaf, on-index 0 varying slowest.
void HighLevelMachineAccessor::advance_min_acceptance()
{
    trivial_acceptance_consumed_ = true;
    if (trivial_acceptance())
        return;
    std::uint32_t const last = on_count_ - 1;
    auto const& rules = current_format_->rules;
    for (;;) {
        if (acceptance_positions_[0] >= acceptance_counts_[0])
            return;
        std::uint32_t k = last;
        // Counts up with carry and leaves k at the lowest on-index that changed. With counts 2 and
        // 3, position 0,2 becomes 1,0 and k is 0. A carry out of on-index 0 leaves its position
        // equal to its count, the end mark.
        while (++acceptance_positions_[k] >= acceptance_counts_[k]) {
            if (k == 0)
                return;
            acceptance_positions_[k] = 0;
            --k;
        }
        bool empty = false;
        for (std::uint32_t j = k; j <= last; ++j) {
            if (empty) {
                // Everything above an empty intersection is empty too; keeping it
                // so lets the next combination start from sound partial sets.
                partial_acceptances_[j].clear();
                continue;
            }
            // partial_acceptances_[j] holds the rules allowed by the chosen acceptances of leaves
            // 0 to j, so everything below k is still valid and is reused.
            partial_acceptances_[j] = acceptance_rule_sets_[j][acceptance_positions_[j]];
            if (j > 0)
                partial_acceptances_[j].intersection(partial_acceptances_[j - 1]);
            empty = partial_acceptances_[j].empty();
        }
        current_acceptance_.clear();
        // No common rule is a valid result: the node refuses everything, and the current
        // acceptance is the empty set.
        if (empty)
            return;
        bool unstable = false;
        // If the combination allows a TAU rule, the node can still move internally, so it is
        // skipped and the loop tries the next one.
        for (unsigned int r : partial_acceptances_[last]) {
            if (rules[r].event == TAU) {
                unstable = true;
                break;
            }
            current_acceptance_.insert(rules[r].event);
        }
        if (!unstable)
            return;
    }
}

// Every active rule contributes an event, so an empty rule set means empty initials, and these
// need not be collected.
bool HighLevelMachineAccessor::has_empty_min_acceptance()
{
    if (trivial_acceptance())
        return !trivial_acceptance_consumed_ && active_rules_.empty();
    return MachineAccessor::has_empty_min_acceptance();
}

// The caller gets a set of its own, which later steps of the accessor do not overwrite.
boost::shared_ptr<BitSet> HighLevelMachineAccessor::current_min_acceptance_copy()
{
    return boost::shared_ptr<BitSet>(new BitSet(current_min_acceptance()));
}

} // namespace Corvane
