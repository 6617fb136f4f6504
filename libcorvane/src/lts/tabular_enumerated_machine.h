#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <boost/core/noinit_adaptor.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/enumerated_machine.h"
#include "lts/events.h"
#include "runtime/archive_input.h"

namespace Corvane {

// The compact, read-only table form of an explicit machine: 8 bytes per
// transition and 4 per state. The transitions of state s are the entries
// offsets[s] up to offsets[s + 1], sorted by event, then by target, without
// duplicates, so that TAU comes first.
class TabularEnumeratedMachine : public EnumeratedMachine {
public:
    struct CompactTransition {
        unsigned int event;
        unsigned int target;
    };
    using Range = std::pair<unsigned int, unsigned int>;
    // Sized before it is filled (by many threads), so not zeroed first.
    using TransitionTable =
        std::vector<CompactTransition, boost::noinit_adaptor<std::allocator<CompactTransition>>>;

    TabularEnumeratedMachine() = default;

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    bool initials_are_min_acceptances() const override { return true; }
    bool has_divergence_markings() const override { return false; }
    bool is_explicitly_divergent(Node const&) const override { return false; }
    BitSet alphabet(bool include_tau) const override;
    TabularEnumeratedMachine* view_as_tabular_enumerated_machine() override { return this; }

    BitSet enumerated_initials(unsigned int state) const override;
    // Targets of the state's transitions on the event; empty for event 0.
    std::set<unsigned int> enumerated_afters(unsigned int state, unsigned int event) const override;
    // One set, the initials, for a state without tau; none otherwise.
    std::vector<boost::shared_ptr<BitSet>> enumerated_minimal_acceptances(unsigned int state) const override;
    bool enumerated_is_explicitly_divergent(unsigned int) const override { return false; }
    std::unique_ptr<EnumeratedMachineAccessor> new_enumerated_accessor(Properties properties) const override;

    virtual std::size_t transition_count() const { return transitions_.size(); }

    // The table entries of the state from its first entry on the event (all of
    // them for event 0) to the end of its list; (0, 0) when it has none on the event.
    Range transitions_range(unsigned int state, unsigned int event) const
    {
        return transitions_range(transitions_.data(), offsets_.data(), state, event);
    }
    static Range transitions_range(CompactTransition const* transitions, unsigned int const* offsets,
                                   unsigned int state, unsigned int event);
    // The index of the first tau entry of a state's entries first up to end,
    // or where it would be: events are sorted, and none but the invalid one
    // comes before tau. Inline, for the loops over every state.
    static unsigned int first_tau(CompactTransition const* transitions, unsigned int first, unsigned int end)
    {
        while (first < end && transitions[first].event < TAU)
            ++first;
        return first;
    }

    // A plain copy of the table and root, without acceptance or divergence labels.
    boost::intrusive_ptr<TabularEnumeratedMachine> clone_without_labels() const;

    unsigned int state_count() const { return state_count_; }
    std::vector<unsigned int> const& state_offsets() const { return offsets_; }
    TransitionTable const& transitions() const { return transitions_; }

protected:
    std::vector<unsigned int> offsets_{0};
    TransitionTable transitions_;
    unsigned int state_count_ = 0;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<EnumeratedMachine>(*this);
        archive& offsets_;
        archive& transitions_;
        archive& state_count_;
        if constexpr (Archive::is_loading::value)
            check_loaded_table();
    }

protected:
    // Refuses a loaded table that an accessor could not read safely: offsets
    // that fall or leave the transition table, targets or a root beyond the
    // states. Throws ArchiveError naming the machine's class.
    void check_loaded_table() const;
    // The archive key of this machine's class, for messages about its archive.
    std::string archive_name() const;
};

template <class Archive>
void serialize(Archive& archive, TabularEnumeratedMachine::CompactTransition& transition, unsigned int)
{
    archive& transition.event;
    archive& transition.target;
}

// A transition table grows only as the archive delivers its entries.
template <class Archive>
void load(Archive& archive, std::vector<TabularEnumeratedMachine::CompactTransition>& transitions, unsigned int)
{
    archive_input::load_vector(archive, transitions);
}
template <class Archive>
void load(Archive& archive, TabularEnumeratedMachine::TransitionTable& transitions, unsigned int)
{
    archive_input::load_vector(archive, transitions);
}

// Reads a tabular machine's table, or a range of a shared table, by index.
// It answers initials, transitions and minimal acceptances whatever its
// properties; the divergence property gives it a divergence worker.
class TabularEnumeratedMachineAccessor : public EnumeratedMachineAccessor {
public:
    TabularEnumeratedMachineAccessor(TabularEnumeratedMachine const& machine, Machine::Properties properties);
    TabularEnumeratedMachineAccessor(EnumeratedMachine const& machine,
                                     TabularEnumeratedMachine::CompactTransition const* transitions,
                                     unsigned int const* offsets, Machine::Properties properties);

    void setup_for_node(Node const& node) override;
    void setup_for_enumerated_node(unsigned int state) override;
    void setup_for_event(unsigned int event) override;
    BitSet const& initials() override;

    bool is_explicitly_divergent() const override;
    bool is_divergent(Canceller* canceller) const override;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Canceller* canceller) const override;

    Node const& current_after() override { return after_node_; }
    unsigned int current_after_event() override { return transitions_[cursor_].event; }
    bool has_current_after() override { return cursor_ != range_end_; }
    void advance_after() override
    {
        ++cursor_;
        settle_cursor();
    }
    void reset_after() override
    {
        cursor_ = range_first_;
        settle_cursor();
    }

    BitSet const& current_min_acceptance() override { return initials(); }
    bool has_current_min_acceptance() override;
    void advance_min_acceptance() override { min_acceptance_consumed_ = true; }
    void reset_min_acceptance() override { min_acceptance_consumed_ = false; }
    boost::shared_ptr<BitSet> current_min_acceptance_copy() override;

    unsigned int current_state() const { return current_state_; }

private:
    // Stops at the range end, or on an entry of the filtered event.
    void settle_cursor()
    {
        if (cursor_ == range_end_)
            return;
        if (event_filter_ != INVALID_EVENT && transitions_[cursor_].event != event_filter_)
            cursor_ = range_end_;
        else
            after_node_.set_state(transitions_[cursor_].target);
    }

    TabularEnumeratedMachine::CompactTransition const* transitions_;
    unsigned int const* offsets_;
    unsigned int current_state_ = 0;
    unsigned int event_filter_ = INVALID_EVENT;
    unsigned int cursor_ = 0;
    unsigned int range_first_ = 0;
    unsigned int range_end_ = 0;
    BitSet initials_;
    bool min_acceptance_consumed_ = false;
    bool initials_cached_ = false;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::TabularEnumeratedMachine, "Corvane::TabularEnumeratedMachine")
