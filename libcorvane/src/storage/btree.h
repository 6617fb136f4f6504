#pragma once

// The B-tree key store: fixed-size records (a key followed by its value) in a
// B-tree whose nodes are blocks of a block cache. It holds the visited states of
// the breadth-first explorers (one tree per packed-state size) and each ply's new
// states, and serves as the engine's general sorted set of fixed-size keys. It
// offers lookup, single insertion and bulk insertion of sorted batches; keys are
// never removed. Iteration and the node compressor are in btree_iterators.h and
// btree_node_compression.h.

#include "storage/iterator.h"
#include "storage/key_words.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace Corvane {

class CachingStorageManager;
class Compression;
class StorageManager;

// One owner. A tree, its iterators and every tree sharing its block cache are
// used by one thread at a time; lookups count as uses (they move cache locks).
//
// Node layout, one block of the cache's block size B:
//   byte 0       leaf flag (1 leaf, 0 internal), bytes 1-3 zero
//   bytes 4-7    key count n, u32
//   from 8       2t - 1 entries of key size + value size bytes (key, then value)
//   then         2t u32 child block references (internal nodes: 0 to n set)
// Every node but the root holds between t - 1 and 2t - 1 keys, strictly ascending.
class BTree {
public:
    // Orders keys of `words` 64-bit words as unsigned byte strings.
    class KeyComparator {
    public:
        explicit KeyComparator(std::uint32_t words) : words_(words) {}
        bool operator()(void const* a, void const* b) const;

    private:
        std::uint32_t words_;
    };

    class KeyEqComparator {
    public:
        explicit KeyEqComparator(std::uint32_t words) : words_(words) {}
        bool operator()(void const* a, void const* b) const;

    private:
        std::uint32_t words_;
    };

    // Told of every record of a bulk insertion whose key the tree did not hold,
    // in ascending key order; returns the value (value size bytes) to store.
    // One that sets reports_held_keys_ is also told, in ascending key order
    // among themselves, of the records whose key the tree held when they came.
    // It must not use the same tree.
    class BulkInserter {
    public:
        virtual ~BulkInserter() = default;
        virtual void const* found_new_key(void const* key, void const* value) = 0;
        virtual void found_held_key(void const* /*key*/) {}
        bool reports_held_keys() const { return reports_held_keys_; }

    protected:
        bool reports_held_keys_ = false;
    };

    class OrderedIter;
    class MemoryEfficientIter;
    class NodeCompression;

    BTree(StorageManager* manager, std::uint64_t key_size, std::uint64_t value_size);
    // A tree with a block cache of its own: 8192-byte blocks when `in_memory`,
    // else 131072-byte ones.
    BTree(std::uint64_t key_size, std::uint64_t value_size, bool in_memory);
    BTree(BTree const&) = delete;
    BTree& operator=(BTree const&) = delete;
    ~BTree();

    // The minimum degree for entries of `entry_size` bytes in blocks of `block_size`.
    static std::uint32_t compute_t(std::uint32_t entry_size, std::uint32_t block_size);
    static std::uint32_t storage_block_size(bool in_memory) { return in_memory ? 8192 : 131072; }
    // Bytes of a tree's block cache: 16 MiB, under an address-space limit at
    // most a 256th of it (2 MiB at least).
    static std::uint32_t storage_cache_bytes();
    static std::uint32_t storage_cache_entries(bool in_memory)
    {
        return storage_cache_bytes() / storage_block_size(in_memory);
    }
    // The fewest blocks a cache shared out between workers keeps: room for
    // several descents at once and for a leaf's neighbours (2 MiB in memory).
    static std::uint32_t least_cache_entries(bool in_memory) { return in_memory ? 256 : 16; }
    static std::uint32_t backing_store_page_size(bool in_memory) { return storage_block_size(in_memory) / 16; }
    static std::unique_ptr<CachingStorageManager> construct_storage_manager(std::uint32_t block_size);
    static std::unique_ptr<Compression> allocate_compressor();

    bool lookup(void const* key, void* value_out) const;
    // Null when the record was inserted; the address of the stored value inside
    // its cached node when the key was present (nothing is then stored).
    void const* insert_or_value(void const* key, void const* value);
    bool insert(void const* key, void const* value) { return insert_or_value(key, value) == nullptr; }
    bool insert(void const* record) { return insert(record, static_cast<unsigned char const*>(record) + key_size_); }
    // Records strictly ascending by key; `inserter` may be null (the records'
    // own values are then stored). One tree takes either bulk or single
    // insertions over its life, never both.
    void insert_multiple_key_values(void const** records, std::uint32_t count, BulkInserter* inserter);

    bool is_empty() const;
    std::uint16_t maximum_keys_per_node() const { return maximum_keys_; }
    // Block bytes per stored key beyond the key and its value.
    double overhead() const;

