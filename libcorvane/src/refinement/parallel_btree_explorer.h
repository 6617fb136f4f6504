#pragma once

// The search engine behind every engine check: a level-synchronous
// breadth-first search over packed states (keys of whole 64-bit words), run by
// N worker threads and coordinated by the thread that calls run. Each key
// belongs to one worker, chosen by the hash of all but its last byte through a
// shuffled owner table (so that neighbouring keys share a worker); the
// owner keeps the keys in three stores: the done store (every state visited, a
// B-tree per key size), the current level (the candidates being expanded) and
// the next level (candidates for the next ply, filled by all workers through
// the parallel buffer). The owner inserts its current level run by run and
// offers the new states of each run as a batch: in a ply with enough
// candidates, any worker done with its own level takes records of it and
// expands them, so that the ply does not wait for its slowest worker's
// expansion. A single worker makes no batches: it expands each new state as
// its insertion finds it. The workers meet twice a ply at a barrier, where the
// first to arrive spin a little before they sleep: a short ply then ends
// without a sleep and a wake. A thin ply, and with one worker every ply, runs
// on the coordinator's thread, worker after worker, while the workers sleep:
// a long, thin state space does not wake every worker for a few states a ply.
// With tracked counterexamples every state has a 64-bit tag: the key itself
// for single-word keys, else a slot of the path history.
// Turning keys into nodes is the job of the worker subclasses that the machine
// explorers supply; path reconstruction is in parallel_btree_explorer_paths.cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sparsehash/dense_hash_set>

#include "refinement/bfs_progress.h"
#include "refinement/explorer.h"
#include "refinement/history.h"
#include "runtime/barrier_with_timeout.h"
#include "runtime/cancellation.h"
#include "runtime/hash.h"
#include "storage/btree.h"
#include "storage/disk_backing_store.h"
#include "storage/key_words.h"
#include "storage/multi_size_store.h"
#include "storage/parallel_buffer.h"

namespace Corvane {

// The longest ply run on the coordinator's thread alone after which the next
// plies run on the workers' threads (see coordinate_plies). Tests make it
// unbounded, so that where a thin ply runs does not depend on the machine's
// speed; where a ply runs changes no result, only how long it takes.
std::atomic<std::uint64_t>& longest_ply_alone_microseconds();

// Instantiated for <BTree, MergingBTreeBuffer> and <LSMTree, MergingLSMTreeBuffer>,
// the kinds of the level stores. Owned by a machine explorer. Constructed,
// initialised, run and destroyed on one thread; progress, per_node_storage and
// the counts may be read from any thread at any time after initialise.
template <typename LevelStore, typename LevelBuffer>
class ParallelBTreeExplorer : public Explorer {
public:
    using StatesStore = MultiSizeStore<BTree>;
    using LevelStores = MultiSizeStore<LevelStore>;
    using Buffer = ParallelBuffer<LevelStore, LevelBuffer>;
    using Statistics = CachingStorageManager::Statistics;

    // A key copied out of a store; the default value is empty (size 0).
    class OwnedKey {
    public:
        OwnedKey() = default;
        OwnedKey(std::uint32_t size, void const* bytes);
        OwnedKey(OwnedKey const& other) : OwnedKey(other.size_, other.bytes_) {}
        OwnedKey& operator=(OwnedKey const& other);
        ~OwnedKey();

        std::uint32_t size() const { return size_; }
        void const* bytes() const { return bytes_; }

    private:
        std::uint32_t size_ = 0;
        void* bytes_ = nullptr;
    };
    using KeyPath = std::vector<OwnedKey>;

    // One worker: its share of the state space, its stores and its thread's loop.
    // Owned by the explorer; its stores are touched only by its own thread while
    // run runs, and by the caller's thread before and after, and in the plies
    // that the coordinator runs alone while this thread sleeps. Other threads read
    // its counts and the statistics it publishes (under its mutex), and take
    // records of the batches it offers (under its share mutex), which they
    // expand through their own handlers, counting them as their own visits.
    class Worker : public BTree::BulkInserter {
    public:
        Worker(ParallelBTreeExplorer& explorer, std::uint32_t index);
        ~Worker() override;

