#pragma once

// A node map for many threads at once: the packed states are spread by hash
// over many shards, each a node map under its own lock, so that threads seldom
// wait for one another. The map keeps the callers' packed bytes as keys rather
// than copying them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lts/machine.h"
#include "lts/node_packer.h"
#include "runtime/hash.h"
#include "runtime/system_resources.h"
#include "storage/hash_table_node_map.h"

namespace Corvane {

// Owns its shards. Any number of threads may call lookup and insert at once:
// equal packed nodes go to the same shard, whose mutex serialises the work on
// it; the shard list never changes after construction.
template <typename T>
class ShardedHashTableNodeMap {
public:
    // Sixteen shards per hardware thread; 64 when the system cannot tell.
    static std::size_t shard_count_for(unsigned int hardware_threads)
    {
        return hardware_threads == 0 ? 64 : 16 * std::size_t{hardware_threads};
    }

    explicit ShardedHashTableNodeMap(Machine const& machine) : packer_(&machine.node_packer())
    {
        std::size_t count = shard_count_for(hardware_thread_count());
        shards_.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            shards_.push_back(std::make_unique<Shard>(machine));
    }

    ShardedHashTableNodeMap(ShardedHashTableNodeMap const&) = delete;
    ShardedHashTableNodeMap& operator=(ShardedHashTableNodeMap const&) = delete;

    // The packed node's value, when it is in the map.
    std::optional<T> lookup(void const* packed) const
    {
        Shard& shard = shard_of(packed);
        std::lock_guard<std::mutex> lock(shard.mutex);
        T const* value = shard.map.find(packed);
        return value == nullptr ? std::nullopt : std::optional<T>(*value);
    }

    // Adds the packed node with the value and answers true when it is absent;
    // otherwise answers false and keeps the stored value. The map keeps the
    // caller's address as the key: the bytes must stay alive and unchanged for
    // the life of the map.
    bool insert(void const* packed, T const& value)
    {
        Shard& shard = shard_of(packed);
        std::lock_guard<std::mutex> lock(shard.mutex);
        return shard.map.insert_without_copy(packed, value);
    }

    std::size_t shard_count() const { return shards_.size(); }

private:
    struct Shard {
        explicit Shard(Machine const& machine) : map(machine) {}
        std::mutex mutex;
        HashTableNodeMap<T> map;
    };

    // The shard comes from the high half of the hash: each shard's table takes
    // its buckets from the low bits of the same hash, which all keys of a shard
    // would otherwise share.
    Shard& shard_of(void const* packed) const
    {
        std::uint64_t hash = hash_bytes(packed, packer_->bytes_required_for_node(packed));
        return *shards_[static_cast<std::uint32_t>(hash >> 32) % shards_.size()];
    }

    NodePacker const* packer_;
    std::vector<std::unique_ptr<Shard>> shards_;
};

} // namespace Corvane
