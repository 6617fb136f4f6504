#pragma once

// The accessor of a compiled high-level machine: initials, successors and
// minimal acceptances of one high-level node at a time, combined on the fly
// from one explicit accessor per leaf and the compiled rules. It never builds
// the product of the leaves, and once warm it allocates nothing per node.
// Divergence is the base accessor's.

#include <cstdint>
#include <memory>
#include <vector>

#include "lts/bit_set.h"
#include "lts/enumerated_machine.h"
#include "lts/high_level_machine.h"
#include "lts/high_level_node.h"
#include "lts/machine_accessor.h"
#include "lts/tabular_enumerated_machine.h"

namespace Corvane {

// Walks the compiled formats of structure for nodes of machine (the same
// machine, or one that reduces it and overrides modify_active_rule_set). One
// owner, one thread; the machine and the current node must outlive its use.
class HighLevelMachineAccessor : public MachineAccessor {
public:
    HighLevelMachineAccessor(HighLevelMachine const& structure, Machine const& machine, Machine::Properties properties);
    ~HighLevelMachineAccessor() override;

    void setup_for_node(Node const& node) override;
    void setup_for_event(unsigned int event) override;
    BitSet const& initials() override;

    // Final, so that a caller that knows the accessor's class walks the
    // successors without a dispatch per call.
    Node const& current_after() final { return current_after_; }
    unsigned int current_after_event() final { return current_rule_->event; }
    bool has_current_after() final { return rule_index_ != no_rule; }
    void advance_after() final;
    void reset_after() override;

    BitSet const& current_min_acceptance() override;
    bool has_current_min_acceptance() override;
    void advance_min_acceptance() override;
    void reset_min_acceptance() override;
    boost::shared_ptr<BitSet> current_min_acceptance_copy() override;
    // Without acceptance tables the one acceptance is the initials, the events
    // of the active rules: empty exactly when no rule is active.
    bool has_empty_min_acceptance() override;

    // Called once per node with the node's enabled rules (indices into the
    // current format's rules), before any successor is produced. An override
    // may only remove rules; successors and initials then see what is left.
    virtual void modify_active_rule_set(BitSet& active_rules);

    // The rules of the current format that the leaf at on_index enables in state.
    BitSet const& initials_rules(unsigned int on_index, unsigned int state);

protected:
    HighLevelNode const& current_high_level_node() const { return *node_; }
    HighLevelMachine::Format const& current_format() const { return *current_format_; }
    HighLevelMachine const& structure() const { return structure_; }

private:
    void advance_after_bitset();
    // Puts the rule cursor on the first active rule (no_rule when none).
    void reset_rule_cursor();
    // Moves the rule cursor to the next active rule (no_rule when none).
    void advance_rule_cursor();
    void setup_for_current_rule_static();
    void setup_for_current_rule_components_changed();
    // Sets the target on-index to the leaf's first successor on the event from
    // state; remembers the on-index when there are more.
    void take_leaf_move(unsigned int on_index, unsigned int state, unsigned int event);
    // The same for a lazy leaf (at `leaf`), read through its accessor; kept
    // out of line so that the tabulated leaves' few steps are inlined.
    void take_lazy_leaf_move(unsigned int leaf, unsigned int on_index, unsigned int event);
    // Moves the leaf at the target on-index to its next successor; false when
    // there is none, and then the cursor is back at the first.
    bool advance_leaf_move(unsigned int on_index);
    void setup_acceptances();
    // Whether the leaf at on_index can move internally in its state while no
    // rule lets it (so it waits, offering its visible events).
    bool leaf_is_held(std::uint32_t on_index, unsigned int state);
    // The rules the leaf at on_index enables in state, once leaf_rules has run for the node.
    BitSet const& enabled_by_leaf(std::uint32_t on_index, unsigned int state) const;
    bool trivial_acceptance() const { return !acceptance_tables_ || on_count_ == 0; }
    std::uint32_t take_scratch();