        // Called by the done store's bulk insertion for each key it did not hold;
        // value points at the candidate's parent tag. Returns the value to store.
        // The key, with its tag, waits in the run's batch to be expanded, or
        // with one worker, is expanded at once.
        void const* found_new_key(void const* key, void const* value) override;
        // Expands a new state: its successors go to put with this tag. Called
        // on the thread of whichever worker takes the state from its owner's
        // batches, which puts the successors through its own tables; in a ply
        // that the coordinator runs alone, on the coordinator's thread, and
        // with one worker, inside the done store's bulk insertion.
        virtual void handle_new_key(void const* key, std::uint64_t tag) = 0;
        // With kept moves (keep_internal_moves): called by the done store's bulk
        // insertion for each key it held already, in ascending order, of the
        // key sizes of which some worker kept a move to this one last ply.
        void found_held_key(void const* key) override;
        // With kept moves: a state that a kept move of the last ply led to and
        // that the done store held before this ply. Told once every worker's
        // insertion of the ply is done, once for each such state, to any
        // worker: the owners pool these states, and each worker takes its
        // own first, then the others' that are left.
        virtual void take_held_internal_target(void const* /*key*/) {}
        // With kept moves: a state that another worker is taking this ply,
        // offered to a worker that found none left to take, at most once for
        // each worker and state. The state stays readable until the ply's end.
        virtual void assist_held_internal_target(void const* /*key*/) {}

        // Offers a successor for the next ply; tag is the tag of the state expanded.
        void put(std::uint64_t tag, std::uint32_t key_size, void const* key);
        // The same, and with kept moves, the successor's owner is told of the
        // move, to pool its target for take_held_internal_target if its done
        // store held it before the next ply. The key must be word-aligned.
        void put_kept(std::uint64_t tag, std::uint32_t key_size, void const* key);

        StatesStore& done_store() { return done_store_; }
        StatesStore const& done_store() const { return done_store_; }
        LevelStores const& next_level_store() const { return buffer_worker_.peek_store(); }
        std::uint64_t state_count() const { return state_count_.load(std::memory_order_relaxed); }
        std::uint64_t transition_count() const { return transition_count_.load(std::memory_order_relaxed); }
        // The storage figures last published by the worker's thread.
        struct PublishedStatistics {
            Statistics done;
            Statistics current_level;
            Statistics next_level;
            Statistics history;
        };
        PublishedStatistics published_statistics() const;

    private:
        friend class ParallelBTreeExplorer;

        // The new states that the insertion of one run of the current level
        // found, in key order, each key's words followed by its tag; its
        // owner offers it to every worker. The records up to `claimed` are
        // taken (under the owner's share mutex), and `expanded` of them have
        // been expanded. Free to refill once every record is both.
        struct Batch {
            std::uint32_t key_words = 0;
            std::uint32_t count = 0;
            std::uint32_t claimed = 0;
            std::atomic<std::uint32_t> expanded{0};
            // Whether the batch holds the first new states of a run of the
            // current level (a run is offered in pieces).
            bool run_start = false;
            // Room for `capacity` words, kept from run to run.
            std::unique_ptr<std::uint64_t[]> words;
            std::size_t capacity = 0;
        };
        // Records of a batch taken by one worker: [first, last).
        struct Claim {
            Batch* batch = nullptr;
            std::uint32_t first = 0;
            std::uint32_t last = 0;
        };

