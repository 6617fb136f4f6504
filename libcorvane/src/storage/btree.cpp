/*
 * Keeps fixed-size key and value entries in a B-tree whose nodes are blocks of a storage manager,
 * named by 32-bit references and used through pointers while locked. An insertion splits a full
 * child before entering it, so the parent has room for the key that comes up. The nodes of the
 * last insertion stay locked in path_, and the next insertion climbs from its end only as far as
 * its key requires. Bulk insertion shares that path and merges a run of ascending records into one
 * leaf at a time. The root has a further lock of its own for the tree's lifetime.
 */
#include "storage/btree.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/address_space.h"
#include "runtime/fatal_error.h"
#include "storage/backing_store.h"
#include "storage/btree_node_compression.h"
#include "storage/caching_storage_manager.h"
#include "storage/key_words.h"
#include "storage/storage_manager.h"

namespace Corvane {

namespace {

constexpr auto needed_again = BackingStore::BlockNeed::NeededAgain;

// Where a bulk insertion puts the records that go into one leaf, worked out by
// bulk_run_length: for each of the `added` new records, its index among the
// records and the number of the leaf's keys below it. Sized to the largest
// node met; one per thread, since trees on several threads insert at once.
// An insertion that tells an inserter of its new records copies them out first.
struct LeafMerge {
    std::vector<std::uint32_t> record_indices;
    std::vector<std::uint32_t> keys_below;
    // Only the first `added` slots of both vectors count; later ones may hold leftovers of earlier
    // runs.
    std::uint32_t added = 0;
};
thread_local LeafMerge leaf_merge;

} // namespace

bool BTree::KeyComparator::operator()(void const* a, void const* b) const
{
    return key_words_less(a, b, words_);
}

bool BTree::KeyEqComparator::operator()(void const* a, void const* b) const
{
    return key_words_equal(a, b, words_);
}

// A node is 8 header bytes, 2t - 1 entries and 2t child references of 4 bytes, which makes 12 +
// (2t - 1) * (entry_size + 4) bytes; this is the largest t that fits. Blocks of 4096 bytes with
// 16-byte entries give 4084 / 20 = 204, so t is 102 and a node holds 203 keys in 4072 bytes.
std::uint32_t BTree::compute_t(std::uint32_t entry_size, std::uint32_t block_size)
{
    return ((block_size - 12) / (entry_size + 4) + 1) / 2;
}

BTree::BTree(StorageManager* manager, std::uint64_t key_size, std::uint64_t value_size)
    : key_size_(static_cast<std::uint16_t>(key_size)), value_size_(static_cast<std::uint16_t>(value_size)),
      entry_size_(static_cast<std::uint16_t>(key_size + value_size)), manager_(manager)
{
    // Entries are compared and moved as whole 64-bit words. A value size of 0 is allowed and makes
    // the tree a set of keys.
    CORVANE_ASSERT(key_size > 0 && key_size % 8 == 0 && value_size % 8 == 0);
    std::uint32_t t = compute_t(entry_size_, manager->block_size());
    // With t = 1 a split would leave both halves without a key.
    CORVANE_ASSERT(t >= 2);
    t_ = static_cast<std::uint16_t>(t);
    maximum_keys_ = static_cast<std::uint16_t>(2 * t - 1);
    entry_area_size_ = std::uint32_t{maximum_keys_} * entry_size_;
    // Comes last, because node_create lays the node out by entry_area_size_. The lock it returns
    // with is the root's lasting one.
    root_reference_ = node_create(root_);
}

BTree::BTree(std::uint64_t key_size, std::uint64_t value_size, bool in_memory)
    : BTree(construct_storage_manager(storage_block_size(in_memory)).release(), key_size, value_size)
{
    // Makes the destructor delete the manager, which it does only after the last unlock.
    owns_storage_manager_ = true;
}

BTree::~BTree()
{
    for (int i = path_depth_; i >= 0; --i)
        unlock(path_[i].reference);
    unlock(root_reference_);
    if (owns_storage_manager_)
        delete manager_;
}

std::uint32_t BTree::storage_cache_bytes()
{
    return static_cast<std::uint32_t>(fit_to_address_space(16777216, 256, 2097152));
}

std::unique_ptr<CachingStorageManager> BTree::construct_storage_manager(std::uint32_t block_size)
{
    std::unique_ptr<Compression> compressor = allocate_compressor();
    // The cache is sized in blocks, and the count must fit 16 bits: 16777216 bytes in blocks of
    // 4096 make 4096.
    return std::make_unique<CachingStorageManager>(block_size,
                                                   static_cast<std::uint16_t>(storage_cache_bytes() / block_size),
                                                   compressor, Compression::Type::Default, nullptr);
}

std::unique_ptr<Compression> BTree::allocate_compressor()
{
    return std::make_unique<NodeCompression>();
}

std::uint32_t BTree::block_size() const
{
    return manager_->block_size();
}

// Looking at the root is enough: a root made by growing receives a key from the split at once.
bool BTree::is_empty() const
{
    return key_count(root_) == 0;
}

// The bytes per entry of a full node that are not the entry itself. With 4096-byte blocks, 203
// keys and 16-byte entries this is 848 / 203, about 4.2.
double BTree::overhead() const
{
    return (double(block_size()) - double(maximum_keys_) * entry_size_) / maximum_keys_;
}

// Binary search for the first entry in [low, high) that is not below the key; returns high when
// all of them are below it. Entries before `low` must already be known to be below the key, and
// the one at `high`, if there is one, not below it.
std::uint32_t BTree::search(unsigned char const* node, void const* key, std::uint32_t low, std::uint32_t high) const
{
    if (key_size_ == 8) {
        // Single-word keys, the common case, compare as integers.
        std::uint64_t const word = __builtin_bswap64(key_word(key, 0));
        while (low < high) {
            std::uint32_t const middle = (low + high) / 2;
            if (__builtin_bswap64(key_word(entry(node, middle), 0)) < word)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    while (low < high) {
        std::uint32_t middle = (low + high) / 2;
        if (compare(entry(node, middle), key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::uint32_t BTree::lower_bound(unsigned char const* node, void const* key, bool& equal) const
{
    std::uint32_t const low = search(node, key, 0, key_count(node));
    // The range check comes first, as an entry past the key count was never written.
    equal = low < key_count(node) && key_words_equal(entry(node, low), key, key_size_ / 8);
    return low;
}

// Finds the same place as lower_bound, provided that every entry before `first` is below the key.
// From first = 5 among 20 keys, a key whose place is 9 is probed at 5, 7 and 11, and search then
// looks at 8 to 10. With `first` equal to the key count nothing is probed and the count is
// returned.
std::uint32_t BTree::lower_bound_after(unsigned char const* node, void const* key, bool& equal,
                                       std::uint32_t first) const
{
    // Probes first, first + 2, first + 6, first + 14, ... (each gap twice the
    // last) until one is not below the key, then searches the last gap: the
    // cost grows with the distance from the previous place, and the probes
    // stay near it, on cache lines the previous search has mostly loaded.
    std::uint32_t const n = key_count(node);
    std::uint32_t low = first;
    std::uint32_t high = n;
    for (std::uint32_t step = 1; low < n; step *= 2) {
        std::uint32_t const probe = std::min(n - 1, low + step - 1);
        if (compare(entry(node, probe), key) >= 0) {
            high = probe;
            break;
        }
        low = probe + 1;
    }
    low = search(node, key, low, high);
    equal = low < n && key_words_equal(entry(node, low), key, key_size_ / 8);
    return low;
}

unsigned char* BTree::pointer(std::uint32_t reference) const
{
    return static_cast<unsigned char*>(manager_->block_ref_to_ptr(reference));
}

// Every lock needs one unlock. Locks on a block add up: the root may be held by the tree and by
// the path at once.
unsigned char* BTree::lock(std::uint32_t reference) const
{
    manager_->lock_block(reference, this, needed_again);
    return pointer(reference);
}

void BTree::unlock(std::uint32_t reference) const
{
    manager_->unlock_block(reference, needed_again);
}

void BTree::mark_dirty(std::uint32_t reference) const
{
    manager_->mark_block_as_dirty(reference);
}

// The new node is an empty leaf and comes back locked; the caller must unlock it or keep it.
std::uint32_t BTree::node_create(unsigned char*& node)
{
    std::uint32_t reference = manager_->malloc_block(this);
    node = pointer(reference);
    // Entries past the key count are never read; the header and the child
    // references (0: none) are, so only they are cleared.
    std::memset(node, 0, 8);
    std::memset(node + 8 + entry_area_size_, 0, manager_->block_size() - 8 - entry_area_size_);
    node[0] = 1;
    return reference;
}

// Returns the child locked. A reference of 0 is filled with a new empty leaf, and the parent is
// then marked dirty because its child slot changed.
std::uint32_t BTree::node_get_child_or_create(std::uint32_t parent_reference, unsigned char* parent,
                                              std::uint32_t index, unsigned char*& child_node)
{
    std::uint32_t reference = child(parent, index);
    if (reference != 0) {
        child_node = lock(reference);
        return reference;
    }
    reference = node_create(child_node);
    set_child(parent, index, reference);
    mark_dirty(parent_reference);
    return reference;
}

// Splits a child of 2t - 1 keys around its middle one. With t = 102, entries 0 to 100 stay, 101
// moves up into the parent at `index`, and 102 to 202 go to a new sibling on the right. The parent
// must have room for one more key. Marking the parent and the child dirty is left to the caller.
void BTree::node_split(unsigned char* parent, unsigned char* full_child, std::uint32_t index)
{
    unsigned char* sibling;
    std::uint32_t sibling_reference = node_create(sibling);
    std::uint32_t const t = t_;
    sibling[0] = full_child[0];
    set_key_count(full_child, t - 1);
    set_key_count(sibling, t - 1);
    memmove64_up(entry(sibling, 0), entry(full_child, t), std::uint64_t{t - 1} * entry_size_ / 8);
    if (!is_leaf(full_child)) {
        for (std::uint32_t i = 0; i < t; ++i) {
            set_child(sibling, i, child(full_child, t + i));
            set_child(full_child, t + i, 0);
        }
    }
    std::uint32_t n = key_count(parent);
    // Runs from the top down, so that each reference is copied before its slot is overwritten.
    for (std::uint32_t i = n + 1; i > index + 1; --i)
        set_child(parent, i, child(parent, i - 1));
    set_child(parent, index + 1, sibling_reference);
    memmove64_up(entry(parent, index + 1), entry(parent, index), std::uint64_t{n - index} * entry_size_ / 8);
    // The middle entry is still intact here: lowering the child's key count left its bytes alone.
    memmove64_up(entry(parent, index), entry(full_child, t - 1), entry_size_ / 8);
    set_key_count(parent, n + 1);
    // The caller locks the sibling again if the descent goes there.
    unlock(sibling_reference);
}

// The only place where the tree gains a level. Both callers empty the path first, as its lowest
// entry would otherwise still be the old root. The old root gives up its lasting lock, and the new
// one keeps the lock from node_create.
void BTree::grow_root_if_full()
{
    if (!is_full(root_))
        return;
    unsigned char* new_root;
    std::uint32_t new_reference = node_create(new_root);
    new_root[0] = 0;
    set_child(new_root, 0, root_reference_);
    node_split(new_root, root_, 0);
    mark_dirty(root_reference_);
    unlock(root_reference_);
    root_reference_ = new_reference;
    root_ = new_root;
}

// Splits the full child and tells where the key goes on: `index` for the left half, index + 1 for
// the right, or -1 when the key equals the entry that moved up, which then lies at `index` in
// `node`. The child is unlocked in all cases, so the caller must fetch the chosen half anew.
int BTree::split_child_on_descent(std::uint32_t reference, unsigned char* node, std::uint32_t child_reference,
                                  unsigned char* child_node, std::uint32_t index, void const* key)
{
    node_split(node, child_node, index);
    mark_dirty(reference);
    mark_dirty(child_reference);
    unlock(child_reference);
    int order = compare(key, entry(node, index));
    if (order == 0)
        return -1;
    return order < 0 ? int(index) : int(index) + 1;
}

// Takes over the caller's lock on the node, which pop_path or the destructor releases.
void BTree::push_path(std::uint32_t reference, std::uint32_t child_position, unsigned char* node)
{
    CORVANE_ASSERT(path_depth_ + 1 < path_capacity);
    ++path_depth_;
    path_[path_depth_] = PathEntry{reference, child_position, node, not_descended};
}

void BTree::pop_path()
{
    unlock(path_[path_depth_].reference);
    --path_depth_;
}

// A null value_out only asks whether the key is held. The value or the child's reference is read
// before the node is unlocked. The insertion path is neither used nor changed.
bool BTree::lookup(void const* key, void* value_out) const
{
    std::uint32_t reference = root_reference_;
    unsigned char const* node = root_;
    for (;;) {
        bool equal;
        std::uint32_t lo = lower_bound(node, key, equal);
        std::uint32_t next = 0;
        if (equal && value_out != nullptr)
            memmove64_up(value_out, entry(node, lo) + key_size_, value_size_ / 8);
        else if (!is_leaf(node))
            next = child(node, lo);
        if (reference != root_reference_)
            unlock(reference);
        if (equal)
            return true;
        if (next == 0)
            return false;
        reference = next;
        node = lock(reference);
    }
}

// Returns null when the entry was added, otherwise a pointer to the value already held under the
// key, which stays as it was. That pointer leads into the node at the end of the path and is good
// only until the next insertion, which may move entries or unlock the node.
void const* BTree::insert_or_value(void const* key, void const* value)
{
    while (path_depth_ >= 0) {
        PathEntry const& top = path_[path_depth_];
        std::uint32_t n = key_count(top.node);
        // A key between a node's first and last keys belongs in its subtree, whatever the
        // ancestors hold. The node must also have room, as a leaf for the key itself and otherwise
        // for one that a split sends up.
        if (n > 0 && n < maximum_keys_ && compare(entry(top.node, 0), key) <= 0 &&
            compare(key, entry(top.node, n - 1)) <= 0) {
            // Drops the entry without unlocking it, because node_insert_non_full pushes the same
            // node again.
            --path_depth_;
            return node_insert_non_full(top.reference, top.node, key, value);
        }
        pop_path();
    }
    grow_root_if_full();
    // Locks the root a second time, for the path, so that popping it leaves the tree's own lock in
    // place.
    return node_insert_non_full(root_reference_, lock(root_reference_), key, value);
}

void const* BTree::node_insert_non_full(std::uint32_t reference, unsigned char* node, void const* key,
                                        void const* value)
{
    for (;;) {
        // The position 0 stands in for the real one. bulk_run_length may later take the parent's
        // first key as the bound because of it; that is never above the true bound, so a run can
        // only end early.
        push_path(reference, 0, node);
        bool equal;
        std::uint32_t lo = lower_bound(node, key, equal);
        if (equal)
            return entry(node, lo) + key_size_;
        if (is_leaf(node)) {
            std::uint32_t n = key_count(node);
            // There is room, since the starting node was not full and any full child was split
            // before it was entered.
            memmove64_up(entry(node, lo + 1), entry(node, lo), std::uint64_t{n - lo} * entry_size_ / 8);
            memmove64_up(entry(node, lo), key, key_size_ / 8);
            memmove64_up(entry(node, lo) + key_size_, value, value_size_ / 8);
            set_key_count(node, n + 1);
            mark_dirty(reference);
            return nullptr;
        }
        unsigned char* child_node;
        std::uint32_t child_reference = node_get_child_or_create(reference, node, lo, child_node);
        if (is_full(child_node)) {
            int next = split_child_on_descent(reference, node, child_reference, child_node, lo, key);
            if (next < 0)
                return entry(node, lo) + key_size_;
            child_reference = node_get_child_or_create(reference, node, std::uint32_t(next), child_node);
        }
        reference = child_reference;
        node = child_node;
    }
}

// Each record is a key directly followed by its value. The records must be in strictly ascending
// order: those of a run are compared with the leaf's keys but not with each other, so two equal
// ones could both be added.
void BTree::insert_multiple_key_values(void const** records, std::uint32_t count, BulkInserter* inserter)
{
    insert_multiple_on_insertion_path(records, count, inserter);
}

// Leaves the path ending at a node from which the key can be inserted. It climbs by the same test
// as insert_or_value, but also accepts an empty node, and starts again at the root when no node
// passes.
void BTree::bulk_start_node(void const* key)
{
    while (path_depth_ >= 0) {
        unsigned char const* node = path_[path_depth_].node;
        std::uint32_t n = key_count(node);
        if (n == 0 || (n < maximum_keys_ && compare(key, entry(node, n - 1)) <= 0 && compare(entry(node, 0), key) <= 0))
            return;
        pop_path();
    }
    grow_root_if_full();
    push_path(root_reference_, 0, lock(root_reference_));
}

// Works out how many records, from the first on, can be dealt with in this leaf, and leaves the
// places of the new ones in leaf_merge. The leaf must be the end of the path, with room for at
// least one key, and `lo` the place of record 0. The result also counts records whose keys the
// leaf already holds, so it can exceed `added`.
std::uint32_t BTree::bulk_run_length(void const** records, std::uint32_t count, unsigned char const* leaf,
                                     std::uint32_t lo) const
{
    std::uint32_t const n = key_count(leaf);
    std::uint32_t const room = maximum_keys_ - n;
    if (leaf_merge.record_indices.size() < room) {
        leaf_merge.record_indices.resize(maximum_keys_);
        leaf_merge.keys_below.resize(maximum_keys_);
    }
    // The bound that the leaf's ancestors set on its keys, if any.
    void const* upper = nullptr;
    // The nearest ancestor with a key to the right of the path sets the bound. A node entered
    // through its parent's last child has no such key there, so the search goes one level up.
    for (int depth = path_depth_; depth > 0 && upper == nullptr; --depth) {
        unsigned char const* parent = path_[depth - 1].node;
        std::uint32_t position = path_[depth].child_position;
        if (position < key_count(parent))
            upper = entry(parent, position);
    }
    // Record 0 belongs here (the descent chose the leaf, and no key equals
    // it); the others do while they stay below the bound and there is room.
    // Each new one is placed by a search of the leaf above the last one's place.
    std::uint32_t* const record_indices = leaf_merge.record_indices.data();
    std::uint32_t* const keys_below = leaf_merge.keys_below.data();
    std::uint32_t added = 1;
    record_indices[0] = 0;
    keys_below[0] = lo;
    std::uint32_t next = 1;
    for (; next < count && added < room; ++next) {
        void const* key = records[next];
        // A key equal to the bound ends the run too; the next descent finds it held in the
        // ancestor.
        if (upper != nullptr && compare(key, upper) >= 0)
            break;
        bool equal = false;
        std::uint32_t const low = lower_bound_after(leaf, key, equal, keys_below[added - 1]);
        // Held already: it counts towards the run but takes no room.
        if (equal)
            continue;
        record_indices[added] = next;
        keys_below[added] = low;
        ++added;
    }
    leaf_merge.added = added;
    return next;
}

// Each round handles either one record whose key is found on the way down, or a run of records
// that end in one leaf. Both take at least one record, so the loop ends.
void BTree::insert_multiple_on_insertion_path(void const** records, std::uint32_t count, BulkInserter* inserter)
{
    std::vector<std::uint32_t> own_record_indices;
    std::vector<std::uint32_t> own_keys_below;
    // The records ascend within this insertion, not from the last one on: a
    // node's later descents start their search where its last one went down,
    // below which every key is below the record, and they are near it.
    for (int depth = 0; depth <= path_depth_; ++depth)
        path_[depth].descended_to = not_descended;
    while (count > 0) {
        void const* key = records[0];
        bulk_start_node(key);
        std::uint32_t reference = path_[path_depth_].reference;
        unsigned char* node = path_[path_depth_].node;
        bool skip = false;
        std::uint32_t lo;
        for (;;) {
            bool equal;
            std::uint32_t const last = path_[path_depth_].descended_to;
            lo = last == not_descended ? lower_bound(node, key, equal) : lower_bound_after(node, key, equal, last);
            if (equal || is_leaf(node)) {
                skip = equal;
                break;
            }
            unsigned char* child_node;
            std::uint32_t child_reference = node_get_child_or_create(reference, node, lo, child_node);
            std::uint32_t position = lo;
            if (is_full(child_node)) {
                int next = split_child_on_descent(reference, node, child_reference, child_node, lo, key);
                if (next < 0) {
                    skip = true;
                    break;
                }
                position = std::uint32_t(next);
                child_reference = node_get_child_or_create(reference, node, position, child_node);
            }
            // Recorded before push_path, which moves path_depth_ on to the child.
            path_[path_depth_].descended_to = position;
            push_path(child_reference, position, child_node);
            reference = child_reference;
            node = child_node;
        }
        if (skip) {
            if (inserter != nullptr && inserter->reports_held_keys())
                inserter->found_held_key(key);
            ++records;
            --count;
            continue;
        }
        // Merges the leaf's share of the records into it: each stretch of its
        // keys moves up by the number of new records below it, the highest
        // stretch first; then the new records fill the gaps in ascending order,
        // the order in which the inserter must hear of them.
        std::uint32_t const run = bulk_run_length(records, count, node, lo);
        std::uint32_t const added = leaf_merge.added;
        std::uint32_t const* record_indices = leaf_merge.record_indices.data();
        std::uint32_t const* keys_below = leaf_merge.keys_below.data();
        if (inserter != nullptr) {
            // The inserter may insert into other trees on this thread.
            own_record_indices.assign(record_indices, record_indices + added);
            own_keys_below.assign(keys_below, keys_below + added);
            record_indices = own_record_indices.data();
            keys_below = own_keys_below.data();
        }
        std::uint32_t const n = key_count(node);
        std::uint32_t high = n;
        // Take a leaf of 10, 20, 40 and a run of 15, 20, 30: the new records are 0 and 2, with 1
        // and 2 keys below them. First 40 moves from index 2 to 4, then 20 from 1 to 2. The loop
        // below puts 15 at 1 + 0 and 30 at 2 + 1, giving 10, 15, 20, 30, 40.
        for (std::uint32_t j = added; j-- > 0;) {
            std::uint32_t const low = keys_below[j];
            if (high > low)
                memmove64_up(entry(node, low + j + 1), entry(node, low), std::uint64_t{high - low} * entry_size_ / 8);
            high = low;
        }
        for (std::uint32_t j = 0; j < added; ++j) {
            auto const* record = static_cast<unsigned char const*>(records[record_indices[j]]);
            unsigned char* target = entry(node, keys_below[j] + j);
            memmove64_up(target, record, key_size_ / 8);
            void const* value = record + key_size_;
            // The inserter chooses the value to store. The leaf still has unfilled gaps and its
            // old key count at this point, so the inserter must not use this tree.
            if (inserter != nullptr)
                value = inserter->found_new_key(record, value);
            memmove64_up(target + key_size_, value, value_size_ / 8);
        }
        set_key_count(node, n + added);
        mark_dirty(reference);
        if (inserter != nullptr && inserter->reports_held_keys()) {
            // The records of the run that were not added were held.
            std::uint32_t j = 0;
            // Walks the run beside the ascending indices of the added records. In the example
            // above, with indices 0 and 2, only record 1 is reported.
            for (std::uint32_t r = 0; r < run; ++r) {
                if (j < added && record_indices[j] == r)
                    ++j;
                else
                    inserter->found_held_key(records[r]);
            }
        }
        records += run;
        count -= run;
    }
}

} // namespace Corvane
