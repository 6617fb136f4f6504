#pragma once

// The distributed breadth-first explorer of one cluster check. Every rank holds
// one for the check. Each rank owns the states that the work distribution
// assigns it by the hash of their packed key, expands them ply by ply on its
// own worker threads, and hands the successors that other ranks own to the
// outgoing node buffers, which the message processor sends as node blocks.
// The ranks agree on the end of every ply, and of the search, with two
// collectives per ply: an exchange of node-block counts that doubles as the
// barrier, and one reduction.
//
// The explorer works on packed keys only; unpacking, checking and packing is
// the job of the Worker subclasses of the machine explorers, which own it
// (machine_pair_cluster_explorer, machine_cluster_explorer). Rank 0 also
// receives the counterexamples of every rank and the final progress, and
// after the search it rebuilds counterexample paths while the other ranks
// serve its requests (cluster_explorer_paths.cpp).
//
// A ply, on the main thread and the workers, who meet four times at a barrier:
//   workers expand the current level, then flush their outgoing tables
//   1st meeting
//   main thread: cancel notices, waits for its sends and counterexamples,
//     exchanges node-block counts with every rank (which returns once all
//     have entered it, and so ends the ply everywhere), waits until every
//     node block sent to this rank has arrived and is decoded (workers merge what they have been sent
//     meanwhile, so that little is left to merge after the 2nd meeting)
//   2nd meeting; workers take their next-level stores
//   3rd meeting; workers install them, main thread agrees on progress and end
//   4th meeting
// The first pass expands nothing and only moves the root into its owner's level.

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cluster_mpi/cluster_explorer_work_distributor.h"
#include "cluster_mpi/cluster_history.h"
#include "cluster_mpi/incoming_node_buffer.h"
#include "cluster_mpi/message_processor.h"
#include "cluster_mpi/pending_reconstructors.h"
#include "cluster_mpi/remote_buffer.h"
#include "cluster_mpi/statistics.h"
#include "cluster_mpi/world.h"
#include "refinement/bfs_progress.h"
#include "refinement/counterexamples/counterexample.h"
#include "refinement/explorer.h"
#include "runtime/archive_input.h"
#include "runtime/barrier_with_timeout.h"
#include "runtime/fatal_error.h"
#include "storage/btree.h"
#include "storage/disk_backing_store.h"
#include "storage/multi_size_store.h"

namespace Corvane {
class Canceller;
class Task;
} // namespace Corvane

namespace Corvane::Cluster {
class Configuration;
}

namespace Corvane::Cluster::MPI {

class CheckProgressReduction;

// Made, initialised, run and destroyed on the thread that started MPI; every
// rank takes part in each step at the same point. progress and
// per_node_storage may be called from other threads.
class ClusterExplorer : public Explorer, public Counterexample::Handler, public MessageProcessor::Host {
public:
    class Worker;

    // Makes the workers; the machine explorers implement it.
    class WorkerFactory {
    public:
        virtual ~WorkerFactory() = default;
        virtual std::unique_ptr<Worker> allocate_worker(std::uint32_t local_index) = 0;
    };

    // A key copied out of a store, as it travels in reconstruction messages:
    // its u32 size, then its bytes. The default value has size 0 and no bytes.
    class OwnedKey {
    public:
        OwnedKey() = default;
        OwnedKey(std::uint32_t size, void const* bytes);
        OwnedKey(OwnedKey const& other);
        OwnedKey& operator=(OwnedKey const& other);
        ~OwnedKey();

        std::uint32_t size() const { return size_; }
        void const* bytes() const { return bytes_; }

        template <class Archive>
        void save(Archive& archive) const;
        // Replaces the key with the archive's. A size above `largest_size`, or
        // one that is no whole number of 8-byte words, is refused as damage.
        template <class Archive>
        void load(Archive& archive, std::uint32_t largest_size);

    private:
        std::uint32_t size_ = 0;
        void* bytes_ = nullptr;
    };
    using KeyPath = std::vector<OwnedKey>;
    using FoundKeys = std::map<std::uint64_t, OwnedKey>;

    // key_sizes: the packed sizes (multiples of 8), never empty. The tracking
    // flag, the disk-cache path and the file-cache size are the check's, so
    // every rank uses the master's. No communication.
    ClusterExplorer(std::vector<unsigned int> const& key_sizes, bool tracking, std::string const& disk_cache_path,
                    std::uint64_t file_cache_bytes, WorkerFactory& factory,
                    Cluster::Configuration const& configuration);
    // On rank 0, releases the other ranks from their reconstruction requests.
    ~ClusterExplorer() override;

    // Collective: rank 0 calls master_initialise, every other rank
    // slave_initialise, at the same point. Shares out the work and makes the workers.
    void master_initialise(Counterexample::Handler& handler);
    void slave_initialise();
    // Rank 0, after master_initialise: the root's packed key.
    void initialise(std::uint32_t key_size, void const* key);