        // Hands the successor to its owner's table; returns the owner.
        std::uint32_t put_to_owner(std::uint64_t tag, std::uint32_t key_size, void const* key);
        // The worker thread's loop over the plies.
        void run(Canceller& canceller);
        void expand_current_level(Canceller& canceller);
        // A batch free to refill, with room for `records` keys of `key_words` words.
        Batch* free_batch(std::uint32_t key_words, std::uint32_t records);
        // Offers a filled batch to every worker (drops an empty one).
        void offer_batch(Batch* batch);
        // Takes the next records of this worker's oldest offered batch (of
        // `only` when not null, and only while it is the oldest); false when none.
        bool claim_records(Batch* only, Claim& claim);
        // Expands the claimed records on this thread.
        void expand_claim(Worker& expander, Claim const& claim);
        // Takes and expands every record of this worker's oldest offered batch
        // that no other worker took; false when none was offered.
        bool expand_oldest_batch();
        // On a cancellation, ends the level as a search run by run would have:
        // the batches offered are expanded whole; with withdraw_untaken (the
        // cancellation was seen after a batch's expansion) only those of the
        // runs whose expansion began are, and the batches from the first of
        // a run not begun on are withdrawn, never counted. True when some
        // batch was withdrawn.
        bool settle_batches(bool withdraw_untaken);
        // Once this worker's own level is expanded: expands the records of the
        // other workers' batches until every worker has expanded its level.
        void help_other_workers(Canceller& canceller);
        // Once the ply's expansions are over: hands the successors still held
        // to their owners and publishes the figures (for a status line when
        // one is due). Every worker ends the ply before any takes its next level.
        // `time`: now, for the figures.
        void end_ply(Canceller& canceller, std::chrono::steady_clock::time_point time);
        // Takes the level that this ply gathered and gives back the one
        // expanded. A worker whose levels are both empty keeps them as they are.
        void take_next_level(std::chrono::steady_clock::time_point time);
        // Pools for take_held_internal_target the keys that this ply's
        // insertion found held and that a move kept by any worker last ply
        // led to.
        void report_held_internal_targets(Canceller& canceller);
        // Pools one such key, held in held_keys_ until the next ply.
        void handle_held_internal_target(void const* key) { targets_.push_back(key); }
        // Takes the pooled keys of every worker, this one's first, and then
        // assists the takings still under way. After every worker pooled its own.
        void take_held_internal_targets(Canceller& canceller);
        // Runs a step unless the worker has failed; a failure is kept and cancels the search.
        template <typename Step>
        void guarded(Canceller& canceller, Step const& step);
        // Publishes the storage figures when `now`, else only when the last were
        // published long enough ago.
        void publish_statistics(bool now) { publish_statistics(now, std::chrono::steady_clock::now()); }
        void publish_statistics(bool now, std::chrono::steady_clock::time_point time);
        static void increment(std::atomic<std::uint64_t>& count)
        {
            count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }

        ParallelBTreeExplorer* explorer_;
        std::uint32_t index_;
        std::atomic<std::uint64_t> state_count_{0};
        std::atomic<std::uint64_t> transition_count_{0};
        std::unique_ptr<DirectBackingStore> history_store_;
        std::unique_ptr<History::Accessor> history_accessor_;
        std::uint64_t current_value_ = 0;
        std::unique_ptr<DirectBackingStore> store_;
        StatesStore done_store_;
        std::unique_ptr<LevelStores> current_level_store_;
        // Whether the current level is empty, known when it was taken: such a
        // worker has nothing to insert or expand (as most have in a thin ply).
        bool level_empty_ = false;
        // The transitions counted at the last flush of the outgoing tables:
        // every write to them goes through put_to_owner, which counts it.
        std::uint64_t flushed_transitions_ = 0;
        typename Buffer::Worker buffer_worker_;
        mutable std::mutex mutex_;
        PublishedStatistics published_;
        std::chrono::steady_clock::time_point published_at_;
        std::exception_ptr failure_;
        std::vector<void const*> run_records_;
        // The batches of new states: every one this worker made (kept to be
        // refilled, ply after ply), the one the insertion fills, and those
        // offered with records left to take, oldest first (under share_mutex_;
        // offered_count_ tells the other workers whether to look).
        std::vector<std::unique_ptr<Batch>> batches_;
        Batch* filling_ = nullptr;
        std::mutex share_mutex_;
        std::deque<Batch*> offered_;
        std::atomic<std::size_t> offered_count_{0};
        // The keys of the moves kept, per owner and key size (at owner x key
        // sizes + size; whole words, one key after another), in two sets that
        // take turns by ply: this worker writes one while it expands, and
        // the owners read the other, last ply's, in this ply.
        std::vector<std::vector<std::uint64_t>> kept_moves_[2];
        // A key with the engine's hash of its bytes, taken once for both the
        // filter and the set. Every bit of the key must reach the low bits
        // that pick a slot: a worker owns runs of keys that differ only in
        // their last byte.
        struct HashedKey {
            void const* key;
            std::uint64_t hash;
        };
        struct KeyHash {
            std::size_t operator()(HashedKey const& key) const { return key.hash; }
        };
        struct KeyEqual {
            std::uint32_t words;
            bool operator()(HashedKey const& x, HashedKey const& y) const
            {
                return x.key == y.key || (x.hash == y.hash && x.key != nullptr && y.key != nullptr &&
                                          key_words_equal(x.key, y.key, words));
            }
        };
        using KeySet = google::dense_hash_set<HashedKey, KeyHash, KeyEqual>;
        // The keys that this ply's insertion found held, per key size (whole
        // words, one key after another), and while they are reported, a set
        // of them (addresses in held_keys_, with their hashes), a filter of
        // bits picked by their hashes, and which were reported.
        std::vector<std::vector<std::uint64_t>> held_keys_;
        std::vector<std::uint64_t>* held_keys_of_size_ = nullptr;
        std::uint32_t held_key_words_ = 0;
        std::vector<KeySet> held_sets_;
        std::vector<std::uint64_t> held_filter_;
        std::vector<bool> reported_;
        // The keys pooled this ply (in held_keys_), the next of them for any
        // worker to take, the key this worker is taking or about to claim
        // (null when none), and the keys it assisted this ply.
        std::vector<void const*> targets_;
        std::atomic<std::size_t> next_target_{0};
        std::atomic<void const*> taking_{nullptr};
        std::vector<void const*> assisted_;
    };

