#pragma once

// An explicit view of any machine that explores nothing in advance: a node of
// the inner machine gets a 32-bit number the first time any thread meets it,
// and the number leads back to the node. The refinement checker uses it where
// it needs numbered states of a machine it has not explored, and LazyEnumerate
// returns it.
//
// Numbers are handed out by shards, each under its own mutex, so that many
// threads can number at once: the k-th new node (from 0) of shard s gets
// s + k * shard_count, so the number names its shard and its place in it.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "lts/enumerated_machine.h"
#include "lts/int_node.h"
#include "lts/operators/altered_machine.h"
#include "lts/packed_node_store.h"
#include "storage/hash_table_node_map.h"

namespace Corvane {

// Owned through reference counts like every machine; it only grows while it
// lives, and it is its own altered machine (the inner machine is the
// original). Any number of threads may encode and unencode at once.
class LazyEnumeratedMachine : public EnumeratedMachine, public AlteredMachine {
public:
    // Shards for the hardware thread count the system reports.
    LazyEnumeratedMachine(boost::intrusive_ptr<Machine> const& inner, Node const& root);
    // Sixteen shards per hardware thread, or 64 when the count given is 0.
    LazyEnumeratedMachine(boost::intrusive_ptr<Machine> const& inner, Node const& root, unsigned int hardware_threads);
    ~LazyEnumeratedMachine() override;

    // The number of a node of the inner machine, taken now when it is new.
    unsigned int encode_node(Node const& node) const;
    std::vector<std::unique_ptr<Node>> encode_node_list(std::vector<std::unique_ptr<Node>> const& nodes) const;
    // Writes the node with this number (one this machine gave) into a node of the inner machine.
    void unencode_node(unsigned int number, Node& out) const;
    // A new inner node for each entry; a null entry stays null.
    std::vector<std::unique_ptr<Node>> unencode_node_list(std::vector<std::unique_ptr<Node>> const& nodes) const;

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    bool initials_are_min_acceptances() const override { return inner_->initials_are_min_acceptances(); }
    bool has_divergence_markings() const override { return inner_->has_divergence_markings(); }
    bool is_explicitly_divergent(Node const& node) const override;
    BitSet alphabet(bool include_tau) const override { return inner_->alphabet(include_tau); }

    using Machine::divide_behaviour;
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    unsigned int division_type(Behaviour const&) const override { return 1; }
    unsigned int division_alignment(Behaviour const&) const override { return 0; }
    std::vector<boost::intrusive_ptr<Machine>> component_machines() const override { return {inner_}; }
    std::unique_ptr<EnumeratedMachineAccessor> new_enumerated_accessor(Properties properties) const override;

    boost::intrusive_ptr<Machine> const& inner_machine() const { return inner_; }
    unsigned int shard_count() const { return shard_count_; }

private:
    // One part of the numbering: the numbers it gave and the nodes behind them.
    struct HashTableShard {
        HashTableShard(Machine const& inner, PackedNodeStore& store, unsigned int index);

        std::mutex mutex;
        // Wider than a number, so that running past the last one is seen.
        std::uint64_t next_number;
        HashTableNodeMap<unsigned int> node_map;
        // The packed nodes (kept in the store) in order of numbering.
        std::deque<void const*> nodes;
    };

    boost::intrusive_ptr<Machine> inner_;
    unsigned int shard_count_;
    // Shared by the shards' node maps; declared before them so that it outlives them.
    PackedNodeStore store_;
    std::vector<std::unique_ptr<HashTableShard>> shards_;
};

// Reads a lazily enumerated machine through an accessor of its inner machine,
// numbering successors as the cursor reaches them. One thread.
class LazyEnumeratedMachineAccessor : public EnumeratedMachineAccessor {
public:
    LazyEnumeratedMachineAccessor(LazyEnumeratedMachine const& machine, Machine::Properties properties);
    ~LazyEnumeratedMachineAccessor() override;

    void setup_for_node(Node const& node) override;
    void setup_for_enumerated_node(unsigned int state) override;
    void setup_for_event(unsigned int event) override;
    BitSet const& initials() override { return inner_->initials(); }

    bool is_explicitly_divergent() const override { return inner_->is_explicitly_divergent(); }
    bool is_divergent(Canceller* canceller) const override { return inner_->is_divergent(canceller); }
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Canceller* canceller) const override;
    std::uint64_t divergence_visited_states() const override { return inner_->divergence_visited_states(); }
    bool diverges_by_own_internal_moves() const override { return false; }

    Node const& current_after() override { return after_node_; }
    unsigned int current_after_event() override { return inner_->current_after_event(); }
    bool has_current_after() override { return inner_->has_current_after(); }
    void advance_after() override;
    void reset_after() override;

    BitSet const& current_min_acceptance() override { return inner_->current_min_acceptance(); }
    bool has_current_min_acceptance() override { return inner_->has_current_min_acceptance(); }
    void advance_min_acceptance() override { inner_->advance_min_acceptance(); }
    void reset_min_acceptance() override { inner_->reset_min_acceptance(); }
    boost::shared_ptr<BitSet> current_min_acceptance_copy() override { return inner_->current_min_acceptance_copy(); }

private:
    // Numbers the inner cursor's successor, when it has one.
    void setup_after();

    LazyEnumeratedMachine const& lazy_machine_;
    std::unique_ptr<MachineAccessor> inner_;
    std::unique_ptr<Node> scratch_;
};

// Stops the process when a lazily enumerated state would need a number beyond
// the 32-bit range: a wrapped number would name another state.
void check_lazy_number_limit(std::uint64_t number);

} // namespace Corvane
