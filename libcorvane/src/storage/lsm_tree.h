#pragma once

// The log-structured merge tree key store: a write-optimised store for each
// ply's new states. Records (a key followed by its value, ordered as in the
// B-tree) arrive in large unsorted batches through an Accessor, are sorted into
// immutable tables of one 2 MiB block each, and the tables are merged level by
// level as they arrive, so that each record is rewritten a few times in long
// sequential runs. There is no lookup: the store is read once, in key order,
// through lsm_tree::OrderedIterator (lsm_tree_iterators.h).

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace Corvane {

class CachingStorageManager;
class Compression;
class StorageManager;

// One owner. The tree, its accessors, its iterators and every tree sharing its
// block cache are used by one thread at a time.
//
// Table block layout: u32 record count n (1 to keys per table), 4 zero bytes,
// then n records strictly ascending by key.
class LSMTree {
public:
    static constexpr std::uint32_t table_block_size = 2097152;
    static constexpr std::uint32_t table_header_size = 8;

    // Orders record addresses by key.
    class KeyComparator {
    public:
        explicit KeyComparator(LSMTree const& tree) : tree_(&tree) {}
        bool operator()(void const* a, void const* b) const { return tree_->compare_keys(a, b) < 0; }

    private:
        LSMTree const* tree_;
    };

    // An immutable sorted table: its key range and its block. Owned by the
    // level that lists it (or by a merge while it runs).
    class SortedTable {
    public:
        SortedTable(std::uint32_t key_size, std::uint32_t reference)
            : first_key_(new unsigned char[key_size]), last_key_(new unsigned char[key_size]), reference_(reference)
        {}
        unsigned char const* first_key() const { return first_key_.get(); }
        unsigned char const* last_key() const { return last_key_.get(); }
        std::uint32_t reference() const { return reference_; }

    private:
        friend class LSMTree;
        std::unique_ptr<unsigned char[]> first_key_;
        std::unique_ptr<unsigned char[]> last_key_;
        std::uint32_t reference_;
    };

    // Level 0 keeps tables in arrival order (they may overlap); deeper levels
    // keep them ordered by key with disjoint ranges.
    struct Level {
        std::vector<SortedTable*> tables;
        std::uint32_t maximum_tables;
    };

    // The batch writer: gathers records in memory and, when flushed, sorts them
    // into a new table of its target tree. One owner; the thread of the target
    // tree flushes it.
    class Accessor {
    public:
        // The capacity is always as many records as fit in a table block.
        Accessor(std::uint32_t record_size, std::uint32_t capacity);
        Accessor(Accessor const&) = delete;
        Accessor& operator=(Accessor const&) = delete;
        // Frees the records without flushing them.
        ~Accessor();

        void set_backing_store(LSMTree* tree) { target_ = tree; }
        bool is_full() const { return used_ == capacity_; }
        bool is_empty() const { return used_ == 0; }
        std::uint32_t used() const { return used_; }
        std::uint32_t capacity() const { return capacity_; }
        // The address of the next record slot (record size bytes), flushing first when full.
        void* take_next_slot();
        // The slots left, k of them taken at once (at most those left, no
        // flush), and the last k taken given back unwritten.
        std::uint32_t remaining_slots() const { return capacity_ - used_; }
        unsigned char* take_slots(std::uint32_t k);
        void return_slots(std::uint32_t k);
        void insert(void const* record);
        void flush();

    private:
        SortedTable* sort_sorted_table();

        LSMTree* target_ = nullptr;
        std::uint32_t record_words_;
        std::uint32_t used_ = 0;
        std::uint32_t capacity_;
        unsigned char* records_;
        unsigned char* next_;
        std::vector<void const*> order_;
    };

    class TableCompression;

    LSMTree(StorageManager* manager, std::uint32_t key_size, std::uint32_t value_size);
    // A tree with a block cache of its own (2 MiB blocks, 20 entries).
    LSMTree(std::uint32_t key_size, std::uint32_t value_size, bool in_memory);
    LSMTree(LSMTree const&) = delete;
    LSMTree& operator=(LSMTree const&) = delete;
    ~LSMTree();

    static std::uint32_t storage_block_size(bool) { return table_block_size; }
    static std::uint32_t storage_cache_entries(bool) { return 20; }
    // Merges of tables keep their whole cache: it is not shared out.
    static std::uint32_t least_cache_entries(bool) { return 20; }
    static std::uint32_t backing_store_page_size(bool) { return 131072; }
    static std::unique_ptr<Compression> allocate_compressor();

    int compare_keys(void const* a, void const* b) const;

    // Takes ownership; when level 0 is full it is first merged into level 1.
    void add_sorted_table(SortedTable* table);
    // Merges all of level 0 into level 1.
    void prepare_for_iterating();
    SortedTable* allocate_sorted_table();
    void free_sorted_table(SortedTable* table);
    std::uint32_t* sorted_table_used_slots(SortedTable const& table) const;
    unsigned char* sorted_table_key_array(SortedTable const& table) const;

    // {first, end}: the tables of `level` whose key ranges meet [low, high]; an
    // empty range is where such tables would be inserted.
    std::pair<std::uint32_t, std::uint32_t> overlapping_tables(std::uint32_t level, void const* low,
                                                               void const* high) const;
    // Replaces tables of level `upper` and of level `lower` (= upper + 1) by
    // their merged contents, placed in level `lower` at lower_range.first.
    void merge(std::uint32_t upper, std::pair<std::uint32_t, std::uint32_t> upper_range, std::uint32_t lower,
               std::pair<std::uint32_t, std::uint32_t> lower_range);
    // Pushes the first tables of an over-full level one level down.
    void compact(std::uint32_t level);

    bool is_empty() const;
    std::uint32_t maximum_keys_per_node() const { return keys_per_table_; }
    double overhead() const;

    std::uint32_t key_size() const { return key_size_; }
    std::uint32_t key_words() const { return key_words_; }
    std::uint32_t value_size() const { return value_size_; }
    std::uint32_t entry_size() const { return entry_words_ * 8; }
    std::uint32_t entry_words() const { return entry_words_; }
    std::deque<Level> const& levels() const { return levels_; }
    StorageManager& storage_manager() const { return *manager_; }

private:
    class MergeOutput;

    std::uint32_t key_size_;
    std::uint32_t key_words_;
    std::uint32_t value_size_;
    std::uint32_t entry_words_;
    std::uint32_t keys_per_table_;
    StorageManager* manager_;
    bool owns_storage_manager_ = false;
    std::deque<Level> levels_;
};

} // namespace Corvane