    // Collective: the whole search. Cancellation on any rank ends it on every
    // rank; it is not an error. Any error ends the whole job.
    void run(Task* task, Canceller* canceller) override;
    // Rank 0 once run has returned: the progress of every rank combined; null otherwise.
    std::unique_ptr<Progress> progress() const override;
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override;
    // Node checkers' counterexamples: kept until the message processor sends
    // them to rank 0 (ranks but 0). Any thread.
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record) override;

    // Path reconstruction, rank 0 only, after run, while every other rank
    // serves requests. Null without tracking or after cancellation.
    std::unique_ptr<KeyPath> path_to_tag(std::uint64_t tag, Canceller* canceller) const;
    std::unique_ptr<KeyPath> path_to_key(std::uint32_t size, void const* key, Canceller* canceller) const;
    // The tags from the root to the tag; empty after cancellation.
    std::vector<std::uint64_t> tag_path_to_tag(std::uint64_t tag, Canceller* canceller) const;
    // The keys of the path when keys are their own tags.
    std::unique_ptr<KeyPath> path_to_tag_key_values(std::uint64_t key, Canceller* canceller) const;
    // The keys of those tags that this rank issued, found in its done stores.
    void search_for_tags(std::vector<std::uint64_t> const& tags, FoundKeys& found, Canceller* canceller) const;
    // Every rank but 0, after run: serves rank 0's path requests until rank
    // 0's explorer is destroyed. A message it does not expect raises an error.
    void slave_process_reconstruction_requests(Canceller* canceller);

    // MessageProcessor::Host
    ClusterExplorerWorkDistributor const& distributor() const override { return distributor_; }
    RemoteBuffer const& remote_buffer() const override { return remote_buffer_; }
    NextLevelBuffer const& next_level_buffer() const override { return next_level_buffer_; }
    Statistics& statistics() override { return statistics_; }
    std::unique_ptr<Counterexample::Reconstructor> take_pending_reconstructor() override;
    bool has_pending_reconstructors() override;
    Counterexample::Handler& counterexample_handler() override;

    std::uint32_t rank() const { return rank_; }
    std::uint32_t local_worker_count() const { return local_workers_; }
    std::uint32_t node_count() const { return node_count_; }
    bool tracking() const { return tracking_; }
    bool keys_are_tags() const { return keys_are_tags_; }
    std::vector<unsigned int> const& key_sizes() const { return key_sizes_; }
    std::uint32_t largest_key_size() const { return largest_key_size_; }
    std::uint32_t local_worker_for_key(void const* key, std::uint32_t size) const
    {
        return distributor_.worker_for_key(rank_, key, size);
    }
    std::uint64_t local_checked_node_pairs() const;
    std::uint64_t local_checked_transitions() const;
    BFSProgress local_progress() const;

    // The backing store of one worker's state store or path history: in
    // memory without disk folders, else a caching disk store. A history store
    // caches 1300 system pages; a state store an even share of what the
    // budget leaves after those, and at least 16 pages.
    static std::unique_ptr<DirectBackingStore> allocate_backing_store(std::uint32_t page_size, bool for_history,
                                                                      std::uint32_t local_workers,
                                                                      std::uint64_t file_cache_bytes,
                                                                      DiskBackingStore::FolderSet& folders);
    // The system pages of the cache of one worker's state store.
    static std::uint64_t state_store_cache_pages(std::uint32_t local_workers, std::uint64_t file_cache_bytes);

private:
    void initialise_workers();
    void search(Task* task, Canceller& local, MessageProcessor& processor);
    void drain_cancel_notices(MessageProcessor& processor) const;
    void finish_search(Task* task, MessageProcessor& processor);
    void write_information_lines(Task* task) const;
    std::uint64_t storage_bytes() const;
    // Raises the first failure of a worker, if any.
    void rethrow_worker_failure() const;
    // Waits at the barrier, servicing messages meanwhile and ending the job
    // on a worker's failure.
    void meet_workers(MessageProcessor& processor);
    std::uint64_t ask_owner(std::uint32_t owner, std::uint64_t value) const;
    std::uint64_t parent_of_owned_key(std::uint64_t key) const;
    std::uint64_t tag_of_local_key(std::uint32_t size, void const* key) const;
    void serve_parent_request(int source);
    void serve_tag_list_request(int source, Canceller* canceller);
    void serve_tag_request(int source);

