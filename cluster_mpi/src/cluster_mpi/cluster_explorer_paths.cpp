// Path reconstruction of the cluster explorer. Rank 0 walks the parent links
// of the path history across ranks (or, when keys are their own tags, the
// parent keys kept in the done stores), then asks every rank for the keys of
// the path's tags; the other ranks serve these requests until rank 0's
// explorer is destroyed. Every message travels in the check's reconstruction
// communicator; a message that a rank does not expect ends the job.
#include <mpi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "cluster_mpi/cluster_explorer.h"
#include "cluster_mpi/message_tags.h"
#include "cluster_mpi/reconstruction_messages.h"
#include "cluster_mpi/serialization.h"
#include "cluster_mpi/test_switches.h"
#include "runtime/cancellation.h"
#include "storage/btree_iterators.h"

namespace Corvane::Cluster::MPI {

namespace {

bool cancelled(Canceller* canceller)
{
    // A null canceller counts as one that never cancels, so callers may pass their pointer on
    // unchecked.
    return canceller != nullptr && canceller->cancelled();
}

// Only builds the exception and leaves the throw to the caller, so the receive loops on rank 0 and
// on the serving ranks report a stray message in the same words.
Exception unexpected_message(int tag, int source)
{
    return Exception("unexpected message with tag " + std::to_string(tag) + " from rank " + std::to_string(source));
}

// No path is longer than the search has plies; a longer walk means that the
// parent links do not lead to the root.
void check_path_length(std::size_t length, std::size_t plies)
{
    if (length > plies)
        throw Exception("The path history of the cluster check does not lead back to the root.");
}

// A thread that is always joined, also when the caller's thread leaves by an exception.
class JoinedThread {
public:
    // The thread starts here, so whatever the function captures by reference must be declared
    // before this object. An exception that leaves the function would end the process, so the
    // functions passed in catch their own.
    template <typename Function>
    explicit JoinedThread(Function function) : thread_(std::move(function))
    {}
    ~JoinedThread() { join(); }
    // Deleting the copies also suppresses the implicit moves, which is why search_for_tags holds
    // its threads through unique_ptr.
    JoinedThread(JoinedThread const&) = delete;
    JoinedThread& operator=(JoinedThread const&) = delete;
    void join()
    {
        // The test makes a second join harmless: path_to_tag joins explicitly and the destructor
        // then calls this again.
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

// A tag that is already present keeps its key, because emplace does not overwrite.
void add_missing(ClusterExplorer::FoundKeys& all, ClusterExplorer::FoundKeys const& more)
{
    for (auto const& [tag, key] : more)
        all.emplace(tag, key);
}

} // namespace

// The parent of a tag or of a key (keys-are-tags) that another rank owns.
std::uint64_t ClusterExplorer::ask_owner(std::uint32_t owner, std::uint64_t value) const
{
    // One blocking round trip of 8 bytes each way. The owner must be serving requests meanwhile,
    // and must be another rank, since this rank cannot answer itself while it waits in MPI_Recv.
    MPI_Comm const communicator = reconstruction_communicator_->get();
    check_mpi(MPI_Send(&value, 1, MPI_UNSIGNED_LONG, static_cast<int>(owner), parent_request_message, communicator),
              "MPI_Send");
    std::uint64_t parent = 0;
    check_mpi(MPI_Recv(&parent, 1, MPI_UNSIGNED_LONG, static_cast<int>(owner), parent_reply_message, communicator,
                       MPI_STATUS_IGNORE),
              "MPI_Recv");
    return parent;
}

// Keys-are-tags: the parent key kept with a key this rank owns.
std::uint64_t ClusterExplorer::parent_of_owned_key(std::uint64_t key) const
{
    std::uint64_t parent = 0;
    // The integer's own 8 bytes are the packed key here, so they serve both to pick the worker by
    // hash and to look up the record. A missing record is an error, unlike in tag_of_local_key,
    // because a state on a path must have been visited.
    BTree const* done = workers_[local_worker_for_key(&key, 8)]->done_store().store_for_key_size(8);
    if (done == nullptr || !done->lookup(&key, &parent))
        throw Exception("A state on the path of a counterexample is missing from the visited states of rank " +
                        std::to_string(rank_) + ".");
    return parent;
}

// The tag kept with a key this rank owns; 0 when it was never visited.
std::uint64_t ClusterExplorer::tag_of_local_key(std::uint32_t size, void const* key) const
{
    // Rejects sizes no key can have before the key is hashed. The result 0 is free to mean "not
    // visited" because no state's tag is 0; the same value ends the walk in tag_path_to_tag.
    if (size == 0 || size > largest_key_size_)
        return 0;
    BTree const* done = workers_[local_worker_for_key(key, size)]->done_store().store_for_key_size(size);
    std::uint64_t tag = 0;
    if (done == nullptr || !done->lookup(key, &tag))
        return 0;
    return tag;
}

// Walks from the given tag up to the root and reverses the result. Each tag names the worker that
// issued it, and that worker's rank holds the parent link, so each step is either a local read or
// a question to one other rank.
std::vector<std::uint64_t> ClusterExplorer::tag_path_to_tag(std::uint64_t tag, Canceller* canceller) const
{
    CORVANE_ASSERT(history_ != nullptr);
    std::vector<std::uint64_t> path;
    for (std::uint64_t current = tag;;) {
        path.push_back(current);
        // The limit counts the entry just added. With ply_ at 5, six tags pass and a seventh
        // raises the error, so links that form a cycle cannot keep the loop running.
        check_path_length(path.size(), std::size_t{ply_} + 1);
        std::uint32_t const worker = history_->worker_of_tag(current);
        // The worker number comes out of the tag itself, so its range is checked before it is
        // turned into a rank and a local index.
        if (worker >= distributor_.total_worker_count())
            throw Exception("The path history names the unknown worker " + std::to_string(worker) + ".");
        std::uint32_t const owner = distributor_.node_for_worker(worker);
        std::uint32_t const local = distributor_.local_worker_id(worker);
        std::uint64_t parent = 0;
        if (owner == rank_) {
            if (!history_->issued(current, local))
                throw Exception("The path history names a tag that rank 0 never issued.");
            parent = history_->parent_of_local_tag(current, local);
        } else {
            parent = ask_owner(owner, current);
        }
        // Tested only after the owner's reply has been received, so no reply is left in the
        // communicator for a later request. An empty result is unambiguous, since a finished walk
        // holds at least the tag it started from.
        if (cancelled(canceller))
            return {};
        // The root has no parent and its link reads 0.
        if (parent == 0)
            break;
        current = parent;
    }
    // The walk collected the end first: 9, 4, 1 becomes 1, 4, 9.
    std::reverse(path.begin(), path.end());
    return path;
}

std::unique_ptr<ClusterExplorer::KeyPath> ClusterExplorer::path_to_tag_key_values(std::uint64_t key,
                                                                                  Canceller* canceller) const
{
    auto path = std::make_unique<KeyPath>();
    for (std::uint64_t current = key;;) {
        path->emplace_back(8, &current);
        check_path_length(path->size(), std::size_t{ply_} + 1);
        std::uint32_t const owner = distributor_.node_for_key(&current, 8);
        std::uint64_t const parent = owner == rank_ ? parent_of_owned_key(current) : ask_owner(owner, current);
        // The root is recorded as its own parent here, so 0 has no special meaning and can be an
        // ordinary key. This test precedes the cancellation test, so a walk that has reached the
        // root is still returned.
        if (parent == current)
            break;
        if (cancelled(canceller))
            return nullptr;
        current = parent;
    }
    std::reverse(path->begin(), path->end());
    return path;
}

// Works in two phases: first the parent links give the tags of the path, then all ranks scan their
// done stores at the same time for the keys of those tags.
std::unique_ptr<ClusterExplorer::KeyPath> ClusterExplorer::path_to_tag(std::uint64_t tag, Canceller* canceller) const
{
    if (!tracking_)
        return nullptr;
    if (keys_are_tags_)
        return path_to_tag_key_values(tag, canceller);
    // An empty path, not null, so that a state without a tag can be told from missing tracking or
    // cancellation. It must follow the keys-are-tags case, where 0 may be a real key.
    if (tag == 0)
        return std::make_unique<KeyPath>();
    std::vector<std::uint64_t> const tags = tag_path_to_tag(tag, canceller);
    if (tags.empty())
        return nullptr;

    // Declared before the thread that fills them, so that an exception further down joins the
    // thread before these are destroyed.
    FoundKeys local;
    std::exception_ptr search_failure;
    JoinedThread search([&] {
        try {
            search_for_tags(tags, local, canceller);
        } catch (...) {
            search_failure = std::current_exception();
        }
    });
    MPI_Comm const communicator = reconstruction_communicator_->get();
    TagListMessage request;
    request.tags = tags;
    // Every other rank gets the full list, even one that issued none of the tags. It then answers
    // with an empty set, which keeps the number of replies fixed.
    for (std::uint32_t rank = 0; rank < node_count_; ++rank)
        if (rank != rank_)
            send_value(request, static_cast<int>(rank), tag_list_message, "tag list", communicator);

    FoundKeys found;
    bool search_cancelled = false;
    // Counting starts at 1 because this rank sends itself nothing: with 4 ranks, 3 replies are
    // awaited. A cancel notice counts as a reply and does not end the loop, since a reply left
    // unread would be taken for the answer to a later request.
    for (std::uint32_t replies = 1; replies < node_count_; ++replies) {
        MPI_Status status{};
        probe_for_message(MPI_ANY_SOURCE, MPI_ANY_TAG, communicator, status);
        if (status.MPI_TAG == cancel_message) {
            check_mpi(
                MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, cancel_message, communicator, MPI_STATUS_IGNORE),
                "MPI_Recv");
            search_cancelled = true;
        } else if (status.MPI_TAG == owned_keys_message) {
            OwnedKeysMessage reply(largest_key_size_);
            receive_value(reply, status.MPI_SOURCE, owned_keys_message,
                          "owned keys from rank " + std::to_string(status.MPI_SOURCE), communicator);
            add_missing(found, reply.keys);
        } else {
            throw unexpected_message(status.MPI_TAG, status.MPI_SOURCE);
        }
    }
    // The join must come before search_failure and local are read, as the thread writes both
    // without a lock.
    search.join();
    if (search_failure != nullptr)
        std::rethrow_exception(search_failure);
    add_missing(found, local);
    if (search_cancelled || cancelled(canceller))
        return nullptr;