    std::uint32_t key_size() const { return key_size_; }
    std::uint32_t value_size() const { return value_size_; }
    std::uint32_t entry_size() const { return entry_size_; }
    std::uint32_t key_words() const { return key_size_ / 8; }
    std::uint32_t block_size() const;
    StorageManager& storage_manager() const { return *manager_; }

private:
    friend class OrderedIter;
    friend class MemoryEfficientIter;
    friend class NodeCompression;

    // A node on the path from the root; descended_to: the child that the bulk
    // insertion under way last went down to from it (not_descended: none).
    struct PathEntry {
        std::uint32_t reference;
        std::uint32_t child_position;
        unsigned char* node;
        std::uint32_t descended_to;
    };
    static constexpr std::uint32_t not_descended = 0xFFFFFFFFu;
    static constexpr int path_capacity = 64;

    // Node fields.
    static bool is_leaf(unsigned char const* node) { return node[0] == 1; }
    static std::uint32_t key_count(unsigned char const* node)
    {
        std::uint32_t n;
        std::memcpy(&n, node + 4, 4);
        return n;
    }
    static void set_key_count(unsigned char* node, std::uint32_t n) { std::memcpy(node + 4, &n, 4); }
    unsigned char* entry(unsigned char* node, std::uint32_t i) const
    {
        return node + 8 + std::uint64_t{i} * entry_size_;
    }
    unsigned char const* entry(unsigned char const* node, std::uint32_t i) const
    {
        return node + 8 + std::uint64_t{i} * entry_size_;
    }
    std::uint32_t child(unsigned char const* node, std::uint32_t i) const
    {
        std::uint32_t reference;
        std::memcpy(&reference, node + 8 + entry_area_size_ + std::uint64_t{i} * 4, 4);
        return reference;
    }
    void set_child(unsigned char* node, std::uint32_t i, std::uint32_t reference) const
    {
        std::memcpy(node + 8 + entry_area_size_ + std::uint64_t{i} * 4, &reference, 4);
    }
    bool is_full(unsigned char const* node) const { return key_count(node) == maximum_keys_; }

    int compare(void const* a, void const* b) const { return compare_key_words(a, b, key_size_ / 8); }
    // The first entry in [low, high) whose key is not below `key` (high when none).
    std::uint32_t search(unsigned char const* node, void const* key, std::uint32_t low, std::uint32_t high) const;
    // The first entry whose key is not below `key`, and whether it equals it.
    std::uint32_t lower_bound(unsigned char const* node, void const* key, bool& equal) const;
    // The same from entry `first` on, for a key expected near it: the sorted
    // records of a bulk insertion each start where the one before was placed.
    std::uint32_t lower_bound_after(unsigned char const* node, void const* key, bool& equal, std::uint32_t first) const;

    unsigned char* pointer(std::uint32_t reference) const;
    unsigned char* lock(std::uint32_t reference) const;
    void unlock(std::uint32_t reference) const;
    void mark_dirty(std::uint32_t reference) const;

    std::uint32_t node_create(unsigned char*& node);
    std::uint32_t node_get_child_or_create(std::uint32_t parent_reference, unsigned char* parent, std::uint32_t index,
                                           unsigned char*& child_node);
    void node_split(unsigned char* parent, unsigned char* full_child, std::uint32_t index);
    void grow_root_if_full();
    // Splits the full child at `index` of `node` on the way down; afterwards the
    // key belongs under the child the result names, or -1 when it is the key
    // promoted into `node` (at entry `index`).
    int split_child_on_descent(std::uint32_t reference, unsigned char* node, std::uint32_t child_reference,
                               unsigned char* child_node, std::uint32_t index, void const* key);

    void push_path(std::uint32_t reference, std::uint32_t child_position, unsigned char* node);
    void pop_path();
    void const* node_insert_non_full(std::uint32_t reference, unsigned char* node, void const* key, void const* value);
    void insert_multiple_on_insertion_path(void const** records, std::uint32_t count, BulkInserter* inserter);
    void bulk_start_node(void const* key);
    std::uint32_t bulk_run_length(void const** records, std::uint32_t count, unsigned char const* leaf,
                                  std::uint32_t lo) const;

    std::uint16_t key_size_;
    std::uint16_t value_size_;
    std::uint16_t entry_size_;
    std::uint16_t t_;
    std::uint16_t maximum_keys_;
    std::int8_t path_depth_ = -1;
    bool owns_storage_manager_ = false;
    std::uint32_t entry_area_size_;
    StorageManager* manager_;
    std::uint32_t root_reference_ = 0;
    unsigned char* root_ = nullptr;
    PathEntry path_[path_capacity];
};

} // namespace Corvane
