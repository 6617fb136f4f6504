#pragma once

// Who owns each state of a distributed check. Every state (its packed key) has
// exactly one owning node and, on that node, one owning worker thread, which
// stores it, decides whether it is new and expands it. The key space is shared
// out in proportion to each node's capacity through a table of slots: node n
// owns the slot numbers from boundary[n] up to boundary[n + 1], and a key's
// slot is the table entry its hash picks. Rank 0 shuffles the table once per
// check and every node receives a copy, so every node maps every key to the
// same owner.
//
// Nodes are numbered by MPI rank. Global worker numbers run node after node
// (node 0's workers first); a local worker number counts from 0 within its
// node. A node that reports no hardware threads counts as one worker.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/split_member.hpp>

#include "runtime/archive_input.h"
#include "runtime/hash.h"

namespace Corvane::Cluster {
class Configuration;
}

namespace Corvane::Cluster::MPI {

// Built once per check on the main thread; read-only afterwards, so any
// thread may route keys without a lock.
class ClusterExplorerWorkDistributor {
public:
    // Slot numbers are 16-bit: at most this many slots in all.
    static constexpr std::uint32_t maximum_slots = std::numeric_limits<std::uint16_t>::max();

    // The two tables as they cross from rank 0: the slot table, then the node
    // boundaries, each as its length and its 16-bit values.
    struct Tables {
        std::vector<std::uint16_t> slots;
        std::vector<std::uint16_t> boundaries;

        template <class Archive>
        void save(Archive& archive, unsigned int) const
        {
            save_numbers(archive, slots);
            save_numbers(archive, boundaries);
        }
        template <class Archive>
        void load(Archive& archive, unsigned int)
        {
            load_numbers(archive, slots);
            load_numbers(archive, boundaries);
        }
        BOOST_SERIALIZATION_SPLIT_MEMBER()

    private:
        template <class Archive>
        static void save_numbers(Archive& archive, std::vector<std::uint16_t> const& numbers)
        {
            std::uint64_t const count = numbers.size();
            archive << count;
            archive << boost::serialization::make_array(numbers.data(), numbers.size());
        }
        // A table longer than any distribution has is refused before anything grows.
        template <class Archive>
        static void load_numbers(Archive& archive, std::vector<std::uint16_t>& numbers)
        {
            std::uint64_t count = 0;
            archive >> count;
            if (count > std::uint64_t{maximum_slots} + 1)
                throw ArchiveError("a work distribution table of " + std::to_string(count) + " entries");
            numbers.resize(static_cast<std::size_t>(count));
            archive >> boost::serialization::make_array(numbers.data(), numbers.size());
        }
    };

    // Keeps the configuration, which must outlive the distributor. No tables yet.
    explicit ClusterExplorerWorkDistributor(Cluster::Configuration const& configuration);

    // Collective over the world, once per check before any key is routed:
    // rank 0 builds and shuffles the tables and every node receives them. A
    // distribution that does not fit the configuration raises an error naming
    // rank 0.
    void initialise();

    // Rank 0's part of initialise (and the tests'): the tables of the
    // configuration, the slot table shuffled by the minimal standard generator
    // from `seed`.
    void build_tables(std::uint32_t seed);
    // Installs tables received from rank 0 after checking that they describe a
    // distribution over this configuration's nodes.
    void set_tables(Tables tables);

    std::vector<std::uint16_t> const& slot_table() const { return slot_table_; }
    std::vector<std::uint16_t> const& node_boundaries() const { return node_boundaries_; }

    // The number of slots each node gets: its workers × 20 on homogeneous
    // nodes, else its workers × its speed; when that would pass the 16-bit
    // slot numbers the counts are scaled down in proportion, keeping at least
    // one slot for every node.
    static std::vector<std::uint32_t> slot_counts(Cluster::Configuration const& configuration);

    // The node that owns the key of `length` bytes. Needs the tables.
    std::uint32_t node_for_key(void const* key, std::uint32_t length) const
    {
        return node_for_slot(slot_for_key(key, length));
    }

    // The worker on `node` that owns the key; meaningful for the owning node.
    std::uint32_t worker_for_key(std::uint32_t node, void const* key, std::uint32_t length) const
    {
        std::size_t const entry = entry_for_key(key, length);
        Owner const owner = owners_[entry];
        return owner.node == node ? owner.worker : worker_for_slot(node, slot_table_[entry]);
    }

    // The node that owns a key and the worker on it that owns it, from one
    // hash and one look-up in a table made with the slot table.
    struct Owner {
        std::uint32_t node;
        std::uint32_t worker;
    };
    Owner owner_of_key(void const* key, std::uint32_t length) const { return owners_[entry_for_key(key, length)]; }

    // The same in two steps, with the key hashed once: the key's slot, the
    // node that owns a slot, and the worker on that node that owns it.
    std::uint32_t slot_for_key(void const* key, std::uint32_t length) const;
    std::uint32_t node_for_slot(std::uint32_t slot) const
    {
        std::uint32_t low = 0;
        std::uint32_t high = static_cast<std::uint32_t>(node_boundaries_.size()) - 1;
        while (high - low > 1) {
            std::uint32_t const middle = (low + high) / 2;
            if (slot >= node_boundaries_[middle])
                low = middle;
            else
                high = middle;
        }
        return low;
    }
    std::uint32_t worker_for_slot(std::uint32_t node, std::uint32_t slot) const
    {
        return (slot - std::uint32_t{node_boundaries_[node]}) % workers_[node];
    }

    // The node's share of the slots in percent.
    double percentage_share(std::uint32_t node) const;
    // The node's worker count (at least 1).
    std::uint32_t workers_on_node(std::uint32_t node) const { return workers_[node]; }
    // For a global worker number below total_worker_count().
    std::uint32_t node_for_worker(std::uint32_t global_worker) const;
    std::uint32_t gloal_worker_id(std::uint32_t node, std::uint32_t local_worker) const;
    std::uint32_t local_worker_id(std::uint32_t global_worker) const;
    // The threads that decode incoming node blocks on the node: one per 8 workers, at least one.
    std::uint32_t incoming_processors_on_node(std::uint32_t node) const;
    std::uint32_t total_worker_count() const;
    std::uint32_t total_incoming_processors_count() const;
    std::uint32_t node_count() const { return static_cast<std::uint32_t>(workers_.size()); }

private:
    // The slot-table entry that the key's hash picks: the high half of hash x
    // entries, as even a spread as the remainder of the division, for a
    // multiplication. hash_bytes inlines: every successor is routed on a
    // worker's hot path, and every key received is routed again to its worker.
    // One-word keys, the commonest, are hashed at a constant length, whose
    // short path inlines whole; the hash is the same as at any length.
    std::size_t entry_for_key(void const* key, std::uint32_t length) const
    {
        std::uint64_t const hash = length == 8 ? hash_bytes(key, 8) : hash_bytes(key, length);
        return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * slot_table_.size()) >> 64);
    }
    // Fills the owner of every slot-table entry.
    void index_owners();

    std::vector<std::uint16_t> slot_table_;
    std::vector<Owner> owners_; // by slot-table entry
    std::vector<std::uint16_t> node_boundaries_;
    Cluster::Configuration const* configuration_;
    // Each node's worker count as the distribution counts it (at least 1).
    std::vector<std::uint32_t> workers_;
};

} // namespace Corvane::Cluster::MPI
