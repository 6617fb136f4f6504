// The parallel breadth-first explorer: construction, the workers and their
// thread loop, the coordinator's ply loop, status lines and progress. Path
// reconstruction is in parallel_btree_explorer_paths.cpp.
#include "refinement/parallel_btree_explorer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include <boost/format.hpp>

#include "refinement/refinement_options.h"
#include "runtime/address_space.h"
#include "runtime/byte_quantity.h"
#include "runtime/fatal_error.h"
#include "runtime/random_seed.h"
#include "runtime/system_resources.h"
#include "runtime/task.h"
#include "storage/btree_iterators.h"
#include "storage/key_words.h"
#include "storage/lsm_tree.h"
#include "storage/lsm_tree_iterators.h"
#include "storage/merging_btree_buffer.h"
#include "storage/merging_lsm_tree_buffer.h"
#include "storage/storage_selection.h"

namespace Corvane {

namespace {

constexpr std::uint32_t owner_entries_per_worker = 20;
// The records of a table between workers, shared out like the caches: each of
// n workers holds n times fewer states and fills n tables at once.
constexpr std::uint32_t records_per_table = 10000;
constexpr std::uint32_t least_records_per_table = 1000;
// The least records an owner merges into its next level at once: with the
// smaller tables of many workers it gathers more of them rather than merging
// more often. A merge searches a leaf of the level for each run of its records
// that lands there: the more records a merge takes, the longer those runs and
// the fewer searches each record costs. One worker merges ten whole tables at
// once; six tables' worth gives many workers most of that saving, for six
// tenths of the memory that an owner holds while it gathers.
constexpr std::uint32_t records_per_merge = 6 * records_per_table;
constexpr std::chrono::milliseconds drain_interval(20);
// The least time between two ply status lines after the first: formatting one
// costs more than a ply of a long thin state space.
constexpr std::uint64_t status_interval_microseconds = 250000;
// The longest a worker keeps its storage figures unpublished while it works:
// gathering them also costs more than a ply of a long thin state space.
constexpr std::chrono::milliseconds publish_interval(20);
// The batches of new states (one a run of the current level) that an owner
// keeps inserted ahead of the one it expands, for the workers done with their
// own level to take from: a ply waits for its last worker, and the more of
// that worker's states are open to the others, the less they wait. Once
// some worker is done in a ply where the workers help each other, the owners
// insert further ahead: their insertion is the part of the ply that no other
// worker can take on.
constexpr std::size_t batches_ahead = 4;
constexpr std::size_t batches_ahead_when_helped = 64;
// The records a worker takes from a batch at once: a lock of the owner's
// share mutex for each, few enough that the ply ends evenly.
constexpr std::uint32_t records_per_claim = 16;
// The fewest candidates of a ply, per worker, for which the workers done
// with their own level help the others: a ply of fewer is over before the
// helpers have found anything to take, and their looking and waking then
// costs more than the ply (a long, thin state space has thousands of them).
constexpr std::uint64_t least_candidates_to_help = records_per_claim;
// The longest ply run on the coordinator's thread alone after which the next
// plies run on the workers' threads, however few their candidates: a few
// states may each cost much (many components, the first code generation, a
// search of their internal moves). A ply on the workers' threads is as costly
// when the workers times its time is as long. Thin plies go back to the
// coordinator's thread after a number of plies that are not costly; the number
// doubles at each costly ply run alone, up to the most below, and halves at each
// ply run alone that is not, so that plies alternately cheap and costly
// seldom run alone when costly.
constexpr std::uint64_t most_microseconds_alone = 2000;
constexpr std::uint32_t most_cheap_plies_before_alone = 1024;
// The most records of a batch: a run of the current level is offered in
// pieces of at most so many (the runs of an LSM tree are whole tables), so
// that the batches that an owner keeps ahead stay small.
constexpr std::uint32_t most_records_per_batch = 4096;

// Calls visit(first record, record count, whether the run ends there) for
// each run of consecutive records of the store, in key order, until it
// returns false; runs longer than most_records_per_batch are visited in pieces.
template <typename Visit>
bool visit_pieces(void const* first, std::uint32_t count, std::uint32_t stride, Visit const& visit)
{
    auto const* record = static_cast<unsigned char const*>(first);
    for (std::uint32_t done = 0; done < count;) {
        std::uint32_t const piece = std::min(count - done, most_records_per_batch);
        if (!visit(record + std::size_t{done} * stride, piece, done + piece == count))
            return false;
        done += piece;
    }
    return true;
}

template <typename Visit>
void visit_runs(BTree& store, std::uint32_t stride, Visit const& visit)
{
    for (BTree::OrderedIter runs(store); runs.has_current(); runs.advance_array())
        if (!visit_pieces(runs.current(), runs.current_array_size(), stride, visit))
            return;
}

template <typename Visit>
void visit_runs(LSMTree& store, std::uint32_t /*stride*/, Visit const& visit)
{
    lsm_tree::OrderedIterator runs(store);
    while (runs.has_current()) {
        std::uint32_t const run = runs.current_array_size();
        std::uint32_t const count = std::min(run, most_records_per_batch);
        if (!visit(runs.current(), count, count == run))
            return;
        runs.advance_array(count);
    }
}

constexpr std::uint64_t owner_multipliers[4] = {0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL, 0x94d049bb133111ebULL,
                                                0xd6e8feb86659fd93ULL};
// The mask that drops the last byte from the last word, as it lies in memory.
constexpr std::uint64_t all_but_last_byte =
    std::endian::native == std::endian::little ? 0x00ffffffffffffffULL : 0xffffffffffffff00ULL;

// The owner hash (see owner_hash) of a key of `last` + 1 words.
[[gnu::always_inline]] inline std::uint64_t owner_hash_of_words(void const* key, std::uint32_t last)
{
    std::uint64_t hash = (key_word(key, last) & all_but_last_byte) * owner_multipliers[last % 4];
    for (std::uint32_t i = 0; i < last; ++i)
        hash += std::rotl(key_word(key, i), static_cast<int>(i / 4)) * owner_multipliers[i % 4];
    return hash;
}

// The hash that picks the owner of a key, of every byte but the last: the sum
// of the key's whole words (keys are whole words), each multiplied by an odd
// constant of its own. Only the high bits of the sum are used, and they depend
// on every bit of every word: a multiplicative hash. The owner of every
// successor is hashed on the hot path, where a general byte hash costs a
// call, a dispatch on the length, an avalanche and a load across the words
// the packer has just stored; these products are independent of each other.
[[gnu::always_inline]] inline std::uint64_t owner_hash(void const* key, std::uint32_t key_size)
{
    // The common sizes with the word count known, so that the products
    // unroll with their multipliers as constants; single words first.
    std::uint32_t const last = key_size / 8 - 1;
    if (last == 0) [[likely]]
        return owner_hash_of_words(key, 0);
    if (last == 1)
        return owner_hash_of_words(key, 1);
    if (last == 2)
        return owner_hash_of_words(key, 2);
    if (last == 3)
        return owner_hash_of_words(key, 3);
    return owner_hash_of_words(key, last);
}

std::uint64_t microseconds_since(std::chrono::steady_clock::time_point start)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

// What is left of the budget for the disk stores' page caches once every
// worker's two first-level store caches are paid for. With disk folders, at
// least the small history store and an equal share for the state store. Under
// an address-space limit the budget is at most a quarter of it: the share of
// free memory it is given leaves out the room the check takes besides.
template <typename LevelStore>
std::uint64_t disk_cache_budget(std::uint64_t cache_bytes, std::uint32_t workers, bool with_folders)
{
    cache_bytes = fit_to_address_space(cache_bytes, 4, 0);
    std::uint64_t const reserved =
        std::uint64_t{workers} * (MultiSizeStore<BTree>::first_level_cache_size(false, workers) +
                                  MultiSizeStore<LevelStore>::first_level_cache_size(false, workers));
    std::uint64_t const left = cache_bytes > reserved ? cache_bytes - reserved : 0;
    if (!with_folders)
        return left;
    std::uint64_t const minimum = std::uint64_t{workers} * 2 * small_store_cache_pages * page_size();
    return std::max(left, minimum);
}

} // namespace

std::atomic<std::uint64_t>& longest_ply_alone_microseconds()
{
    static std::atomic<std::uint64_t> microseconds{most_microseconds_alone};
    return microseconds;
}

// ---------------------------------------------------------------------------
// Keys copied out of stores.

template <typename LevelStore, typename LevelBuffer>
ParallelBTreeExplorer<LevelStore, LevelBuffer>::OwnedKey::OwnedKey(std::uint32_t size, void const* bytes)
    : size_(size), bytes_(size == 0 ? nullptr : safe_malloc(size))
{
    if (size != 0)
        std::memcpy(bytes_, bytes, size);
}

template <typename LevelStore, typename LevelBuffer>
typename ParallelBTreeExplorer<LevelStore, LevelBuffer>::OwnedKey& ParallelBTreeExplorer<
    LevelStore, LevelBuffer>::OwnedKey::operator=(OwnedKey const& other)
{
    if (this != &other) {
        std::free(bytes_);
        size_ = other.size_;
        bytes_ = size_ == 0 ? nullptr : safe_malloc(size_);
        if (size_ != 0)
            std::memcpy(bytes_, other.bytes_, size_);
    }
    return *this;
}

template <typename LevelStore, typename LevelBuffer>
ParallelBTreeExplorer<LevelStore, LevelBuffer>::OwnedKey::~OwnedKey()
{
    std::free(bytes_);
}

// ---------------------------------------------------------------------------
// Construction.

template <typename LevelStore, typename LevelBuffer>
ParallelBTreeExplorer<LevelStore, LevelBuffer>::ParallelBTreeExplorer(std::vector<unsigned int> const& key_sizes,
                                                                      bool track_counterexamples,
                                                                      std::string const& disk_path,
                                                                      std::uint64_t cache_bytes, WorkerFactory& factory)
    : worker_count_(worker_count_option.value()), track_counterexamples_(track_counterexamples), key_sizes_(key_sizes),
      owner_table_(std::size_t{owner_entries_per_worker} * worker_count_), value_size_(track_counterexamples ? 8 : 0),
      largest_key_size_(key_sizes.empty() ? 0 : *std::max_element(key_sizes.begin(), key_sizes.end())),
      single_word_keys_(key_sizes.size() == 1 && key_sizes[0] == 8), folder_set_(disk_path),
      file_cache_bytes_(disk_cache_budget<LevelStore>(cache_bytes, worker_count_, !folder_set_.empty())),
      parallel_buffer_(worker_count_, key_sizes, value_size_,
                       std::max(least_records_per_table, records_per_table / worker_count_), records_per_merge),
      history_(track_counterexamples && !single_word_keys_ ?
                   std::make_unique<History>(worker_count_ + 1, worker_count_) :
                   nullptr),
      barrier_(worker_count_ + 1), targets_barrier_(worker_count_), factory_(factory)
{
    CORVANE_ASSERT(!key_sizes_.empty());
    folder_set_.check_folders();
    shuffle_owner_table();
}

template <typename LevelStore, typename LevelBuffer>
ParallelBTreeExplorer<LevelStore, LevelBuffer>::~ParallelBTreeExplorer() = default;

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::shuffle_owner_table()
{
    for (std::size_t i = 0; i < owner_table_.size(); ++i)
        owner_table_[i] = static_cast<std::uint16_t>(i % worker_count_);
    std::minstd_rand generator(time_and_thread_seed());
    std::shuffle(owner_table_.begin(), owner_table_.end(), generator);
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::initialise(std::uint32_t key_size, void const* key,
                                                                Canceller* canceller)
{
    CORVANE_ASSERT(workers_.empty());
    for (std::uint32_t i = 0; i < worker_count_; ++i) {
        if (canceller != nullptr)
            canceller->throw_if_cancelled();
        workers_.push_back(factory_.allocate_worker(i));
    }
    std::uint64_t tag = 0;
    if (single_word_keys_)
        std::memcpy(&tag, key, sizeof tag);
    workers_[0]->put(tag, key_size, key);
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::keep_internal_moves()
{
    keep_internal_moves_ = true;
    key_size_index_.assign(largest_key_size_ / 8 + 1, 0);
    for (std::size_t size = 0; size < key_sizes_.size(); ++size)
        key_size_index_[key_sizes_[size] / 8] = static_cast<std::uint8_t>(size);
    for (auto& worker : workers_) {
        for (auto& turn : worker->kept_moves_)
            turn.assign(std::size_t{worker_count_} * key_sizes_.size(), {});
        worker->held_keys_.assign(key_sizes_.size(), {});
        worker->held_sets_.clear();
        for (unsigned int const key_size : key_sizes_) {
            auto& held = worker->held_sets_.emplace_back(0, typename Worker::KeyHash{},
                                                         typename Worker::KeyEqual{key_size / 8});
            held.set_empty_key({nullptr, 0});
        }
    }
}

template <typename LevelStore, typename LevelBuffer>
inline std::uint32_t ParallelBTreeExplorer<LevelStore, LevelBuffer>::owner_of(
    void const* key, std::uint32_t key_size) const
{
    if (worker_count_ == 1)
        return 0;
    // Keys that differ only in their last byte share an owner: the last byte
    // orders last, so each worker's stores hold runs of neighbouring keys, as
    // one worker's do. Neighbours share long prefixes, which the block
    // compressors take out, and a merge into a store touches fewer blocks.
    // The high half of hash x entries: an entry as uniform as the remainder
    // of the division, for a multiplication.
    auto const entry = static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(owner_hash(key, key_size)) * owner_table_.size()) >> 64);
    return owner_table_[entry];
}

template <typename LevelStore, typename LevelBuffer>
std::uint32_t ParallelBTreeExplorer<LevelStore, LevelBuffer>::worker_for_key(void const* key,
                                                                             std::uint32_t key_size) const
{
    return owner_of(key, key_size);
}

// ---------------------------------------------------------------------------
// Workers.

template <typename LevelStore, typename LevelBuffer>
ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::Worker(ParallelBTreeExplorer& explorer, std::uint32_t index)
    : explorer_(&explorer), index_(index),
      history_store_(explorer.history_ == nullptr ?
                         nullptr :
                         allocate_backing_store(History::backing_store_page_size(), true, explorer.worker_count_,
                                                explorer.file_cache_bytes_, explorer.folder_set_)),
      history_accessor_(explorer.history_ == nullptr ? nullptr :
                                                       explorer.history_->create_accessor(index, history_store_.get())),
      store_(allocate_backing_store(std::min(LevelStore::backing_store_page_size(explorer.folder_set_.empty()),
                                             BTree::backing_store_page_size(explorer.folder_set_.empty())),
                                    false, explorer.worker_count_, explorer.file_cache_bytes_, explorer.folder_set_)),
      done_store_(explorer.key_sizes_, explorer.value_size_, store_.get(), explorer.worker_count_,
                  StatesStore::visited_growth_bytes()),
      buffer_worker_(explorer.parallel_buffer_, index, store_.get())
{
    publish_statistics(true);
}

template <typename LevelStore, typename LevelBuffer>
ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::~Worker() = default;

template <typename LevelStore, typename LevelBuffer>
std::uint32_t ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::put_to_owner(std::uint64_t tag,
                                                                                   std::uint32_t key_size,
                                                                                   void const* key)
{
    increment(transition_count_);
    std::uint32_t const owner = explorer_->owner_of(key, key_size);
    auto* slot = static_cast<unsigned char*>(buffer_worker_.take_next_slot(owner, key_size));
    // Keys are whole words, mostly one to four: copied inline, not by a call.
    memmove64_up(slot, key, key_size / 8);
    if (explorer_->track_counterexamples_)
        std::memcpy(slot + key_size, &tag, sizeof tag);
    return owner;
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::put(std::uint64_t tag, std::uint32_t key_size,
                                                                 void const* key)
{
    put_to_owner(tag, key_size, key);
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::put_kept(std::uint64_t tag, std::uint32_t key_size,
                                                                      void const* key)
{
    std::uint32_t const owner = put_to_owner(tag, key_size, key);
    if (!explorer_->keep_internal_moves_)
        return;
    std::vector<std::uint64_t>& kept = kept_moves_[explorer_->kept_turn_][owner * explorer_->key_sizes_.size() +
                                                                          explorer_->key_size_index_[key_size / 8]];
    // Keys are whole words, packed into word-aligned buffers, mostly one to
    // four: appended one by one, inline, rather than by the vector's general
    // insertion.
    auto const* words = static_cast<std::uint64_t const*>(key);
    for (std::uint32_t i = 0; i < key_size / 8; ++i)
        kept.push_back(words[i]);
}

// Every cycle of kept moves has a move to a state that the done store held
// before that move's ply: along a cycle the ply at which each state was first
// inserted rises by at most one a move and comes back to where it began, so
// some move's target was first inserted no later than its source, and the move
// offers it a ply after that. Its owner meets it held then, whichever worker
// made the move and whatever else the same ply inserts, and looks for it
// among every worker's kept moves of the last ply once its insertion is done:
// the workers write the other set of kept moves meanwhile, and each key has
// one owner. A ply holds few keys held already and many kept moves: the held
// keys are the set, and the kept moves are looked up in it, only when it has
// any, and only when a filter of the held keys' hashes, which a kept move
// that leads elsewhere seldom passes, lets them through.
template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::report_held_internal_targets(Canceller& canceller)
{
    std::size_t const sizes = explorer_->key_sizes_.size();
    unsigned int const last_turn = explorer_->kept_turn_ ^ 1;
    for (std::size_t size = 0; size < sizes; ++size) {
        std::vector<std::uint64_t>& held = held_keys_[size];
        if (held.empty())
            continue;
        std::uint32_t const words = explorer_->key_sizes_[size] / 8;
        std::size_t const count = held.size() / words;
        KeySet& set = held_sets_[size];
        set.clear_no_resize();
        // About 64 bits of the filter for each held key, at least a cache line's worth.
        int const filter_bits = std::max(9, static_cast<int>(std::bit_width(count)) + 6);
        held_filter_.assign(std::size_t{1} << (filter_bits - 6), 0);
        auto const hashed = [&](std::uint64_t const* key) {
            return HashedKey{key, hash_bytes(key, std::size_t{words} * 8)};
        };
        auto const filter_bit = [&](HashedKey const& key) { return key.hash >> (64 - filter_bits); };
        for (std::size_t offset = 0; offset < held.size(); offset += words) {
            HashedKey const key = hashed(held.data() + offset);
            set.insert(key);
            std::uint64_t const bit = filter_bit(key);
            held_filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
        reported_.assign(count, false);
        for (auto const& worker : explorer_->workers_) {
            std::vector<std::uint64_t> const& kept = worker->kept_moves_[last_turn][index_ * sizes + size];
            for (std::size_t offset = 0; offset < kept.size(); offset += words) {
                HashedKey const key = hashed(kept.data() + offset);
                std::uint64_t const bit = filter_bit(key);
                if ((held_filter_[bit >> 6] >> (bit & 63) & 1) == 0) [[likely]]
                    continue;
                auto const found = set.find(key);
                if (found == set.end())
                    continue;
                auto const index =
                    static_cast<std::size_t>(static_cast<std::uint64_t const*>(found->key) - held.data()) / words;
                if (reported_[index])
                    continue;
                reported_[index] = true;
                handle_held_internal_target(found->key);
                if (canceller.cancelled())
                    return;
            }
        }
    }
}

// The targets of a ply are few, but the search behind one may be long (the
// divergence search of a large component of internal moves), and the ply waits
// for its longest. So the owners pool them once their insertion is done, and
// every worker takes from the pool, its own first: a long search is left to one
// worker while the others take the rest. A worker that finds none left then
// assists each taking still under way, as it would otherwise wait: the
// divergence searches share their verdicts, so that searches of one component
// from several workers, each in its own order, end sooner together.
template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::take_held_internal_targets(Canceller& canceller)
{
    struct Taken {
        std::atomic<void const*>& taking;
        ~Taken() { taking.store(nullptr, std::memory_order_relaxed); }
    } const taken{taking_};
    auto const& workers = explorer_->workers_;
    std::size_t const count = workers.size();
    for (std::size_t turn = 0; turn < count; ++turn) {
        Worker& owner = *workers[(index_ + turn) % count];
        std::size_t next = owner.next_target_.load(std::memory_order_acquire);
        while (next < owner.targets_.size()) {
            if (canceller.cancelled())
                return;
            // Shown as taken before it is claimed: a worker that finds every
            // key claimed then sees each taking still under way.
            void const* const key = owner.targets_[next];
            taking_.store(key, std::memory_order_relaxed);
            if (!owner.next_target_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel,
                                                          std::memory_order_acquire)) {
                // Not this worker's: it shows none while it finds the next.
                taking_.store(nullptr, std::memory_order_relaxed);
                continue;
            }
            take_held_internal_target(key);
            next = owner.next_target_.load(std::memory_order_acquire);
        }
    }
    taking_.store(nullptr, std::memory_order_relaxed);
    assisted_.clear();
    for (bool offered = true; offered;) {
        offered = false;
        for (auto const& worker : workers) {
            // Every pooled key was written before the workers met.
            void const* const key = worker->taking_.load(std::memory_order_relaxed);
            if (key == nullptr || worker.get() == this ||
                std::find(assisted_.begin(), assisted_.end(), key) != assisted_.end())
                continue;
            if (canceller.cancelled())
                return;
            assisted_.push_back(key);
            assist_held_internal_target(key);
            offered = true;
        }
    }
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::found_held_key(void const* key)
{
    // Few keys are held: each is copied, to be reported once the ply's insertion is done.
    for (std::uint32_t i = 0; i < held_key_words_; ++i)
        held_keys_of_size_->push_back(key_word(key, i));
}

template <typename LevelStore, typename LevelBuffer>
void const* ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::found_new_key(void const* key, void const* value)
{
    std::uint64_t tag = 0;
    if (explorer_->track_counterexamples_) {
        std::uint64_t parent;
        std::memcpy(&parent, value, sizeof parent);
        if (explorer_->single_word_keys_) {
            std::memcpy(&tag, key, sizeof tag);
            current_value_ = parent;
        } else {
            tag = history_accessor_->next_tag();
            history_accessor_->set_parent_of_next_tag(parent);
            history_accessor_->take_next_tag();
            current_value_ = tag;
        }
    }
    if (explorer_->worker_count_ == 1) {
        // Expanded at once (see expand_current_level).
        increment(state_count_);
        handle_new_key(key, tag);
        return &current_value_;
    }
    std::uint32_t const key_words = filling_->key_words;
    std::uint64_t* const record = filling_->words.get() + std::size_t{filling_->count} * (key_words + 1);
    for (std::uint32_t i = 0; i < key_words; ++i)
        record[i] = key_word(key, i);
    record[key_words] = tag;
    ++filling_->count;
    return &current_value_;
}

template <typename LevelStore, typename LevelBuffer>
typename ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::Batch* ParallelBTreeExplorer<
    LevelStore, LevelBuffer>::Worker::free_batch(std::uint32_t key_words, std::uint32_t records)
{
    Batch* free = nullptr;
    {
        std::lock_guard<std::mutex> lock(share_mutex_);
        for (auto const& batch : batches_)
            if (batch->claimed == batch->count && batch->expanded.load(std::memory_order_acquire) == batch->count) {
                free = batch.get();
                break;
            }
    }
    if (free == nullptr)
        free = batches_.emplace_back(std::make_unique<Batch>()).get();
    free->key_words = key_words;
    free->count = 0;
    free->claimed = 0;
    free->expanded.store(0, std::memory_order_relaxed);
    std::size_t const words = std::size_t{records} * (key_words + 1);
    if (free->capacity < words) {
        free->words = std::make_unique_for_overwrite<std::uint64_t[]>(words);
        free->capacity = words;
    }
    return free;
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::offer_batch(Batch* batch)
{
    if (batch->count == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(share_mutex_);
        offered_.push_back(batch);
        offered_count_.store(offered_.size(), std::memory_order_relaxed);
    }
    explorer_->signal_helpers();
}

template <typename LevelStore, typename LevelBuffer>
bool ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::claim_records(Batch* only, Claim& claim)
{
    std::lock_guard<std::mutex> lock(share_mutex_);
    if (offered_.empty() || (only != nullptr && offered_.front() != only))
        return false;
    Batch& batch = *offered_.front();
    claim.batch = &batch;
    claim.first = batch.claimed;
    claim.last = std::min(batch.count, batch.claimed + records_per_claim);
    batch.claimed = claim.last;
    if (batch.claimed == batch.count) {
        offered_.pop_front();
        offered_count_.store(offered_.size(), std::memory_order_relaxed);
    }
    return true;
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::expand_claim(Worker& expander, Claim const& claim)
{
    // The records count as expanded however the expansion ends, so that
    // the owner may refill the batch.
    struct Expanded {
        Claim const& claim;
        ~Expanded() { claim.batch->expanded.fetch_add(claim.last - claim.first, std::memory_order_release); }
    } const expanded{claim};
    // A batch's states count as visited once its expansion begins: a batch
    // that a cancellation leaves untaken counts as never inserted.
    if (claim.first == 0)
        expander.state_count_.store(expander.state_count_.load(std::memory_order_relaxed) + claim.batch->count,
                                    std::memory_order_relaxed);
    std::uint32_t const stride = claim.batch->key_words + 1;
    std::uint64_t const* record = claim.batch->words.get() + std::size_t{claim.first} * stride;
    for (std::uint32_t i = claim.first; i < claim.last; ++i, record += stride)
        expander.handle_new_key(record, record[stride - 1]);
}

template <typename LevelStore, typename LevelBuffer>
bool ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::settle_batches(bool withdraw_untaken)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(share_mutex_);
            if (offered_.empty())
                return false;
            // Batches are taken in order: a run's later pieces are begun on
            // only after its first.
            if (withdraw_untaken && offered_.front()->run_start && offered_.front()->claimed == 0) {
                for (Batch* batch : offered_) {
                    batch->claimed = batch->count;
                    batch->expanded.store(batch->count, std::memory_order_relaxed);
                }
                offered_.clear();
                offered_count_.store(0, std::memory_order_relaxed);
                return true;
            }
        }
        expand_oldest_batch();
    }
}

template <typename LevelStore, typename LevelBuffer>
bool ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::expand_oldest_batch()
{
    Batch* oldest;
    {
        std::lock_guard<std::mutex> lock(share_mutex_);
        if (offered_.empty())
            return false;
        oldest = offered_.front();
    }
    Claim claim;
    while (claim_records(oldest, claim))
        expand_claim(*this, claim);
    return true;
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::help_other_workers(Canceller& canceller)
{
    auto const& workers = explorer_->workers_;
    std::size_t const count = workers.size();
    while (!canceller.cancelled()) {
        // Read before looking: an offer or a count-off after the look changes it.
        std::uint32_t const seen = explorer_->help_signal_.load(std::memory_order_acquire);
        bool took = false;
        for (std::size_t turn = 1; turn < count; ++turn) {
            Worker& owner = *workers[(index_ + turn) % count];
            if (owner.offered_count_.load(std::memory_order_relaxed) == 0)
                continue;
            Claim claim;
            while (owner.claim_records(nullptr, claim)) {
                took = true;
                owner.expand_claim(*this, claim);
                if (canceller.cancelled())
                    return;
            }
        }
        if (took)
            continue;
        // An owner counts itself off only once it has taken every record it offered.
        if (explorer_->expanding_.load(std::memory_order_acquire) == 0)
            return;
        buffer_worker_.process_pending_writes();
        // Looked at again after the writes, and waited only while some owner
        // is still expanding with nothing offered, until an owner offers a
        // batch or counts itself off.
        if (explorer_->expanding_.load(std::memory_order_acquire) == 0)
            return;
        if (std::any_of(workers.begin(), workers.end(), [this](auto const& owner) {
                return owner.get() != this && owner->offered_count_.load(std::memory_order_relaxed) != 0;
            }))
            continue;
        explorer_->help_signal_.wait(seen, std::memory_order_acquire);
    }
}

template <typename LevelStore, typename LevelBuffer>
template <typename Step>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::guarded(Canceller& canceller, Step const& step)
{
    if (failure_ != nullptr)
        return;
    try {
        step();
    } catch (CancelledException const&) {
        canceller.cancel();
    } catch (...) {
        failure_ = std::current_exception();
        canceller.cancel();
    }
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::end_ply(Canceller& canceller,
                                                                     std::chrono::steady_clock::time_point time)
{
    guarded(canceller, [this, time] {
        // Every successor goes through put_to_owner, which counts it: a worker
        // that put none since its last flush has only empty tables to pass on.
        std::uint64_t const transitions = transition_count_.load(std::memory_order_relaxed);
        if (transitions != flushed_transitions_) {
            buffer_worker_.flush();
            flushed_transitions_ = transitions;
        }
        publish_statistics(explorer_->status_due_.load(std::memory_order_relaxed), time);
    });
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::run(Canceller& canceller)
{
    guarded(canceller, [this] {
        run_records_.resize(std::clamp<std::uint32_t>(buffer_worker_.peek_store().maximum_keys_per_node(), 1,
                                                      most_records_per_batch));
    });
    for (;;) {
        end_ply(canceller, std::chrono::steady_clock::now());
        explorer_->barrier_.wait(drain_interval, [this, &canceller] {
            guarded(canceller, [this] { buffer_worker_.process_pending_writes(); });
        });
        guarded(canceller, [this] { take_next_level(std::chrono::steady_clock::now()); });
        explorer_->barrier_.wait();
        // Asleep while the coordinator runs thin plies alone.
        while (explorer_->parked_.load(std::memory_order_acquire))
            explorer_->parked_.wait(true, std::memory_order_acquire);
        if (explorer_->finished_)
            break;
        {
            // Counted off however the expansion ends (a failed worker too),
            // so that the others stop helping.
            struct Expanded {
                ParallelBTreeExplorer& explorer;
                ~Expanded()
                {
                    explorer.expanding_.fetch_sub(1, std::memory_order_release);
                    explorer.signal_helpers();
                }
            } const expanded{*explorer_};
            guarded(canceller, [this, &canceller] { expand_current_level(canceller); });
        }
        if (explorer_->helping_)
            guarded(canceller, [this, &canceller] { help_other_workers(canceller); });
        if (explorer_->kept_moves_last_ply_) {
            explorer_->targets_barrier_.wait(drain_interval, [this, &canceller] {
                guarded(canceller, [this] { buffer_worker_.process_pending_writes(); });
            });
            guarded(canceller, [this, &canceller] { take_held_internal_targets(canceller); });
        }
    }
    guarded(canceller, [this] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current_level_store_.reset();
        }
        buffer_worker_.reset();
        publish_statistics(true);
    });
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::take_next_level(
    std::chrono::steady_clock::time_point time)
{
    // Both levels empty (a worker with nothing to do, as most are in a thin
    // ply): the empty current level stays, as good as the empty next one.
    if (level_empty_ && buffer_worker_.holds_nothing()) {
        publish_statistics(false, time);
        return;
    }
    buffer_worker_.process_pending_writes();
    // Nothing merged: the level taken is empty (a table queued since is the next one's).
    bool const nothing_taken = buffer_worker_.holds_nothing();
    std::unique_ptr<LevelStores> level = buffer_worker_.take_store();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_level_store_.swap(level);
    }
    // An empty level was neither written nor read (see expand_current_level).
    if (level != nullptr)
        buffer_worker_.give_back_store(std::move(level), level_empty_);
    level_empty_ = nothing_taken;
    publish_statistics(false, time);
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::expand_current_level(Canceller& canceller)
{
    std::uint32_t const value_size = explorer_->value_size_;
    // The owners read last ply's kept moves, in the other set, in this ply.
    unsigned int const kept_turn = explorer_->kept_turn_;
    for (auto& held : held_keys_)
        held.clear();
    {
        // Left offered only by a cancelled ply; no worker takes from it now.
        std::lock_guard<std::mutex> lock(share_mutex_);
        for (Batch* batch : offered_) {
            batch->claimed = batch->count;
            batch->expanded.store(batch->count, std::memory_order_relaxed);
        }
        offered_.clear();
        offered_count_.store(0, std::memory_order_relaxed);
    }
    // No worker reads this ply's pool before every worker has made its own.
    targets_.clear();
    next_target_.store(0, std::memory_order_relaxed);
    // Nothing to insert, and so nothing to expand or report.
    if (level_empty_)
        return;
    // Whether no batch of the run being inserted has been offered yet: the
    // next one offered is the run's first.
    bool run_begins_next = true;
    // Set on a cancellation in the middle of a run whose expansion began:
    // the rest of the run is inserted and expanded, as a search run by run
    // would have done, and no further run.
    bool finishing_run = false;
    // On a cancellation: settles the batches, and tells whether to stop
    // (else the run being inserted goes on to its end).
    auto const stop_on_cancellation = [&](bool withdraw_untaken) {
        bool const withdrew = settle_batches(withdraw_untaken);
        finishing_run = !withdrew && !run_begins_next;
        return !finishing_run;
    };
    // With one worker, whose insertion no other worker helps expand.
    bool const alone = explorer_->worker_count_ == 1;
    std::size_t const sizes = explorer_->key_sizes_.size();
    for (std::size_t size = 0; size < sizes; ++size) {
        unsigned int const key_size = explorer_->key_sizes_[size];
        if (explorer_->keep_internal_moves_) {
            // The held keys of a size are of use only if some worker kept a
            // move to this one of that size last ply; else the insertion
            // need not tell them at all.
            reports_held_keys_ =
                std::any_of(explorer_->workers_.begin(), explorer_->workers_.end(), [&](auto const& worker) {
                    return !worker->kept_moves_[kept_turn ^ 1][index_ * sizes + size].empty();
                });
            held_keys_of_size_ = &held_keys_[size];
            held_key_words_ = key_size / 8;
        }
        BTree& done = *done_store_.store_for_key_size(key_size);
        std::uint32_t const stride = key_size + value_size;
        visit_runs(*current_level_store_->store_for_key_size(key_size), stride, [&](void const* first,
                                                                                    std::uint32_t count,
                                                                                    bool run_ends) {
            CORVANE_ASSERT(count <= run_records_.size());
            auto const* record = static_cast<unsigned char const*>(first);
            for (std::uint32_t i = 0; i < count; ++i, record += stride)
                run_records_[i] = record;
            if (alone) {
                // No other worker takes a batch: the insertion expands each
                // new state as it finds it, and a cancellation ends the level
                // at the end of a run.
                done.insert_multiple_key_values(run_records_.data(), count, this);
                if (run_ends && canceller.cancelled())
                    return false;
                buffer_worker_.process_pending_writes();
                publish_statistics(false);
                return true;
            }
            // Every record of the run may be new.
            filling_ = free_batch(key_size / 8, count);
            done.insert_multiple_key_values(run_records_.data(), count, this);
            if (filling_->count != 0) {
                filling_->run_start = run_begins_next;
                run_begins_next = false;
            }
            if (run_ends)
                run_begins_next = true;
            offer_batch(filling_);
            filling_ = nullptr;
            // The batches are expanded in the order of their runs, as the
            // states of each were found; a cancellation is seen once a whole
            // batch is expanded (see settle_batches).
            bool expanded = finishing_run;
            if (!finishing_run) {
                std::size_t const ahead =
                    explorer_->helping_ && explorer_->expanding_.load(std::memory_order_relaxed) <
                                               explorer_->worker_count_ ?
                        batches_ahead_when_helped :
                        batches_ahead;
                while (offered_count_.load(std::memory_order_relaxed) > ahead && !canceller.cancelled()) {
                    expand_oldest_batch();
                    expanded = true;
                }
            }
            if ((finishing_run || canceller.cancelled()) && stop_on_cancellation(expanded))
                return false;
            buffer_worker_.process_pending_writes();
            publish_statistics(false);
            return true;
        });
        if (canceller.cancelled()) {
            settle_batches(false);
            return;
        }
    }
    while (expand_oldest_batch())
        if (canceller.cancelled()) {
            settle_batches(true);
            return;
        }
    if (explorer_->keep_internal_moves_)
        report_held_internal_targets(canceller);
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::publish_statistics(
    bool now, std::chrono::steady_clock::time_point time)
{
    if (!now && time - published_at_ < publish_interval)
        return;
    published_at_ = time;
    PublishedStatistics figures;
    figures.done = done_store_.storage_statistics();
    if (current_level_store_ != nullptr)
        figures.current_level = current_level_store_->storage_statistics();
    figures.next_level = buffer_worker_.peek_store().storage_statistics();
    if (history_accessor_ != nullptr)
        figures.history = history_accessor_->storage_statistics();
    std::lock_guard<std::mutex> lock(mutex_);
    published_ = std::move(figures);
}

template <typename LevelStore, typename LevelBuffer>
typename ParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker::PublishedStatistics ParallelBTreeExplorer<
    LevelStore, LevelBuffer>::Worker::published_statistics() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return published_;
}

// ---------------------------------------------------------------------------
// The coordinator.

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::run(Task* task, Canceller* canceller)
{
    CORVANE_ASSERT(workers_.size() == worker_count_);
    Canceller search_canceller;
    if (canceller != nullptr)
        canceller->add_subscriber(search_canceller);
    struct Unsubscribe {
        Canceller* canceller;
        Canceller& subscriber;
        ~Unsubscribe()
        {
            if (canceller != nullptr)
                canceller->remove_subscriber(subscriber);
        }
    } unsubscribe{canceller, search_canceller};

    write_information_lines(task);
    if (task != nullptr)
        task->set_status_line("On ply 1");
    std::vector<std::thread> threads;
    threads.reserve(worker_count_);
    // The workers wait for each other at every ply: none starts its search
    // before all have a thread, and when one cannot have one (no room for its
    // stack) the others end at once.
    std::promise<bool> all_started;
    std::shared_future<bool> const started = all_started.get_future().share();
    try {
        for (auto& worker : workers_)
            threads.emplace_back([&worker, &search_canceller, started] {
                if (started.get())
                    worker->run(search_canceller);
            });
    } catch (...) {
        all_started.set_value(false);
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
    all_started.set_value(true);
    barrier_.wait();
    // The first ply, the root's, is thin: the coordinator runs it alone.
    helping_ = false;
    alone_ = true;
    parked_.store(true, std::memory_order_relaxed);
    barrier_.wait();
    coordinate_plies(task, search_canceller);
    for (std::thread& thread : threads)
        thread.join();
    rethrow_failure();
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::coordinate_plies(Task* task, Canceller& search_canceller)
{
    auto const start = std::chrono::steady_clock::now();
    auto ply_start = start;
    // The plies not costly still to run on the workers' threads before a thin
    // one runs alone again, and their number after the next costly ply alone.
    std::uint32_t cheap_plies_before_alone = 0;
    std::uint32_t cheap_plies_after_costly = 1;
    for (;;) {
        if (alone_)
            run_ply_alone(search_canceller);
        else
            barrier_.wait();
        // Whether the ply cost more than a ply run alone should: run alone,
        // its time is its work; on the workers' threads, at most the workers
        // times its time is.
        std::uint64_t const ply_microseconds = microseconds_since(ply_start);
        bool const costly = (alone_ ? ply_microseconds : ply_microseconds * worker_count_) >=
                            longest_ply_alone_microseconds().load(std::memory_order_relaxed);
        if (alone_ && costly) {
            cheap_plies_before_alone = cheap_plies_after_costly;
            cheap_plies_after_costly = std::min(2 * cheap_plies_after_costly, most_cheap_plies_before_alone);
        } else if (alone_) {
            cheap_plies_after_costly = std::max(cheap_plies_after_costly / 2, 1u);
        } else if (!costly && cheap_plies_before_alone > 0) {
            --cheap_plies_before_alone;
        }
        bool go_on = false;
        try {
            go_on = finish_ply(task, search_canceller, microseconds_since(start));
        } catch (...) {
            coordinator_failure_ = std::current_exception();
            search_canceller.cancel();
        }
        if (!go_on)
            break;
        if (keep_internal_moves_)
            turn_kept_moves();
        // The next ply's candidates are the last ply's transitions.
        helping_ = ply_transitions_.back() >= least_candidates_to_help * worker_count_;
        // Whether the next ply writes a status line, so that the workers publish
        // their figures for it at its end.
        status_due_.store(task != nullptr &&
                              microseconds_since(start) - status_microseconds_ >= status_interval_microseconds,
                          std::memory_order_relaxed);
        expanding_.store(worker_count_, std::memory_order_relaxed);
        // One worker, or a thin ply: the coordinator runs it alone while the
        // workers sleep, rather than wake and meet every worker twice for a
        // few states. Not one soon after a costly ply: a ply with held
        // targets to take is costly when the searches behind them are long,
        // and the workers share those out.
        bool const alone = worker_count_ == 1 || (!helping_ && cheap_plies_before_alone == 0);
        if (alone && !alone_) {
            // The workers take their next level, meet and go to sleep.
            alone_ = true;
            parked_.store(true, std::memory_order_relaxed);
            barrier_.wait();
        } else if (!alone && alone_) {
            // The coordinator has taken the workers' next levels.
            alone_ = false;
            wake_parked();
        } else if (!alone) {
            barrier_.wait();
        }
        ply_start = std::chrono::steady_clock::now();
    }
    try {
        if (task != nullptr)
            task->set_status_line("Finished");
    } catch (...) {
        if (coordinator_failure_ == nullptr)
            coordinator_failure_ = std::current_exception();
    }
    finished_ = true;
    if (alone_)
        wake_parked();
    else
        barrier_.wait();
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::wake_parked()
{
    parked_.store(false, std::memory_order_release);
    parked_.notify_all();
}

// A ply run on the coordinator's thread, worker after worker, while every
// worker's thread sleeps: each worker's stores, tables and handler are its
// own as ever, only the thread differs. The steps are those of the workers'
// loop, in an order that keeps each of a ply's meetings: every insertion and
// expansion before any taking of held targets, every flush before any worker
// takes its next level. The first worker takes every held target pooled, one
// after another, and none is left for the others to assist. On a cancellation
// the workers not yet begun insert and count nothing, as one worker ends at
// the run it expands, and no worker takes a held target after it.
template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::run_ply_alone(Canceller& canceller)
{
    for (auto const& worker : workers_) {
        if (canceller.cancelled())
            break;
        worker->guarded(canceller, [&] { worker->expand_current_level(canceller); });
    }
    if (kept_moves_last_ply_)
        for (auto const& worker : workers_)
            worker->guarded(canceller, [&] { worker->take_held_internal_targets(canceller); });
    // One reading of the clock serves every worker's figures: those due are
    // published at the flush, and taking the next level publishes none.
    auto const time = std::chrono::steady_clock::now();
    for (auto const& worker : workers_)
        worker->end_ply(canceller, time);
    for (auto const& worker : workers_)
        worker->guarded(canceller, [&] { worker->take_next_level(time); });
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::turn_kept_moves()
{
    // Between plies: the workers' reads of the set to be written next ended
    // with the last ply, and none writes or reads either set until they go on.
    kept_turn_ ^= 1;
    bool any = false;
    for (auto const& worker : workers_) {
        for (auto& kept : worker->kept_moves_[kept_turn_])
            kept.clear();
        for (auto const& kept : worker->kept_moves_[kept_turn_ ^ 1])
            any = any || !kept.empty();
    }
    kept_moves_last_ply_ = any;
}

template <typename LevelStore, typename LevelBuffer>
bool ParallelBTreeExplorer<LevelStore, LevelBuffer>::finish_ply(Task* task, Canceller& search_canceller,
                                                                std::uint64_t microseconds)
{
    std::uint64_t const states = checked_states();
    std::uint64_t const transitions = checked_transitions();
    if (search_canceller.cancelled() || states == previous_states_)
        return false;
    std::uint32_t ply;
    {
        std::lock_guard<std::mutex> lock(ply_mutex_);
        ply_states_.push_back(states - previous_states_);
        ply_transitions_.push_back(transitions - previous_transitions_);
        ply = ++current_ply_;
        previous_states_ = states;
        previous_transitions_ = transitions;
    }
    // A ply that was not due a line when it began still writes one if it ran past the interval, so that a
    // long ply never leaves the previous line standing.
    if (task == nullptr || (!status_due_.load(std::memory_order_relaxed) &&
                            microseconds - status_microseconds_ < status_interval_microseconds))
        return true;
    status_microseconds_ = microseconds;
    double const seconds = static_cast<double>(microseconds / 1000) / 1000.0;
    Statistics const storage = combined_statistics();
    std::uint64_t const total = storage.cache_size() + storage.ultimate_store_statistics().stored_bytes();
    task->set_status_line(boost::format("On ply %1% - visited %2% state pairs and %3% transitions in %4% seconds at "
                                        "%5% state pairs and %6% transitions per second using %7% total storage.") %
                          ply % states % transitions % seconds % (static_cast<double>(states) / seconds) %
                          (static_cast<double>(transitions) / seconds) % format_bytes(total));
    return true;
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::write_information_lines(Task* task) const
{
    if (task == nullptr)
        return;
    auto const [least, greatest] = per_node_storage();
    task->output_info_string(boost::format("Parallel BTree Explorer using %1% workers, %2% to %3% bytes per state") %
                             worker_count_ % least % greatest);
    LevelStores const& next_level = workers_[0]->next_level_store();
    double const overhead = next_level.overhead();
    task->output_info_string(
        boost::format("Next level storage overhead is %1% bytes per state (%2% MB per 100 million states)") % overhead %
        (overhead * 100000000 / 1000000));
    task->output_info_string(boost::format("Using BTree blocks of size %1% KiB and next-level blocks of size %2% KiB") %
                             (workers_[0]->done_store().block_size() / 1024) % (next_level.block_size() / 1024));
    if (file_cache_bytes_ != 0 && !folder_set_.empty()) {
        std::uint64_t const small_stores = std::uint64_t{worker_count_} * small_store_cache_pages * page_size();
        task->output_info_string(boost::format("Using a file cache of %1% (%2% per worker)") %
                                 format_bytes(file_cache_bytes_) %
                                 format_bytes((file_cache_bytes_ - small_stores) / worker_count_));
    }
}

template <typename LevelStore, typename LevelBuffer>
void ParallelBTreeExplorer<LevelStore, LevelBuffer>::rethrow_failure()
{
    for (auto const& worker : workers_)
        if (worker->failure_ != nullptr)
            std::rethrow_exception(worker->failure_);
    if (coordinator_failure_ != nullptr)
        std::rethrow_exception(coordinator_failure_);
}

// ---------------------------------------------------------------------------
// Figures.

template <typename LevelStore, typename LevelBuffer>
std::uint64_t ParallelBTreeExplorer<LevelStore, LevelBuffer>::checked_states() const
{
    std::uint64_t states = 0;
    for (auto const& worker : workers_)
        states += worker->state_count();
    return states;
}

template <typename LevelStore, typename LevelBuffer>
std::uint64_t ParallelBTreeExplorer<LevelStore, LevelBuffer>::checked_transitions() const
{
    std::uint64_t transitions = 0;
    for (auto const& worker : workers_)
        transitions += worker->transition_count();
    return transitions;
}

template <typename LevelStore, typename LevelBuffer>
typename ParallelBTreeExplorer<LevelStore, LevelBuffer>::Statistics ParallelBTreeExplorer<
    LevelStore, LevelBuffer>::combined_statistics() const
{
    Statistics statistics;
    for (auto const& worker : workers_) {
        auto const figures = worker->published_statistics();
        for (Statistics const* part : {&figures.done, &figures.next_level, &figures.current_level, &figures.history})
            statistics.combine(*part);
    }
    return statistics;
}

template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<Progress> ParallelBTreeExplorer<LevelStore, LevelBuffer>::progress() const
{
    std::unique_lock<std::mutex> lock(ply_mutex_);
    std::uint32_t const ply = current_ply_;
    std::vector<unsigned long> const ply_states = ply_states_;
    std::vector<unsigned long> const ply_transitions = ply_transitions_;
    std::uint64_t const previous_states = previous_states_;
    std::uint64_t const previous_transitions = previous_transitions_;
    lock.unlock();
    std::uint64_t const states = checked_states();
    std::uint64_t const transitions = checked_transitions();
    Statistics history, done, current_level, next_level;
    for (auto const& worker : workers_) {
        auto const figures = worker->published_statistics();
        history.combine(figures.history);
        done.combine(figures.done);
        current_level.combine(figures.current_level);
        next_level.combine(figures.next_level);
    }
    return std::make_unique<BFSProgress>(worker_count_, states, transitions, 0, ply, states - previous_states,
                                         transitions - previous_transitions, ply_states, ply_transitions, history, done,
                                         current_level, next_level);
}

template <typename LevelStore, typename LevelBuffer>
std::pair<std::uint32_t, std::uint32_t> ParallelBTreeExplorer<LevelStore, LevelBuffer>::per_node_storage() const
{
    CORVANE_ASSERT(!workers_.empty());
    auto const extra = static_cast<std::uint32_t>(workers_[0]->done_store().overhead() + value_size_ +
                                                  (track_counterexamples_ ? 8 : 0));
    auto const [smallest, largest] = std::minmax_element(key_sizes_.begin(), key_sizes_.end());
    return {*smallest + extra, *largest + extra};
}

template class ParallelBTreeExplorer<BTree, MergingBTreeBuffer>;
template class ParallelBTreeExplorer<LSMTree, MergingLSMTreeBuffer>;

} // namespace Corvane