    Cluster::Configuration const& configuration_;
    ClusterExplorerWorkDistributor distributor_;
    Statistics statistics_;
    std::uint32_t rank_;
    std::uint32_t local_workers_;
    std::uint32_t node_count_;
    bool tracking_;
    std::vector<unsigned int> key_sizes_;
    std::uint32_t value_size_;
    std::uint32_t largest_key_size_;
    bool keys_are_tags_;
    std::uint64_t file_cache_bytes_;
    DiskBackingStore::FolderSet folder_set_;
    NextLevelBuffer next_level_buffer_;
    RemoteBuffer remote_buffer_;
    std::unique_ptr<ClusterHistory> history_;
    std::vector<std::unique_ptr<Worker>> workers_;
    BarrierWithTimeout barrier_;
    std::atomic<bool> finished_{false};
    std::uint32_t ply_ = 1;
    bool running_ = false;
    bool ran_ = false;
    std::vector<std::uint64_t> ply_states_;
    std::vector<std::uint64_t> ply_transitions_;
    std::uint64_t ply_start_states_ = 0;
    std::uint64_t ply_start_transitions_ = 0;
    Counterexample::Handler* handler_ = nullptr;
    std::unique_ptr<Communicator> search_communicator_;
    std::unique_ptr<Communicator> reconstruction_communicator_;
    mutable std::mutex final_progress_mutex_;
    std::unique_ptr<BFSProgress> final_progress_;
    PendingReconstructors pending_;
    WorkerFactory& factory_;
};

// One worker: its share of this rank's states, its stores and its thread's
// loop over the plies. Owned by the explorer; its stores are touched by its
// own thread while run runs, and by the main thread between the meetings and
// before and after the run.
class ClusterExplorer::Worker : public BTree::BulkInserter {
public:
    Worker(ClusterExplorer& explorer, std::uint32_t local_index);
    ~Worker() override;
    Worker(Worker const&) = delete;
    Worker& operator=(Worker const&) = delete;

    // Called by the done store for each key it did not hold; value points at
    // the parent's tag (or key). Returns the 8 bytes the done store keeps.
    void const* found_new_key(void const* key, void const* value) override;
    // Checks a new state; its successors go to put with this tag.
    virtual void handle_new_key(void const* key, std::uint64_t tag) = 0;
    // Offers a successor of the state with that tag, to the rank and worker that own it.
    void put(std::uint64_t tag, std::uint32_t size, void const* key);

    std::uint64_t state_count() const { return states_.load(std::memory_order_relaxed); }
    std::uint64_t transition_count() const { return transitions_.load(std::memory_order_relaxed); }
    MultiSizeStore<BTree> const& done_store() const { return done_store_; }
    CachingStorageManager::Statistics done_statistics() const { return done_store_.storage_statistics(); }
    CachingStorageManager::Statistics current_level_statistics() const;
    CachingStorageManager::Statistics next_level_statistics() const;

private:
    friend class ClusterExplorer;

    void run(Canceller& canceller);
    void expand(Canceller& canceller);
    // Runs a step unless the worker has failed; a failure is kept for the
    // main thread and cancels the search.
    template <typename Step>
    void guarded(Canceller& canceller, Step const& step);
    static void increment(std::atomic<std::uint64_t>& count)
    {
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    ClusterExplorer& explorer_;
    std::uint32_t index_;
    std::atomic<std::uint64_t> states_{0};
    std::atomic<std::uint64_t> transitions_{0};
    std::unique_ptr<DirectBackingStore> history_store_;
    std::unique_ptr<ClusterHistory::Accessor> accessor_;
    std::uint64_t tag_cell_ = 0;
    std::unique_ptr<DirectBackingStore> done_backing_store_;
    MultiSizeStore<BTree> done_store_;
    std::unique_ptr<NextLevelBuffer::StoreSet> current_level_;
    NextLevelBuffer::Worker next_level_;
    RemoteBuffer::Worker remote_;
    mutable std::mutex mutex_;
    std::vector<void const*> scratch_;
    std::uint32_t expansions_ = 0;
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_;
};

template <class Archive>
void ClusterExplorer::OwnedKey::save(Archive& archive) const
{
    archive << size_;
    if (size_ != 0)
        archive << boost::serialization::make_array(static_cast<unsigned char const*>(bytes_), size_);
}

template <class Archive>
void ClusterExplorer::OwnedKey::load(Archive& archive, std::uint32_t largest_size)
{
    std::uint32_t size = 0;
    archive >> size;
    if (size > largest_size || size % 8 != 0)
        throw ArchiveError("a key of " + std::to_string(size) + " bytes, where keys have at most " +
                           std::to_string(largest_size));
    OwnedKey loaded;
    loaded.size_ = size;
    loaded.bytes_ = size == 0 ? nullptr : safe_malloc(size);
    if (size != 0)
        archive >> boost::serialization::make_array(static_cast<unsigned char*>(loaded.bytes_), size);
    std::swap(size_, loaded.size_);
    std::swap(bytes_, loaded.bytes_);
}

} // namespace Corvane::Cluster::MPI
