#pragma once

// A first-in-first-out buffer over a number of channels, generated state by
// state instead of enumerated. Each channel is a pair (input event, output
// event): the input puts the channel at the back of the queue, and the
// channel at the front can perform its output, which removes it. The queue
// holds at most a maximum number of items. With a full event, an input at a
// full queue leads to an overflow state that performs the full event for
// ever; with an empty event, the empty queue can perform it without change.
//
// States are high-level nodes: a queue of length L has shape L and holds the
// channel numbers, oldest first; the overflow state has shape (maximum + 1).
// There are no internal steps and no divergence, and each state's one
// minimal acceptance is its initials.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/fixed_array.h"
#include "lts/high_level_node.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "runtime/archive_input.h"

namespace Corvane {

// Owned through reference counts like every machine; immutable after
// construction, so any number of threads may read it, each through its own accessor.
class LazyBufferMachine : public Machine {
public:
    static constexpr std::uint32_t no_code = 0xFFFFFFFFu;
    // The largest capacity a buffer may have. Every queue length is a node
    // shape of its own, whose packing code is generated when a packer is made,
    // so the shapes' fields and the code grow with the square of the capacity.
    static constexpr unsigned int maximum_capacity = 256;

    // The (input, output) pairs by channel, the capacity, and the full and
    // empty events (0 for none). Throws Corvane::Exception for a capacity of 0
    // without a full event (such a queue would be full and empty at once) and
    // for a capacity above maximum_capacity.
    LazyBufferMachine(FixedArray<std::pair<unsigned int, unsigned int>> const& channels,
                      unsigned int maximum_queue_size, unsigned int full_event, unsigned int empty_event);
    // Empty, for loading.
    LazyBufferMachine();
    ~LazyBufferMachine() override;

    unsigned int maximum_queue_size() const { return maximum_queue_size_; }
    unsigned int full_event() const { return full_event_; }
    unsigned int empty_event() const { return empty_event_; }
    FixedArray<std::pair<unsigned int, unsigned int>> input_output_events() const;
    // The channel numbers of the queued items of the state, oldest first; empty for the overflow state.
    std::vector<unsigned int> events_in_buffer(Node const& node) const;

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    std::unique_ptr<Node> node_for_unpacking() const override;
    // The empty queue.
    std::unique_ptr<Node> root_node() const override;
    bool initials_are_min_acceptances() const override { return true; }
    bool has_divergence_markings() const override { return false; }
    bool is_explicitly_divergent(Node const&) const override { return false; }
    // Every channel event and the signal events that are not 0, whatever the flag.
    BitSet alphabet(bool include_tau) const override;
    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;

    unsigned int channel_count() const { return static_cast<unsigned int>(inputs_.size()); }
    // The transition code of the event: c for channel c's input, n + c for its
    // output, 2n for the full event, 2n + 1 for the empty event; no_code otherwise.
    std::uint32_t code_of(unsigned int event) const
    {
        return event < event_table_.size() ? event_table_[event] : no_code;
    }
    unsigned int event_of(std::uint32_t code) const;
    bool is_overflow(HighLevelNode const& node) const { return node.format() > maximum_queue_size_; }

    // Reads a buffer state by state, building each target in its own node
    // without allocating. One thread.
    class Accessor : public MachineAccessor {
    public:
        Accessor(LazyBufferMachine const& machine, Machine::Properties properties);
        ~Accessor() override;

        void setup_for_node(Node const& node) override;
        void setup_for_event(unsigned int event) override;
        BitSet const& initials() override { return initials_; }
        bool is_divergent(Canceller*) const override { return false; }
        std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Canceller*) const override
        {
            return nullptr;
        }
        std::uint64_t divergence_visited_states() const override { return 0; }
        bool diverges_by_own_internal_moves() const override { return false; }

        Node const& current_after() override { return target_; }
        unsigned int current_after_event() override { return machine_.event_of(code_); }
        bool has_current_after() override { return code_ != no_code; }
        void advance_after() override;
        void reset_after() override;

        BitSet const& current_min_acceptance() override { return initials_; }
        bool has_current_min_acceptance() override { return !acceptance_advanced_; }
        void advance_min_acceptance() override { acceptance_advanced_ = true; }
        void reset_min_acceptance() override { acceptance_advanced_ = false; }
        boost::shared_ptr<BitSet> current_min_acceptance_copy() override;

    private:
        // Moves the unfiltered cursor to the first transition at or after the
        // position (inputs 0 to n-1, then the output, then the empty event).
        void settle(unsigned int position);
        // Sets the code and builds its target; no_code ends the cursor.
        void take(std::uint32_t code);
        bool inputs_enabled() const;

        LazyBufferMachine const& machine_;
        HighLevelNode state_;
        HighLevelNode target_;
        std::uint32_t code_ = no_code;
        unsigned int position_ = 0;
        unsigned int filter_ = 0;
        BitSet initials_;
        bool acceptance_advanced_ = false;
    };

private:
    // The event table's consistency with the channels and the capacity; the
    // message of what is wrong, or empty.
    std::string fault() const;

    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        archive << boost::serialization::base_object<Machine>(*this);
        archive << inputs_ << outputs_ << event_table_;
        archive << maximum_queue_size_ << full_event_ << empty_event_;
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        archive >> boost::serialization::base_object<Machine>(*this);
        archive >> inputs_ >> outputs_ >> event_table_;
        archive >> maximum_queue_size_ >> full_event_ >> empty_event_;
        if (std::string const found = fault(); !found.empty())
            throw ArchiveError("Corvane::LazyBufferMachine: " + found);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    std::vector<std::uint32_t> inputs_;
    std::vector<std::uint32_t> outputs_;
    std::vector<std::uint32_t> event_table_;
    std::uint32_t maximum_queue_size_ = 0;
    std::uint32_t full_event_ = 0;
    std::uint32_t empty_event_ = 0;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::LazyBufferMachine, "Corvane::LazyBufferMachine")
