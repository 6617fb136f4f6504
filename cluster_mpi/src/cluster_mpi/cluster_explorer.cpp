// The cluster explorer: construction, the workers and their thread loop, the
// main thread's ply loop, the end of the search, status and info lines.
// Path reconstruction is in cluster_explorer_paths.cpp.
#include "cluster_mpi/cluster_explorer.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include <boost/format.hpp>

#include "cluster/configuration.h"
#include "cluster_mpi/check_progress.h"
#include "cluster_mpi/message_tags.h"
#include "cluster_mpi/serialization.h"
#include "cluster_mpi/test_switches.h"
#include "refinement/history.h"
#include "runtime/byte_quantity.h"
#include "runtime/cancellation.h"
#include "runtime/system_resources.h"
#include "runtime/task.h"
#include "storage/btree_iterators.h"
#include "storage/key_words.h"
#include "storage/caching_disk_backing_store.h"
#include "storage/memory_map_backing_store.h"
#include "storage/storage_selection.h"

namespace Corvane::Cluster::MPI {

namespace {

using Clock = std::chrono::steady_clock;

// How long the barrier waits before its callback runs again (workers merge
// what they have been sent, the main thread services messages).
constexpr std::chrono::microseconds process_nodes_timeout(500);
// Passed to both the next-level buffer and the remote buffer as their table size.
constexpr std::uint32_t records_per_table = 10000;
// 256 MiB, the chunk size given to the stores in memory.
constexpr std::uint32_t memory_chunk_bytes = 268435456;
// The least cache of a worker's state store on disk, however small the budget.
constexpr std::int64_t least_state_store_pages = 16;
// A longest send queue above this is reported, and again when it has grown by more than the step.
constexpr std::uint32_t backlog_threshold = 999;
constexpr std::uint32_t backlog_step = 75;

// Runs among the constructor's initialisers, where the largest size is read through max_element
// and so needs a non-empty list. Sizes must be multiples of 8 because put copies keys as whole
// 64-bit words, size / 8 of them.
std::vector<unsigned int> checked_key_sizes(std::vector<unsigned int> key_sizes)
{
    CORVANE_ASSERT(!key_sizes.empty());
    for (unsigned int size : key_sizes)
        CORVANE_ASSERT(size != 0 && size % 8 == 0);
    return key_sizes;
}

} // namespace

// ---------------------------------------------------------------------------
// Owned keys.

ClusterExplorer::OwnedKey::OwnedKey(std::uint32_t size, void const* bytes)
    : size_(size), bytes_(size == 0 ? nullptr : safe_malloc(size))
{
    // An empty key keeps a null pointer and copies nothing.
    if (size != 0)
        std::memcpy(bytes_, bytes, size);
}

ClusterExplorer::OwnedKey::OwnedKey(OwnedKey const& other) : OwnedKey(other.size_, other.bytes_)
{}

ClusterExplorer::OwnedKey& ClusterExplorer::OwnedKey::operator=(OwnedKey const& other)
{
    if (this != &other) {
        // The copy is made before this key changes, so a failure while copying leaves it as it
        // was. After the swap, the old bytes are freed by the copy's destructor.
        OwnedKey copy(other);
        std::swap(size_, copy.size_);
        std::swap(bytes_, copy.bytes_);
    }
    return *this;
}

ClusterExplorer::OwnedKey::~OwnedKey()
{
    std::free(bytes_);
}

// ---------------------------------------------------------------------------
// Construction.

ClusterExplorer::ClusterExplorer(std::vector<unsigned int> const& key_sizes, bool tracking,
                                 std::string const& disk_cache_path, std::uint64_t file_cache_bytes,
                                 WorkerFactory& factory, Cluster::Configuration const& configuration)
    : configuration_(configuration), distributor_(configuration), rank_(static_cast<std::uint32_t>(world_rank())),
      local_workers_(distributor_.workers_on_node(rank_)),
      node_count_(static_cast<std::uint32_t>(configuration.nodes().size())), tracking_(tracking),
      key_sizes_(checked_key_sizes(key_sizes)), value_size_(tracking ? 8 : 0),
      largest_key_size_(*std::max_element(key_sizes_.begin(), key_sizes_.end())),
      keys_are_tags_(key_sizes_.size() == 1 && key_sizes_[0] == 8), file_cache_bytes_(file_cache_bytes),
      folder_set_(disk_cache_path), next_level_buffer_(local_workers_, key_sizes_, value_size_, records_per_table),
      remote_buffer_(node_count_, rank_, key_sizes_, value_size_, records_per_table),
      history_(tracking && !keys_are_tags_ ?
                   std::make_unique<ClusterHistory>(distributor_.total_worker_count(), local_workers_) :
                   nullptr),
      barrier_(local_workers_ + 1), factory_(factory)
{
    std::string sizes;
    for (unsigned int size : key_sizes_)
        sizes += (sizes.empty() ? "" : " ") + std::to_string(size);
    trace("explorer: " + std::to_string(local_workers_) + " workers, key sizes " + sizes + ", value size " +
          std::to_string(value_size_) +
          (!tracking_     ? ", no tracking" :
           keys_are_tags_ ? ", keys are tags, no history" :
                            ", history"));
}

// The other ranks wait for rank 0's requests until it releases them here. A
// rank 0 whose explorer never ran would leave them waiting in the search:
// that ends the job.
ClusterExplorer::~ClusterExplorer()
{
    if (rank_ == 0 && reconstruction_communicator_ != nullptr && mpi_running()) {
        try {
            // Thrown inside the try block on purpose: nothing leaves the destructor, and the
            // handler below turns it into the end of the job.
            if (!ran_)
                throw Exception("The check ended on rank 0 before its search ran on the cluster.");
            MPI_Comm const communicator = reconstruction_communicator_->get();
            // A test's fault: a message that rank 1 has not asked for, sent ahead of its release.
            if (node_count_ > 1 && test_switches().strikes(TestSwitches::Fault::stray_message, 0)) {
                std::uint64_t const stray = 0;
                check_mpi(MPI_Send(&stray, 1, MPI_UNSIGNED_LONG, 1, parent_reply_message, communicator), "MPI_Send");
            }
            // The release is an empty message, recognised by its tag alone, and goes once to each
            // rank but 0.
            for (std::uint32_t rank = 1; rank < node_count_; ++rank)
                check_mpi(MPI_Send(nullptr, 0, MPI_BYTE, static_cast<int>(rank), release_message, communicator),
                          "MPI_Send");
            trace("reconstruction requests released");
        } catch (...) {
            abort_job(std::current_exception());
        }
    }
    // The workers hold accessors made by history_, so they are destroyed before it.
    pending_.clear();
    final_progress_.reset();
    workers_.clear();
    history_.reset();
}

// Rank 0's form of initialisation. Only the handler's address is kept, so the handler must outlive
// its use by this explorer. On the other ranks handler_ is not set, and counterexample_handler
// asserts there.
void ClusterExplorer::master_initialise(Counterexample::Handler& handler)
{
    handler_ = &handler;
    initialise_workers();
}

void ClusterExplorer::slave_initialise()
{
    initialise_workers();
}

// Must run once, before initialise and run, which both assert that the workers exist. Two
// communicators keep the search's messages apart from the path requests and the release that
// follow the search, so neither phase can receive the other's messages.
void ClusterExplorer::initialise_workers()
{
    distributor_.initialise();
    search_communicator_ = std::make_unique<Communicator>();
    reconstruction_communicator_ = std::make_unique<Communicator>();
    remote_buffer_.set_ranks_on_this_host(ranks_on_this_host());
    CORVANE_ASSERT(workers_.empty());
    for (std::uint32_t index = 0; index < local_workers_; ++index)
        workers_.push_back(factory_.allocate_worker(index));
}

// Rank 0 puts the root through worker 0 like any successor, so it counts as a transition and may
// belong to another worker or rank. When keys are tags the root is recorded as its own parent: a
// root key of 5 travels with the parent tag 5. Otherwise its parent tag is 0.
void ClusterExplorer::initialise(std::uint32_t key_size, void const* key)
{
    CORVANE_ASSERT(rank_ == 0 && !workers_.empty());
    std::uint64_t tag = 0;
    if (keys_are_tags_)
        std::memcpy(&tag, key, sizeof tag);
    workers_[0]->put(tag, key_size, key);
}

// With no cache folders the store lives in memory and the file-cache budget is not used. With
// folders, a history store gets a small fixed cache and a state store gets its worker's share of
// the budget, converted from pages to bytes.
std::unique_ptr<DirectBackingStore> ClusterExplorer::allocate_backing_store(std::uint32_t page_size, bool for_history,
                                                                            std::uint32_t local_workers,
                                                                            std::uint64_t file_cache_bytes,
                                                                            DiskBackingStore::FolderSet& folders)
{
    if (folders.empty())
        return std::make_unique<MemoryMapBackingStore>(page_size, memory_chunk_bytes);
    std::uint64_t const pages =
        for_history ? small_store_cache_pages : state_store_cache_pages(local_workers, file_cache_bytes);
    return std::make_unique<CachingDiskBackingStore>(page_size, pages * Corvane::page_size(), folders);
}

// Signed, so that a budget below the history stores' share gives the floor
// rather than wrapping around; the same on every rank, which keeps them in step.
std::uint64_t ClusterExplorer::state_store_cache_pages(std::uint32_t local_workers, std::uint64_t file_cache_bytes)
{
    // At least one worker, so that the division below is defined.
    std::int64_t const workers = std::max<std::int64_t>(1, local_workers);
    // Capped at half the signed range, so that a huge budget cannot turn negative in the cast.
    auto const budget_pages =
        static_cast<std::int64_t>(std::min<std::uint64_t>(file_cache_bytes / Corvane::page_size(), INT64_MAX / 2));
    // Each worker's history cache comes off the budget before it is split. With 1000 pages and 4
    // workers each state store gets 250 pages less small_store_cache_pages. With 8 pages and 4
    // workers the share is at most 2, so the floor of 16 applies and the caches together exceed
    // the budget.
    std::int64_t const share = (budget_pages - std::int64_t{small_store_cache_pages} * workers) / workers;
    return static_cast<std::uint64_t>(std::max(least_state_store_pages, share));
}

// ---------------------------------------------------------------------------
// Workers.

ClusterExplorer::Worker::Worker(ClusterExplorer& explorer, std::uint32_t local_index)
    : explorer_(explorer), index_(local_index),
      history_store_(explorer.history_ == nullptr ?
                         nullptr :
                         allocate_backing_store(History::backing_store_page_size(), true, explorer.local_workers_,
                                                explorer.file_cache_bytes_, explorer.folder_set_)),
      accessor_(explorer.history_ == nullptr ? nullptr :
                                               explorer.history_->create_accessor(
                                                   explorer.distributor_.gloal_worker_id(explorer.rank_, local_index),
                                                   local_index, history_store_.get())),
      done_backing_store_(allocate_backing_store(BTree::backing_store_page_size(explorer.folder_set_.empty()), false,
                                                 explorer.local_workers_, explorer.file_cache_bytes_,
                                                 explorer.folder_set_)),
      done_store_(explorer.key_sizes_, explorer.value_size_, done_backing_store_.get()),
      next_level_(explorer.next_level_buffer_, local_index, done_backing_store_.get()), remote_(explorer.remote_buffer_)
{}

ClusterExplorer::Worker::~Worker() = default;

// Sends one successor to its owner: straight into the next-level buffer for a worker of this rank,
// or into the remote buffer for another rank. Duplicates are not looked for here, so transitions
// count each generated key on the rank that made it, while states are counted by the owner.
void ClusterExplorer::Worker::put(std::uint64_t tag, std::uint32_t size, void const* key)
{
    increment(transitions_);
    ClusterExplorer const& explorer = explorer_;
    // The key is hashed once, for its owning node and, when that is this one, its worker.
    ClusterExplorerWorkDistributor::Owner const owner = explorer.distributor_.owner_of_key(key, size);
    unsigned char* slot = nullptr;
    if (owner.node == explorer.rank_)
        slot = static_cast<unsigned char*>(next_level_.take_next_slot(owner.worker, size));
    else
        slot = remote_.take_next_slot(owner.node, size);
    // Keys are whole words, mostly one to four: copied inline, not by a call per successor.
    memmove64_up(slot, key, size / 8);
    // The parent's tag follows the key directly, the layout that expand steps over: a tracked
    // 24-byte key fills a 32-byte slot, with the tag at offset 24.
    if (explorer.tracking_)
        std::memcpy(slot + size, &tag, sizeof tag);
}

// Counts the new state, settles its tag and parent link, and passes key and tag to handle_new_key.
// The value received with the key is the parent's tag; the value returned is what is to be kept
// with the key instead. It points at the worker's one tag_cell_, which the next tracked key
// overwrites.
void const* ClusterExplorer::Worker::found_new_key(void const* key, void const* value)
{
    increment(states_);
    std::uint64_t tag = 0;
    if (explorer_.tracking_) {
        std::uint64_t parent = 0;
        std::memcpy(&parent, value, sizeof parent);
        // An 8-byte key that is its own tag needs no history entry, so the cell keeps the parent:
        // key 42 reached from 7 is handled with tag 42 and keeps 7. Other keys get a tag from the
        // history, which records the parent, and the cell keeps that new tag.
        if (explorer_.keys_are_tags_) {
            std::memcpy(&tag, key, sizeof tag);
            tag_cell_ = parent;
        } else {
            tag = accessor_->create_tag(parent);
            tag_cell_ = tag;
        }
    }
    handle_new_key(key, tag);
    return &tag_cell_;
}

// The lock is the one under which run swaps the level, so the store cannot be replaced while it is
// read. Before the first swap and after the search there is no level, and the figures are empty.
CachingStorageManager::Statistics ClusterExplorer::Worker::current_level_statistics() const
{
    std::lock_guard lock(mutex_);
    return current_level_ == nullptr ? CachingStorageManager::Statistics() : current_level_->storage_statistics();
}

CachingStorageManager::Statistics ClusterExplorer::Worker::next_level_statistics() const
{
    std::lock_guard lock(mutex_);
    return next_level_.peek_store().storage_statistics();
}

// Runs one step of the worker's loop and lets no exception leave the thread. After a failure later
// steps are skipped, yet run still goes to its barriers, so the other threads are not left waiting
// for this one. A cancellation is not a failure: the later steps still run.
template <typename Step>
void ClusterExplorer::Worker::guarded(Canceller& canceller, Step const& step)
{
    if (failed_.load())
        return;
    try {
        step();
    } catch (CancelledException const&) {
        canceller.cancel();
    } catch (...) {
        // The exception is stored before the flag is raised, because the main thread reads
        // failure_ as soon as it sees failed_.
        failure_ = std::current_exception();
        failed_.store(true);
        canceller.cancel();
    }
}

// The worker's thread. Each round has four barriers that pair one to one with meet_workers calls
// on the main thread: keys flushed, incoming keys handed over, next level taken, and next ply
// released. A barrier added or dropped on one side alone would put the two out of step and hang
// the search.
void ClusterExplorer::Worker::run(Canceller& canceller)
{
    guarded(canceller,
            [this] { scratch_.resize(std::max<std::uint32_t>(1, next_level_.peek_store().maximum_keys_per_node())); });
    // While it waits for the other workers and ranks, a worker merges into its
    // next level everything it has been sent so far, rather than only every
    // tenth table: what is left to merge once the ply has ended, while every
    // rank waits, is then only what arrived last.
    auto const merge = [this, &canceller] { guarded(canceller, [this] { next_level_.merge_everything_held(); }); };
    BarrierWithTimeout& barrier = explorer_.barrier_;
    for (;;) {
        // Partly filled tables go out before the first barrier, since the main thread then waits
        // for this ply's sends to complete and counts on no more keys coming.
        guarded(canceller, [this] {
            remote_.flush();
            next_level_.flush();
        });
        barrier.wait(process_nodes_timeout, merge);
        // Between the two waits the main thread receives the blocks of the other ranks and hands
        // their keys to the buffers; only after the second is the set of keys for the next ply
        // complete.
        barrier.wait(process_nodes_timeout, merge);
        std::unique_ptr<NextLevelBuffer::StoreSet> taken;
        guarded(canceller, [this, &taken] {
            // What is still pending must be merged before the store is taken, or those keys would
            // miss their ply.
            next_level_.process_pending_writes();
            std::lock_guard lock(mutex_);
            taken = next_level_.take_store();
        });
        barrier.wait();
        guarded(canceller, [this, &taken] {
            {
                std::lock_guard lock(mutex_);
                // The swap leaves the previous ply's store in taken, to be given back for reuse.
                // In the first round there is none, and taken comes out null.
                current_level_.swap(taken);
            }
            if (taken != nullptr)
                next_level_.give_back_store(std::move(taken));
        });
        barrier.wait();
        // The main thread sets finished_ before it joins the barrier above, so all workers see the
        // same value here and leave in the same round.
        if (explorer_.finished_.load()) {
            guarded(canceller, [this] {
                {
                    std::lock_guard lock(mutex_);
                    current_level_.reset();
                }
                next_level_.reset();
                remote_.reset();
            });
            return;
        }
        guarded(canceller, [this, &canceller] { expand(canceller); });
    }
}

// Expands one ply: the keys of the current level go into the done store, and those not met before
// come back through found_new_key, whose successors go to the next level. A cancelled search may
// leave the level half expanded.
void ClusterExplorer::Worker::expand(Canceller& canceller)
{
    // True on worker 0's second expansion only, so the fault strikes once the search is under way.
    if (expansions_++ == 1 && index_ == 0 &&
        test_switches().strikes(TestSwitches::Fault::throw_in_worker, static_cast<int>(explorer_.rank_)))
        throw Exception("A worker failed as the test asked.");
    // There is no level when the step that should have taken it was cut short by a cancellation.
    if (current_level_ == nullptr || canceller.cancelled())
        return;
    std::uint32_t const value_size = explorer_.value_size_;
    for (unsigned int const key_size : explorer_.key_sizes_) {
        BTree& done = *done_store_.store_for_key_size(key_size);
        // The distance between records in a run: 24-byte keys with 8-byte values lie 32 bytes
        // apart.
        std::uint32_t const stride = key_size + value_size;
        for (BTree::OrderedIter runs(*current_level_->store_for_key_size(key_size)); runs.has_current();
             runs.advance_array()) {
            // A run is the records of one tree node. scratch_ was sized for the most keys a node
            // can hold and keeps only pointers into that node, so the insertion must finish before
            // the iterator moves on.
            std::uint32_t const count = runs.current_array_size();
            CORVANE_ASSERT(count <= scratch_.size());
            auto const* record = static_cast<unsigned char const*>(runs.current());
            for (std::uint32_t i = 0; i < count; ++i, record += stride)
                scratch_[i] = record;
            done.insert_multiple_key_values(scratch_.data(), count, this);
            if (canceller.cancelled())
                return;
            // Merging what has arrived after each run spreads the work over the ply and leaves
            // less for its end.
            next_level_.process_pending_writes();
        }
        if (canceller.cancelled())
            return;
    }
}

// ---------------------------------------------------------------------------
// The search.

void ClusterExplorer::run(Task* task, Canceller* canceller)
{
    int main_thread = 0;
    check_mpi(MPI_Is_thread_main(&main_thread), "MPI_Is_thread_main");
    // The search loop makes its MPI calls on the calling thread, which therefore has to be the one
    // that started MPI.
    if (main_thread == 0)
        panic("MPI is not running on the main thread.");
    CORVANE_ASSERT(workers_.size() == local_workers_ && search_communicator_ != nullptr);
    running_ = true;
    // Tells the destructor on rank 0 that the search was started, so that it releases the other
    // ranks instead of ending the job.
    ran_ = true;
    // The workers and the message processor share this canceller, so the search can be cancelled
    // from within even when the caller passes none. A caller's canceller has it as a subscriber.
    Canceller local;
    if (canceller != nullptr)
        canceller->add_subscriber(local);
    // Declared after local, so it is destroyed first: the subscription ends before the canceller
    // it refers to, also when an exception leaves the function.
    struct Unsubscribe {
        Canceller* canceller;
        Canceller& subscriber;
        ~Unsubscribe()
        {
            if (canceller != nullptr)
                canceller->remove_subscriber(subscriber);
        }
    } unsubscribe{canceller, local};

    // The workers must have ended before the processor goes, and their threads
    // cannot be stopped in the middle of a ply: any error ends the job while
    // they run.
    MessageProcessor processor(*this, &local, search_communicator_->get());
    // The sink has to be in place before the threads start, as a worker may flush keys for other
    // ranks at once.
    remote_buffer_.set_message_sink(processor);
    std::vector<std::thread> threads;
    threads.reserve(local_workers_);
    for (auto& worker : workers_)
        threads.emplace_back([&worker, &local] { worker->run(local); });
    try {
        search(task, local, processor);
        if (rank_ == 0 && task != nullptr)
            task->set_status_line("Finished");
        // Set before the meeting that releases the workers from their fourth barrier, where they
        // read it; the other way round they would start another ply.
        finished_.store(true);
        meet_workers(processor);
    } catch (...) {
        abort_job(std::current_exception());
    }
    for (std::thread& thread : threads)
        thread.join();
    running_ = false;
    try {
        // Looks once more after the join, because a worker can still fail while it releases its
        // stores after the last barrier.
        rethrow_worker_failure();
        finish_search(task, processor);
    } catch (...) {
        abort_job(std::current_exception());
    }
}

// The main thread's side of one barrier; it is the extra party in local_workers_ + 1. While
// workers are busy it keeps processing messages, so other ranks' traffic moves on, and it looks
// for failed workers both while waiting and afterwards.
void ClusterExplorer::meet_workers(MessageProcessor& processor)
{
    barrier_.wait(process_nodes_timeout, [this, &processor] {
        rethrow_worker_failure();
        processor.process_messages();
    });
    rethrow_worker_failure();
}

// With several failed workers, the one with the lowest index is reported.
void ClusterExplorer::rethrow_worker_failure() const
{
    for (auto const& worker : workers_)
        if (worker->failed_.load())
            std::rethrow_exception(worker->failure_);
}

// The main thread's ply loop. Each pass completes the exchange of keys, lets the workers take
// their next level, and reduces the progress of the ranks to decide whether to go on. The first
// pass only distributes the root; expansion starts after its last meeting. All ranks leave in the
// same pass because they decide on the same reduced record.
void ClusterExplorer::search(Task* task, Canceller& local, MessageProcessor& processor)
{
    if (rank_ == 0)
        write_information_lines(task);
    ply_ = 1;
    ply_start_states_ = 0;
    ply_start_transitions_ = 0;
    auto const start = Clock::now();
    if (task != nullptr)
        task->set_status_line("On ply 1");
    CheckProgressReduction const reduction;
    MPI_Comm const communicator = search_communicator_->get();
    std::uint32_t longest_queue = 0;
    for (bool first = true;; first = false) {
        meet_workers(processor);
        if (local.cancelled())
            processor.send_cancel_notices();
        auto const writes = Clock::now();
        processor.wait_for_outstanding_writes();
        statistics_.add(Statistics::outstanding_writes_delay, Clock::now() - writes);
        // Every counterexample found in the ply reaches rank 0 before the
        // next ply can find a longer one.
        processor.wait_for_outstanding_counterexamples();
        // This rank's own sends have completed by now. The blocks from other ranks must be
        // received and then flushed to the workers before the next meeting, after which the
        // workers do their last merge and take the level.
        processor.receive_every_block();
        processor.flush_incoming_write_buffer();
        // The first meeting starts the workers' final merge; the second returns once each has
        // taken its level.
        meet_workers(processor);
        meet_workers(processor);

        // The counters stand still from here to the meeting at the end of the pass, because
        // workers expand only after it.
        std::uint64_t const states = local_checked_node_pairs();
        std::uint64_t const transitions = local_checked_transitions();
        CheckProgress mine;
        mine.states = states;
        mine.transitions = transitions;
        mine.storage_bytes = storage_bytes();
        mine.counterexamples_sent = processor.counterexamples_sent();
        mine.cancelled = local.cancelled();
        // A rank has finished when its last expansion found no new state. The first pass is
        // excluded, since nothing has been expanded and 0 equals 0. A rank without new states may
        // still get keys later, so the search ends only when the flag holds on all ranks or one is
        // cancelled.
        mine.finished = !first && (mine.cancelled || states == ply_start_states_);
        CheckProgress const all = reduction.all_reduce(mine, communicator);
        // Both counts run from the start of the search, so rank 0 waits until it holds all the
        // counterexamples that the other ranks report as sent, before this ply is closed.
        if (rank_ == 0) {
            PollingPause pause;
            while (processor.counterexamples_received() < all.counterexamples_sent) {
                processor.process_messages();
                if (processor.counterexamples_received() < all.counterexamples_sent)
                    pause.pause();
            }
        }
        trace("ply " + std::to_string(ply_) + ": " + std::to_string(states) + " states here, " +
              std::to_string(all.states) + " in all, " + (mine.finished ? "finished here" : "not finished here") +
              (all.finished  ? ", finished everywhere" :
               all.cancelled ? ", cancelled" :
                               ""));
        // Leaves the workers waiting at their fourth barrier; run then sets finished_ and meets
        // them there.
        if (all.finished || all.cancelled)
            break;
        // The counters are running totals, so a ply's figures are differences: totals of 1, 5 and
        // 12 states give plies of 1, 4 and 7. The first pass expanded nothing and closes no ply.
        if (!first) {
            ply_states_.push_back(states - ply_start_states_);
            ply_transitions_.push_back(transitions - ply_start_transitions_);
            ply_start_states_ = states;
            ply_start_transitions_ = transitions;
            ++ply_;
            if (rank_ == 0 && task != nullptr) {
                auto const milliseconds =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                double const seconds = static_cast<double>(milliseconds) / 1000.0;
                task->set_status_line(
                    boost::format("On ply %1% - visited %2% state pairs and %3% transitions in %4% seconds at %5% "
                                  "state pairs and %6% transitions per second using %7% total storage.") %
                    ply_ % all.states % all.transitions % seconds % (static_cast<double>(all.states) / seconds) %
                    (static_cast<double>(all.transitions) / seconds) % format_bytes(all.storage_bytes));
            }
        }
        // Releases the workers into the next expansion.
        meet_workers(processor);
        // Compared with the longest queue of earlier plies: after 1000, a queue of 1075 gives no
        // warning and one of 1076 does.
        std::uint32_t const queue = processor.maximum_send_buffers();
        if (queue > backlog_threshold && queue > longest_queue + backlog_step && task != nullptr)
            task->output_info_string(boost::format("WARNING: Node %1% may be getting backlogged sending messages. "
                                                   "Network bandwidth may be insufficient (longest queue %2%).") %
                                     rank_ % queue);
        longest_queue = std::max(longest_queue, queue);
    }
}

// A cancel notice that no rank received would stay behind: every rank waits
// for the notices the others sent it.
void ClusterExplorer::drain_cancel_notices(MessageProcessor& processor) const
{
    // Each rank enters a 1 for each other rank it notified, and the reduction gives each rank the
    // sum of its own column. If ranks 0 and 2 of three sent notices, the rows are 0 1 1, 0 0 0 and
    // 1 1 0, so the ranks expect 1, 2 and 1 notices.
    std::vector<std::uint64_t> sent(node_count_, processor.cancel_notices_sent() ? 1 : 0);
    sent[rank_] = 0;
    std::uint64_t expected = 0;
    MPI_Request request = MPI_REQUEST_NULL;
    check_mpi(MPI_Ireduce_scatter_block(sent.data(), &expected, 1, MPI_UINT64_T, MPI_SUM, search_communicator_->get(),
                                        &request),
              "MPI_Ireduce_scatter_block");
    wait_for_request(request, "MPI_Ireduce_scatter_block");
    PollingPause pause;
    for (;;) {
        // Messages are processed before the count is tested, so one round is made even when no
        // notice is expected.
        processor.process_messages();
        if (processor.cancel_notices_received() >= expected)
            return;
        pause.pause();
    }
}

// Settles the search's remaining messages and then collects the results. Own sends complete first,
// then the notices of the others are received, and the barrier follows. Only after that do
// statistics and progress travel, and rank 0 keeps the combined progress.
void ClusterExplorer::finish_search(Task* task, MessageProcessor& processor)
{
    processor.wait_for_cancel_notices();
    processor.wait_for_outstanding_counterexamples();
    drain_cancel_notices(processor);
    processor.global_barrier();

    Statistics const all = gather_statistics(statistics_);
    if (rank_ == 0 && task != nullptr) {
        std::ostringstream report;
        all.report(report, node_count_, distributor_.total_worker_count(), local_workers_,
                   distributor_.total_incoming_processors_count());
        std::string text = report.str();
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        task->output_info_string(text);
    }

    MPI_Comm const communicator = search_communicator_->get();
    BFSProgress progress = local_progress();
    if (rank_ != 0) {
        send_value(progress, 0, progress_message, "search progress", communicator);
    } else {
        // One record comes from each other rank; they are combined in the order of arrival, so a
        // slow rank does not hold up the rest.
        for (std::uint32_t i = 1; i < node_count_; ++i) {
            BFSProgress other;
            ReceivedBytes const from =
                receive_value(other, MPI_ANY_SOURCE, progress_message, "search progress", communicator);
            (void)from;
            progress.combine(other);
        }
        // progress() reads the record under the same lock and returns null until it is set here;
        // on the other ranks it stays null.
        std::lock_guard lock(final_progress_mutex_);
        final_progress_ = std::make_unique<BFSProgress>(progress);
    }
}

void ClusterExplorer::write_information_lines(Task* task) const
{
    if (task == nullptr)
        return;
    auto const [least, greatest] = per_node_storage();
    task->output_info_string(boost::format("Cluster BTree Explorer using %1% workers on %2% nodes, %3% to %4% bytes "
                                           "per node pair") %
                             distributor_.total_worker_count() % node_count_ % least % greatest);
    // Worker 0 stands for all the workers, whose stores are built from the same key and value
    // sizes.
    double const overhead = workers_[0]->next_level_.peek_store().overhead();
    // 1.5 bytes per node pair, for example, are shown as 150 MB per 100 million.
    task->output_info_string(
        boost::format("Next level storage overhead is %1% bytes per node pair (%2% MB per 100 million node pairs)") %
        overhead % (overhead * 100000000 / 1000000));
    std::uint32_t const block_size =
        std::max(workers_[0]->next_level_.peek_store().block_size(), workers_[0]->done_store_.block_size());
    task->output_info_string(boost::format("Using BTree blocks of size %1% KiB") % (block_size / 1024));
    // The budget matters only for stores on disk. The figure per worker is the state store's cache
    // alone, without the history's small one.
    if (file_cache_bytes_ != 0 && !folder_set_.empty())
        task->output_info_string(
            boost::format("Using a file cache of %1% (%2% per worker)") % format_bytes(file_cache_bytes_) %
            format_bytes(state_store_cache_pages(local_workers_, file_cache_bytes_) * page_size()));
    if (configuration_.nodes_are_homogeneous())
        task->output_info_string("Nodes are homogeneous");
    std::vector<NodeInformation> const& nodes = configuration_.nodes();
    for (std::uint32_t node = 0; node < nodes.size(); ++node)
        task->output_info_string(boost::format("Node %1% has %2% cores (%3% used for workers and %4% for "
                                               "processors) of speed %5% and was assigned %6$.1f%% of the work.") %
                                 node % nodes[node].worker_count() % distributor_.workers_on_node(node) %
                                 distributor_.incoming_processors_on_node(node) % nodes[node].speed() %
                                 distributor_.percentage_share(node));
}

// ---------------------------------------------------------------------------
// Figures.

std::uint64_t ClusterExplorer::local_checked_node_pairs() const
{
    // A key has one owning worker, so adding up the workers, and then the ranks, counts no state
    // twice.
    std::uint64_t states = 0;
    for (auto const& worker : workers_)
        states += worker->state_count();
    return states;
}

std::uint64_t ClusterExplorer::local_checked_transitions() const
{
    std::uint64_t transitions = 0;
    for (auto const& worker : workers_)
        transitions += worker->transition_count();
    return transitions;
}

// Adds up the bytes in caches and in backing stores for the done, next and current levels and,
// when there is one, the history. The level figures are read under each worker's lock, as the
// workers may be swapping levels meanwhile.
std::uint64_t ClusterExplorer::storage_bytes() const
{
    CachingStorageManager::Statistics statistics;
    for (auto const& worker : workers_) {
        statistics.combine(worker->done_statistics());
        statistics.combine(worker->next_level_statistics());
        statistics.combine(worker->current_level_statistics());
    }
    if (history_ != nullptr)
        statistics.combine(history_->storage_statistics());
    return statistics.cache_size() + statistics.ultimate_store_statistics().stored_bytes();
}

BFSProgress ClusterExplorer::local_progress() const
{
    CachingStorageManager::Statistics done, current_level, next_level;
    for (auto const& worker : workers_) {
        done.combine(worker->done_statistics());
        current_level.combine(worker->current_level_statistics());
        next_level.combine(worker->next_level_statistics());
    }
    CachingStorageManager::Statistics const history =
        history_ == nullptr ? CachingStorageManager::Statistics() : history_->storage_statistics();
    std::uint64_t const states = local_checked_node_pairs();
    std::uint64_t const transitions = local_checked_transitions();
    std::vector<unsigned long> const ply_states(ply_states_.begin(), ply_states_.end());
    std::vector<unsigned long> const ply_transitions(ply_transitions_.begin(), ply_transitions_.end());
    // The loop ends without closing its last ply, so ply_ and the two differences describe that
    // one, and the vectors hold the plies before it.
    return BFSProgress(local_workers_, states, transitions, 0, ply_, states - ply_start_states_,
                       transitions - ply_start_transitions_, ply_states, ply_transitions, history, done, current_level,
                       next_level);
}

std::unique_ptr<Progress> ClusterExplorer::progress() const
{
    std::lock_guard lock(final_progress_mutex_);
    if (final_progress_ == nullptr)
        return nullptr;
    // A copy, so the caller's record does not depend on the explorer's lifetime or lock.
    return final_progress_->clone();
}

std::pair<std::uint32_t, std::uint32_t> ClusterExplorer::per_node_storage() const
{
    CORVANE_ASSERT(!workers_.empty());
    // The sum is cut to whole bytes. With tracking and an overhead of 1.5 it is 8 + 1.5 + 8 =
    // 17.5, so 17, and a 24-byte key is reported as 41 bytes.
    auto const extra = static_cast<std::uint32_t>(static_cast<double>(value_size_) +
                                                  workers_[0]->done_store_.overhead() + (tracking_ ? 8.0 : 0.0));
    auto const [smallest, largest] = std::minmax_element(key_sizes_.begin(), key_sizes_.end());
    return {*smallest + extra, *largest + extra};
}

// ---------------------------------------------------------------------------
// Counterexamples.

void ClusterExplorer::add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record)
{
    pending_.add(record);
}

std::unique_ptr<Counterexample::Reconstructor> ClusterExplorer::take_pending_reconstructor()
{
    return pending_.take_newest();
}

bool ClusterExplorer::has_pending_reconstructors()
{
    return !pending_.empty();
}

Counterexample::Handler& ClusterExplorer::counterexample_handler()
{
    CORVANE_ASSERT(handler_ != nullptr);
    return *handler_;
}

} // namespace Corvane::Cluster::MPI
