#pragma once

// A map from the states of one machine to values, keyed by the states' packed
// bytes: algorithms that number or mark states as they meet them (enumerating
// operators) keep one. Each distinct packed
// state is copied once into 2 MiB blocks of a packed-node store; one open
// addressing table per packed size compares keys as whole words. The map only
// grows; concurrent use goes through ShardedHashTableNodeMap.

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "lts/machine.h"
#include "lts/node_packer.h"
#include "lts/packed_node_store.h"
#include "runtime/fatal_error.h"
#include "runtime/hash.h"

namespace Corvane {

template <typename T>
class ShardedHashTableNodeMap;

// Owns its tables, and its store unless the caller supplied one. One thread at
// a time: callers that share a map take their own lock. Only the allocation of
// a new block takes the store's lock, so several maps may share one store.
template <typename T>
class HashTableNodeMap {
public:
    // The hash of a packed key of one size.
    struct Hasher {
        std::uint32_t bytes = 0;
        std::size_t operator()(void const* key) const { return key == nullptr ? 0 : hash_bytes(key, bytes); }
    };

    // Equality of packed keys of one size, word by word; the null key (the
    // table's empty key) equals only itself.
    struct Comparer {
        std::uint32_t words = 0;
        bool operator()(void const* a, void const* b) const
        {
            if (a == nullptr || b == nullptr)
                return a == b;
            auto const* x = static_cast<unsigned char const*>(a);
            auto const* y = static_cast<unsigned char const*>(b);
            for (std::uint32_t i = 0; i < words; ++i) {
                std::uint64_t u;
                std::uint64_t v;
                std::memcpy(&u, x + 8 * i, 8);
                std::memcpy(&v, y + 8 * i, 8);
                if (u != v)
                    return false;
            }
            return true;
        }
    };

    struct Result {
        // Valid until the next insertion into the table of the node's size.
        T* value;
        // The node's packed copy, in the store for the store's life.
        void const* packed;
        bool inserted;
    };

    explicit HashTableNodeMap(Machine const& machine)
        : owned_store_(std::make_unique<PackedNodeStore>()), store_(owned_store_.get())
    {
        make_tables(machine.node_packer());
    }

    // Packed copies go to the caller's store, which must outlive the map.
    HashTableNodeMap(Machine const& machine, PackedNodeStore& store) : store_(&store)
    {
        make_tables(machine.node_packer());
    }

    HashTableNodeMap(HashTableNodeMap const&) = delete;
    HashTableNodeMap& operator=(HashTableNodeMap const&) = delete;

    // The value stored for the node, inserting the value first when the node
    // is new. A node already present costs no allocation and keeps its value.
    Result lookup_or_insert(Node const& node, T const& value)
    {
        std::uint32_t bytes = packer_->bytes_required_for_node(node);
        void* place = store_->room_for(current_block_, bytes);
        packer_->pack_node(node, place);
        Table& table = table_of_size(bytes);
        auto found = table.find(place);
        if (found != table.end())
            return {&found->second, found->first, false};
        auto inserted = table.insert(typename Table::value_type(place, value)).first;
        PackedNodeStore::take(*current_block_, bytes);
        return {&inserted->second, place, true};
    }

    // The value of a packed node that is in the map.
    T& operator[](void const* packed)
    {
        T* value = find(packed);
        CORVANE_ASSERT(value != nullptr);
        return *value;
    }

private:
    friend class ShardedHashTableNodeMap<T>;
    using Table = google::dense_hash_map<void const*, T, Hasher, Comparer>;

    void make_tables(NodePacker const& packer)
    {
        packer_ = &packer;
        std::vector<unsigned int> sizes = packer.used_array_sizes();
        tables_.resize(sizes.back() + 1);
        for (unsigned int size : sizes) {
            tables_[size] = std::make_unique<Table>(0, Hasher{size}, Comparer{size / 8});
            tables_[size]->set_empty_key(nullptr);
        }
    }

    Table& table_of_size(std::uint32_t bytes)
    {
        CORVANE_ASSERT(bytes < tables_.size() && tables_[bytes] != nullptr);
        return *tables_[bytes];
    }

    // The stored value of a packed node, or null.
    T* find(void const* packed)
    {
        Table& table = table_of_size(packer_->bytes_required_for_node(packed));
        auto found = table.find(packed);
        return found == table.end() ? nullptr : &found->second;
    }

    // Adds the caller's packed bytes as a key (no copy) unless an equal key is
    // present; true when added.
    bool insert_without_copy(void const* packed, T const& value)
    {
        Table& table = table_of_size(packer_->bytes_required_for_node(packed));
        return table.insert(typename Table::value_type(packed, value)).second;
    }

    NodePacker const* packer_ = nullptr;
    std::unique_ptr<PackedNodeStore> owned_store_;
    PackedNodeStore* store_;
    PackedNodeStore::Block* current_block_ = nullptr;
    // Indexed by packed size in bytes; null for sizes the packer never makes.
    std::vector<std::unique_ptr<Table>> tables_;
};

} // namespace Corvane