    auto path = std::make_unique<KeyPath>();
    path->reserve(tags.size());
    // The map is ordered by tag number, not by position in the path, so the order from root to end
    // is taken from the tag list.
    for (std::uint64_t const path_tag : tags) {
        auto const key = found.find(path_tag);
        if (key == found.end())
            throw Exception("No rank holds the state of a tag on the path of a counterexample.");
        path->push_back(key->second);
    }
    return path;
}

std::unique_ptr<ClusterExplorer::KeyPath> ClusterExplorer::path_to_key(std::uint32_t size, void const* key,
                                                                       Canceller* canceller) const
{
    if (!tracking_)
        return nullptr;
    std::uint64_t tag = 0;
    if (keys_are_tags_) {
        std::memcpy(&tag, key, sizeof tag);
        return path_to_tag(tag, canceller);
    }
    // The tag is kept only where the key's hash places the state, so that rank is asked. A state
    // that was never visited yields tag 0 and, through path_to_tag, an empty path.
    std::uint32_t const owner = distributor_.node_for_key(key, size);
    if (owner == rank_) {
        tag = tag_of_local_key(size, key);
    } else {
        MPI_Comm const communicator = reconstruction_communicator_->get();
        OwnedKeyMessage request(largest_key_size_);
        request.key = OwnedKey(size, key);
        std::string bytes = save_to_bytes(request);
        if (test_switches().strikes(TestSwitches::Fault::damage_key, static_cast<int>(rank_)))
            bytes.resize(bytes.size() / 2);
        send_bytes(bytes, static_cast<int>(owner), tag_request_message, "owned key", communicator);
        check_mpi(MPI_Recv(&tag, 1, MPI_UNSIGNED_LONG, static_cast<int>(owner), tag_reply_message, communicator,
                           MPI_STATUS_IGNORE),
                  "MPI_Recv");
    }
    return path_to_tag(tag, canceller);
}

// The done stores are ordered by key and not by tag, so finding a tag means scanning records. One
// thread per local worker scans that worker's stores.
void ClusterExplorer::search_for_tags(std::vector<std::uint64_t> const& tags, FoundKeys& found,
                                      Canceller* canceller) const
{
    std::unordered_set<std::uint64_t> wanted;
    wanted.max_load_factor(1.0);
    for (std::uint64_t const tag : tags) {
        std::uint32_t const worker = history_->worker_of_tag(tag);
        // Tags of other ranks are skipped silently, because each rank receives the whole path. The
        // range test must come first, as node_for_worker is asked only about workers that exist.
        if (worker < distributor_.total_worker_count() && distributor_.node_for_worker(worker) == rank_)
            wanted.insert(tag);
    }
    if (wanted.empty())
        return;
    // Counts the tags still to be found across all threads, so that each scan can stop early once
    // it reaches 0.
    std::atomic<std::uint64_t> remaining(wanted.size());
    std::mutex found_mutex;
    // One slot per worker lets the threads record failures without a lock.
    std::vector<std::exception_ptr> failures(local_workers_);
    auto const scan = [&](std::uint32_t index) {
        try {
            for (unsigned int const key_size : key_sizes_) {
                BTree const& done = *workers_[index]->done_store().store_for_key_size(key_size);
                for (BTree::MemoryEfficientIter records(done); records.has_current() && remaining.load() > 0;
                     records.advance()) {
                    if (cancelled(canceller))
                        return;
                    std::uint64_t tag = 0;
                    std::memcpy(&tag, records.current_value(), sizeof tag);
                    if (wanted.count(tag) != 0) {
                        // The lock covers only the result map; wanted is no longer changed once
                        // the threads run, so lookups in it need none.
                        std::lock_guard lock(found_mutex);
                        found[tag] = OwnedKey(key_size, records.current());
                        remaining.fetch_sub(1);
                    }
                }
            }
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };
    {
        // Leaving this block joins all the threads, and only then may failures and found be read.
        // The index is captured by value because the loop changes it while threads start.
        std::vector<std::unique_ptr<JoinedThread>> threads;
        for (std::uint32_t index = 0; index < local_workers_; ++index)
            threads.push_back(std::make_unique<JoinedThread>([&scan, index] { scan(index); }));
    }
    for (std::exception_ptr const& failure : failures)
        if (failure != nullptr)
            std::rethrow_exception(failure);
    // A cancelled scan stops partway, so its partial result is dropped rather than passed off as
    // complete.
    if (cancelled(canceller))
        found.clear();
}

void ClusterExplorer::serve_parent_request(int source)
{
    MPI_Comm const communicator = reconstruction_communicator_->get();
    std::uint64_t value = 0;
    check_mpi(MPI_Recv(&value, 1, MPI_UNSIGNED_LONG, source, parent_request_message, communicator, MPI_STATUS_IGNORE),
              "MPI_Recv");
    std::uint64_t parent = 0;
    if (keys_are_tags_) {
        if (distributor_.node_for_key(&value, 8) != rank_)
            throw Exception("Rank " + std::to_string(source) + " asked for the parent of a state of another rank.");
        parent = parent_of_owned_key(value);
    } else {
        if (history_ == nullptr)
            throw Exception("Rank " + std::to_string(source) + " asked for a parent where no path history is kept.");
        std::uint32_t const worker = history_->worker_of_tag(value);
        // The order matters: the worker must exist before its rank is looked up, and must be local
        // before its history is asked about the tag.
        if (worker >= distributor_.total_worker_count() || distributor_.node_for_worker(worker) != rank_ ||
            !history_->issued(value, distributor_.local_worker_id(worker)))
            throw Exception("Rank " + std::to_string(source) +
                            " asked for the parent of a tag this rank never issued.");
        parent = history_->parent_of_local_tag(value, distributor_.local_worker_id(worker));
    }
    check_mpi(MPI_Send(&parent, 1, MPI_UNSIGNED_LONG, source, parent_reply_message, communicator), "MPI_Send");
}

void ClusterExplorer::serve_tag_list_request(int source, Canceller* canceller)
{
    MPI_Comm const communicator = reconstruction_communicator_->get();
    TagListMessage request;
    receive_value(request, source, tag_list_message, "tag list from rank " + std::to_string(source), communicator);
    if (history_ == nullptr)
        throw Exception("Rank " + std::to_string(source) +
                        " asked for the keys of tags where no path history is kept.");
    OwnedKeysMessage reply(largest_key_size_);
    search_for_tags(request.tags, reply.keys, canceller);
    // Rank 0 counts one answer from each rank, so cancellation must still send something: an empty
    // message whose tag tells it apart from a set of keys.
    if (cancelled(canceller)) {
        check_mpi(MPI_Send(nullptr, 0, MPI_BYTE, source, cancel_message, communicator), "MPI_Send");
        return;
    }
    std::string bytes = save_to_bytes(reply);
    if (test_switches().strikes(TestSwitches::Fault::damage_owned_keys, static_cast<int>(rank_)))
        bytes.resize(bytes.size() / 2);
    send_bytes(bytes, source, owned_keys_message, "owned keys", communicator);
}

void ClusterExplorer::serve_tag_request(int source)
{
    MPI_Comm const communicator = reconstruction_communicator_->get();
    OwnedKeyMessage request(largest_key_size_);
    receive_value(request, source, tag_request_message, "owned key from rank " + std::to_string(source), communicator);
    std::uint32_t const size = request.key.size();
    // Loading a key accepts any multiple of 8 up to the largest size, 0 included. If the check's
    // sizes are 16 and 32, a key of 24 bytes loads but is refused here.
    if (std::find(key_sizes_.begin(), key_sizes_.end(), size) == key_sizes_.end())
        throw ArchiveError("the owned key from rank " + std::to_string(source) + " has " + std::to_string(size) +
                           " bytes, no size of this check's keys");
    if (distributor_.node_for_key(request.key.bytes(), size) != rank_)
        throw Exception("Rank " + std::to_string(source) + " asked for the tag of a state of another rank.");
    std::uint64_t const tag = tag_of_local_key(size, request.key.bytes());
    check_mpi(MPI_Send(&tag, 1, MPI_UNSIGNED_LONG, source, tag_reply_message, communicator), "MPI_Send");
}

// Probing leaves the message in place, so each handler must receive it or the loop would meet it
// again. Cancellation does not end the loop, because rank 0 may still send requests and waits for
// their answers; only the release message does.
void ClusterExplorer::slave_process_reconstruction_requests(Canceller* canceller)
{
    CORVANE_ASSERT(rank_ != 0 && reconstruction_communicator_ != nullptr);
    MPI_Comm const communicator = reconstruction_communicator_->get();
    for (;;) {
        MPI_Status status{};
        probe_for_message(MPI_ANY_SOURCE, MPI_ANY_TAG, communicator, status);
        int const source = status.MPI_SOURCE;
        switch (status.MPI_TAG) {
        case release_message:
            check_mpi(MPI_Recv(nullptr, 0, MPI_BYTE, source, release_message, communicator, MPI_STATUS_IGNORE),
                      "MPI_Recv");
            trace("reconstruction requests ended");
            return;
        case parent_request_message: serve_parent_request(source); break;
        case tag_list_message: serve_tag_list_request(source, canceller); break;
        case tag_request_message: serve_tag_request(source); break;
        default: throw unexpected_message(status.MPI_TAG, source);
        }
    }
}

} // namespace Corvane::Cluster::MPI