    // Makes the workers; the machine explorers implement it.
    class WorkerFactory {
    public:
        virtual ~WorkerFactory() = default;
        virtual std::unique_ptr<Worker> allocate_worker(std::uint32_t index) = 0;
    };

    // key_sizes: the distinct packed sizes, ascending, never empty. disk_path:
    // comma-separated folders, empty for memory only. cache_bytes: the memory
    // budget of the stores when they spill to disk.
    ParallelBTreeExplorer(std::vector<unsigned int> const& key_sizes, bool track_counterexamples,
                          std::string const& disk_path, std::uint64_t cache_bytes, WorkerFactory& factory);
    ~ParallelBTreeExplorer() override;

    // Creates the workers through the factory and enters the root. Once, before run. Each worker's
    // buffers grow with the number of workers: a cancellation of `canceller` (none: not cancellable)
    // stops it between two workers with CancelledException.
    void initialise(std::uint32_t key_size, void const* key, Canceller* canceller = nullptr);

    // Makes the workers keep the moves offered through put_kept and report
    // their targets that were held already (see Worker). Before run.
    void keep_internal_moves();
    bool keeps_internal_moves() const { return keep_internal_moves_; }

    // Runs the search. Rethrows, after every thread has been joined, the first
    // failure of a worker or of the coordinator; the search is cancelled then.
    void run(Task* task, Canceller* canceller) override;
    std::unique_ptr<Progress> progress() const override;
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override;

    std::uint64_t checked_states() const;
    std::uint64_t checked_transitions() const;
    std::uint32_t worker_for_key(void const* key, std::uint32_t key_size) const;
    std::uint32_t worker_count() const { return worker_count_; }
    std::vector<unsigned int> const& key_sizes() const { return key_sizes_; }
    bool tracks_counterexamples() const { return track_counterexamples_; }
    bool single_word_keys() const { return single_word_keys_; }
    std::uint64_t file_cache_bytes() const { return file_cache_bytes_; }