    EnumeratedMachineAccessor& leaf_at(unsigned int on_index) const
    {
        return *leaf_accessors_[current_format_->components[on_index]];
    }
    EnumeratedMachineAccessor& target_leaf_at(unsigned int on_index) const
    {
        return *leaf_accessors_[target_format_->components[on_index]];
    }
    static unsigned int state_of(EnumeratedMachineAccessor& accessor)
    {
        return static_cast<IntNode const&>(accessor.current_after()).state();
    }

    // A tabulated leaf's transitions on one event, read straight from its table
    // (the compact group's copy when there is one); null table: a lazy leaf,
    // read through its accessor.
    struct LeafMove {
        TabularEnumeratedMachine::CompactTransition const* first = nullptr;
        TabularEnumeratedMachine::CompactTransition const* position = nullptr;
        TabularEnumeratedMachine::CompactTransition const* end = nullptr;
    };
    struct LeafTable {
        TabularEnumeratedMachine::CompactTransition const* transitions = nullptr;
        unsigned int const* offsets = nullptr;
    };

    // The structure's compiled formats, by number.
    std::vector<HighLevelMachine::Format const*> formats_;
    // Per format, whether it switches on a lazy leaf: most switch on tabulated leaves only.
    std::vector<std::uint8_t> format_has_lazy_leaves_;
    HighLevelNode const* node_ = nullptr;
    HighLevelMachine::Format const* current_format_ = nullptr;
    HighLevelMachine const& structure_;
    std::uint32_t event_filter_ = INVALID_EVENT;
    Machine::Properties properties_;
    // Minimal acceptances were asked for and the leaves' are not their initials.
    bool acceptance_tables_;
    bool initials_cached_ = false;
    bool trivial_acceptance_consumed_ = false;
    BitSet active_rules_;
    BitSet initials_;
    HighLevelNode current_after_;
    std::size_t leaf_count_;
    // Accessors of the lazy leaves only; tabulated leaves are read from tables_.
    std::vector<std::unique_ptr<EnumeratedMachineAccessor>> leaf_accessors_;
    std::vector<LeafTable> tables_;
    // Per target on-index, the cursor of a tabulated leaf that takes part.
    std::vector<LeafMove> moves_;
    std::vector<std::uint32_t> root_states_;
    HighLevelMachine::Format const* target_format_ = nullptr;
    std::uint32_t on_count_ = 0;
    std::uint32_t alternatives_count_ = 0;
    std::vector<std::uint32_t> alternatives_;
    // The cursor over the active rules, read from the set's words: the current
    // rule, the word it is in and that word's rules after it. A set iterator
    // costs several times as much per rule, and the rules are walked per node.
    static constexpr std::uint32_t no_rule = 0xFFFFFFFFu;
    std::uint32_t rule_index_ = no_rule;
    std::uint32_t rule_word_ = 0;
    std::uint64_t rule_bits_ = 0;
    HighLevelMachine::Rule const* current_rule_ = nullptr;
    std::vector<BitSet> partial_acceptances_;
    BitSet current_acceptance_;
    std::vector<std::int32_t> acceptance_counts_;
    std::vector<std::int32_t> acceptance_positions_;
    std::vector<BitSet const*> acceptance_rule_sets_;
    // Per on-index of a lazy leaf, where its acceptance rule sets start in the
    // scratch pool (the pool may move while it grows).
    std::vector<std::uint32_t> lazy_acceptance_starts_;
    // Per on-index of a lazy leaf, its enabled rules in the scratch pool.
    std::vector<std::uint32_t> lazy_rules_;
    // Per on-index, the one acceptance of a held leaf: the rules its visible events allow.
    std::vector<BitSet> held_acceptances_;
    std::uint32_t scratch_count_ = 0;
    std::vector<BitSet> scratch_pool_;
    // Per on-index, the rules its leaf enables in the current node.
    std::vector<BitSet const*> leaf_rule_sets_;
};

} // namespace Corvane
