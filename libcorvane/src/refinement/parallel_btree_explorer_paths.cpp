// Path reconstruction of the parallel breadth-first explorer: from a key to
// its tag, and from a tag back to the keys of the path from the root. With
// single-word keys the done stores map each key to its parent's key; otherwise
// the history gives the chain of tags and the done stores, scanned in parallel,
// give the keys that carry those tags.
#include "refinement/parallel_btree_explorer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_set>

#include "runtime/fatal_error.h"
#include "storage/btree_iterators.h"
#include "storage/lsm_tree.h"
#include "storage/merging_btree_buffer.h"
#include "storage/merging_lsm_tree_buffer.h"

namespace Corvane {

template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<typename ParallelBTreeExplorer<LevelStore, LevelBuffer>::KeyPath> ParallelBTreeExplorer<
    LevelStore, LevelBuffer>::path_to_key(std::uint32_t key_size, void const* key, Canceller* canceller) const
{
    if (!track_counterexamples_)
        return nullptr;
    std::uint64_t tag = 0;
    if (single_word_keys_) {
        std::memcpy(&tag, key, sizeof tag);
    } else if (key_size <= largest_key_size_) {
        BTree const* done = workers_[worker_for_key(key, key_size)]->done_store().store_for_key_size(key_size);
        if (done == nullptr || !done->lookup(key, &tag))
            tag = 0;
    }
    return path_to_tag(tag, canceller);
}

template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<typename ParallelBTreeExplorer<LevelStore, LevelBuffer>::KeyPath> ParallelBTreeExplorer<
    LevelStore, LevelBuffer>::path_to_tag(std::uint64_t tag, Canceller* canceller) const
{
    if (!track_counterexamples_)
        return nullptr;
    if (single_word_keys_)
        return single_word_path(tag, canceller);
    return history_path(tag, canceller);
}

// Follows stored parents from the key to the root, which is its own parent.
// No path is longer than the search's plies: a longer walk, or a key on the
// path that the done stores lack, means the stores are inconsistent. A fired
// canceller gives no path, as for a path read from the history.
template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<typename ParallelBTreeExplorer<LevelStore, LevelBuffer>::KeyPath> ParallelBTreeExplorer<
    LevelStore, LevelBuffer>::single_word_path(std::uint64_t key, Canceller* canceller) const
{
    std::uint32_t plies;
    {
        std::lock_guard<std::mutex> lock(ply_mutex_);
        plies = current_ply_;
    }
    auto path = std::make_unique<KeyPath>();
    for (std::uint64_t current = key;;) {
        if (canceller != nullptr && canceller->cancelled())
            return nullptr;
        if (path->size() == plies)
            panic("The path to a visited state is longer than the number of plies searched.");
        std::uint64_t parent;
        BTree const* done = workers_[worker_for_key(&current, 8)]->done_store().store_for_key_size(8);
        if (!done->lookup(&current, &parent)) {
            if (path->empty())
                return path;
            panic("A state on the path to a visited state is missing from the visited states.");
        }
        path->emplace_back(8, &current);
        if (parent == current)
            break;
        current = parent;
    }
    std::reverse(path->begin(), path->end());
    return path;
}

template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<typename ParallelBTreeExplorer<LevelStore, LevelBuffer>::KeyPath> ParallelBTreeExplorer<
    LevelStore, LevelBuffer>::history_path(std::uint64_t tag, Canceller* canceller) const
{
    std::vector<std::uint64_t> const tags = history_->path_of_tag(tag, nullptr);
    if (canceller != nullptr && canceller->cancelled())
        return nullptr;
    std::unordered_set<std::uint64_t> const wanted(tags.begin(), tags.end());
    std::atomic<std::uint32_t> remaining(static_cast<std::uint32_t>(wanted.size()));
    std::map<std::uint64_t, OwnedKey> found;
    std::mutex found_mutex;
    std::vector<std::exception_ptr> failures(worker_count_);

    auto scan = [&](std::uint32_t worker) {
        try {
            for (unsigned int const key_size : key_sizes_) {
                BTree const& done = *workers_[worker]->done_store().store_for_key_size(key_size);
                for (BTree::MemoryEfficientIter records(done); records.has_current(); records.advance()) {
                    if (remaining.load(std::memory_order_relaxed) == 0)
                        return;
                    std::uint64_t record_tag;
                    std::memcpy(&record_tag, records.current_value(), sizeof record_tag);
                    if (wanted.count(record_tag) != 0) {
                        std::lock_guard<std::mutex> lock(found_mutex);
                        found[record_tag] = OwnedKey(key_size, records.current());
                        remaining.fetch_sub(1, std::memory_order_relaxed);
                    }
                    if (canceller != nullptr && canceller->cancelled())
                        return;
                }
            }
        } catch (...) {
            failures[worker] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(worker_count_);
    try {
        for (std::uint32_t i = 0; i < worker_count_; ++i)
            threads.emplace_back(scan, i);
    } catch (...) {
        // No room for another thread's stack: the scans started end by themselves.
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::exception_ptr const& failure : failures)
        if (failure != nullptr)
            std::rethrow_exception(failure);
    if (canceller != nullptr && canceller->cancelled())
        return nullptr;

    auto path = std::make_unique<KeyPath>();
    path->reserve(tags.size());
    for (std::uint64_t const path_tag : tags) {
        auto const key = found.find(path_tag);
        path->push_back(key == found.end() ? OwnedKey() : key->second);
    }
    return path;
}

#define CORVANE_INSTANTIATE_PATHS(LevelStore, LevelBuffer)                                                     \
    template std::unique_ptr<ParallelBTreeExplorer<LevelStore, LevelBuffer>::KeyPath>                          \
    ParallelBTreeExplorer<LevelStore, LevelBuffer>::path_to_key(std::uint32_t, void const*, Canceller*) const; \
    template std::unique_ptr<ParallelBTreeExplorer<LevelStore, LevelBuffer>::KeyPath>                          \
    ParallelBTreeExplorer<LevelStore, LevelBuffer>::path_to_tag(std::uint64_t, Canceller*) const;

CORVANE_INSTANTIATE_PATHS(BTree, MergingBTreeBuffer)
CORVANE_INSTANTIATE_PATHS(LSMTree, MergingLSMTreeBuffer)

} // namespace Corvane