    // The keys of the path to a visited state, root first; null without a
    // history or when the canceller was cancelled. An unvisited key gives an
    // empty path.
    std::unique_ptr<KeyPath> path_to_key(std::uint32_t key_size, void const* key, Canceller* canceller) const;
    std::unique_ptr<KeyPath> path_to_tag(std::uint64_t tag, Canceller* canceller) const;

private:
    // worker_for_key, inline in the workers' hand-off of every successor.
    [[gnu::always_inline]] inline std::uint32_t owner_of(void const* key, std::uint32_t key_size) const;
    void shuffle_owner_table();
    void write_information_lines(Task* task) const;
    // Runs the plies, from the first, and ends the workers' loops.
    void coordinate_plies(Task* task, Canceller& search_canceller);
    // With kept moves, between plies: turns the workers' sets of kept moves
    // and decides whether the workers meet to take held targets.
    void turn_kept_moves();
    // Runs a ply on the coordinator's thread for every worker; see the definition.
    void run_ply_alone(Canceller& canceller);
    // Wakes the workers asleep since the coordinator began to run plies alone.
    void wake_parked();
    // Between meetings A and B: sums the ply, decides and reports. False ends the search.
    bool finish_ply(Task* task, Canceller& search_canceller, std::uint64_t start_microseconds);
    Statistics combined_statistics() const;
    void rethrow_failure();
    std::unique_ptr<KeyPath> single_word_path(std::uint64_t key, Canceller* canceller) const;
    std::unique_ptr<KeyPath> history_path(std::uint64_t tag, Canceller* canceller) const;

    std::uint32_t worker_count_;
    bool track_counterexamples_;
    std::vector<unsigned int> key_sizes_;
    std::vector<std::uint16_t> owner_table_;
    std::uint32_t value_size_;
    std::uint32_t largest_key_size_;
    bool single_word_keys_;
    DiskBackingStore::FolderSet folder_set_;
    std::uint64_t file_cache_bytes_;
    Buffer parallel_buffer_;
    std::unique_ptr<History> history_;
    std::vector<std::unique_ptr<Worker>> workers_;
    BarrierWithTimeout barrier_;
    // The workers still expanding their own current level this ply: set by
    // the coordinator before the workers set out, each counts itself off
    // once its level is expanded, and in a helping ply the others help it
    // until none is left.
    std::atomic<std::uint32_t> expanding_{0};
    // Whether the workers done with their own level help the others this
    // ply: only when it has candidates enough. Set by the coordinator between plies.
    bool helping_ = false;
    // Changed whenever an owner offers a batch or counts itself off, and
    // waited on by the helpers that find nothing to take.
    std::atomic<std::uint32_t> help_signal_{0};
    void signal_helpers()
    {
        help_signal_.fetch_add(1, std::memory_order_release);
        help_signal_.notify_all();
    }
    // With kept moves: the workers' meeting between their insertion of a ply
    // and the taking of its pooled targets.
    BarrierWithTimeout targets_barrier_;
    // With kept moves: the set of kept moves that the workers write this ply,
    // and whether any worker kept a move last ply (only then are there targets
    // to take). Set by the coordinator between plies, while no worker touches
    // the sets, so that every worker, a failed one too, sees the same.
    unsigned int kept_turn_ = 0;
    bool kept_moves_last_ply_ = false;
    // Whether the coordinator runs the plies alone (one worker, or thin plies),
    // and whether the workers sleep meanwhile: they go to sleep once past
    // meeting B, and wake when it is cleared, to expand a ply whose current
    // levels the coordinator took for them, or to end.
    bool alone_ = false;
    std::atomic<bool> parked_{false};
    bool finished_ = false;
    // Guards the ply figures below against progress readers on other threads.
    mutable std::mutex ply_mutex_;
    std::uint32_t current_ply_ = 1;
    std::vector<unsigned long> ply_states_;
    std::vector<unsigned long> ply_transitions_;
    std::uint64_t previous_states_ = 0;
    std::uint64_t previous_transitions_ = 0;
    // Whether the ply under way ends with a status line (the first always
    // does), and when the last was written, in microseconds into the search:
    // plies in between write none. Set by the coordinator between plies.
    std::atomic<bool> status_due_{true};
    std::uint64_t status_microseconds_ = 0;
    std::exception_ptr coordinator_failure_;
    bool keep_internal_moves_ = false;
    // The index among key_sizes_ of each key size, by its words.
    std::vector<std::uint8_t> key_size_index_;
    WorkerFactory& factory_;
};

} // namespace Corvane
