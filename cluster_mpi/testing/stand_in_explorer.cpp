/*
 * Puts made-up keys through the buffers between ranks and checks what lands in the stores. In each
 * pass a worker flushes, meets the main thread at two barriers, tallies its store, meets it at two
 * more and then makes new keys, so keys made in one pass are checked in the next. The main thread
 * completes the block traffic between the first two barriers and lets the ranks agree on the end
 * between the last two. The workers' counters are read after their threads are joined, then
 * reduced over the ranks to give what each should have received.
 */
#include "testing/stand_in_explorer.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include "cluster/configuration.h"
#include "cluster_mpi/test_switches.h"
#include "cluster_mpi/world.h"
#include "runtime/cancellation.h"
#include "runtime/hash.h"
#include "storage/btree_iterators.h"
#include "storage/memory_map_backing_store.h"

namespace Corvane::Cluster::MPI::Testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::microseconds poll_interval(500);
constexpr std::uint32_t table_slots = 10000;
constexpr std::uint64_t keys_per_ply_forever = 10000;

// A bijection of 64-bit words (MurmurHash3's finaliser): distinct numbers
// give distinct first words, which look random.
std::uint64_t mix(std::uint64_t x)
{
    // Each step can be undone (a xor with the shifted self, a product with an odd number), so no
    // two inputs meet. Zero maps to zero, which is a valid first word too.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// The value that travels with a key: the receiver checks it.
std::uint64_t value_of(void const* key, std::uint32_t size)
{
    return hash_bytes(key, size, 7);
}

// The part of `total` that falls to `index` of `parts`.
std::uint64_t share(std::uint64_t total, std::uint64_t index, std::uint64_t parts)
{
    // Differences of rounded-down running totals, so the parts add up to exactly `total`: 10 over
    // 3 gives 3, 3 and 4. The product total * parts must fit in 64 bits.
    return total * (index + 1) / parts - total * index / parts;
}

void all_reduce(std::vector<std::uint64_t>& values, MPI_Op operation)
{
    // Reduces in place, so the caller's own values are replaced. Every rank must make the same
    // calls in the same order with vectors of equal length, or the job hangs or fails.
    check_mpi(MPI_Allreduce(MPI_IN_PLACE, values.data(), static_cast<int>(values.size()), MPI_UINT64_T, operation,
                            MPI_COMM_WORLD),
              "MPI_Allreduce");
}

} // namespace

class StandInExplorer::FakeWorker {
public:
    FakeWorker(StandInExplorer& explorer, std::uint32_t index)
        : explorer_(explorer), index_(index),
          backing_(std::make_unique<MemoryMapBackingStore>(BTree::backing_store_page_size(true), 268435456)),
          next_(explorer.next_level_, index, backing_.get()), remote_(explorer.remote_),
          random_(mix(std::uint64_t{explorer.rank_} << 32 | index))
    {
        sent_count.assign(explorer.nodes_, 0);
        sent_hash.assign(explorer.nodes_, 0);
    }

    // The worker's half of the ply, matching search_plies() barrier for barrier. A cancelled
    // worker makes no more keys but keeps meeting the barriers, because the main thread counts on
    // every worker until finished_ is set.
    void run(Canceller& canceller)
    {
        // Run while waiting at the first two barriers, as records for this worker can still arrive
        // from local workers and from received blocks.
        auto const merge = [this] { next_.process_pending_writes(); };
        for (std::uint32_t ply = 0;; ++ply) {
            remote_.flush();
            next_.flush();
            explorer_.barrier_.wait(poll_interval, merge);
            explorer_.barrier_.wait(poll_interval, merge);
            // Past the second barrier nobody adds records for this ply, so this last merge
            // completes the store before it is taken.
            next_.process_pending_writes();
            std::unique_ptr<NextLevelBuffer::StoreSet> store = next_.take_store();
            tally(*store);
            next_.give_back_store(std::move(store));
            explorer_.barrier_.wait();
            explorer_.barrier_.wait();
            // Read only after the fourth barrier, which the main thread joins after deciding, so
            // all workers see the same answer in the same pass.
            if (explorer_.finished_.load()) {
                next_.reset();
                remote_.reset();
                return;
            }
            if (!canceller.cancelled() && (explorer_.settings_.forever || ply < explorer_.settings_.plies))
                make_keys(ply, canceller);
        }
    }

    // Plain integers, written by this worker's thread alone; finish() reads them once the thread
    // is joined.
    std::uint64_t made = 0;
    std::uint64_t remote_put = 0;
    std::uint64_t received = 0;
    std::uint64_t received_hash = 0;
    std::uint64_t misrouted = 0;
    std::uint64_t damaged = 0;
    std::vector<std::uint64_t> sent_count; // by owning node
    std::vector<std::uint64_t> sent_hash;

private:
    void make_keys(std::uint32_t ply, Canceller const& canceller)
    {
        StandInSettings const& settings = explorer_.settings_;
        std::uint64_t count = keys_per_ply_forever;
        // Split first over the workers, then over the plies: 100000 keys, 4 workers and 3 plies
        // give each worker 25000, made as 8333, 8333 and 8334.
        if (!settings.forever)
            count = share(share(settings.keys_per_rank, index_, explorer_.local_workers_), ply, settings.plies);
        std::vector<unsigned char> key(*std::max_element(settings.key_sizes.begin(), settings.key_sizes.end()));
        for (std::uint64_t i = 0; i < count && !canceller.cancelled(); ++i) {
            // put() advances `made`, so the sizes take turns across plies as well. Each size must
            // be at least 8, since the first word is always written whole.
            std::uint32_t const size = settings.key_sizes[made % settings.key_sizes.size()];
            std::uint32_t const wanted = wanted_owner();
            std::uint32_t owner = 0;
            // Draws keys until one hashes to the wanted owner. A rejected key has still used up
            // its counter value, so no number is tried twice.
            do {
                // Rank, worker and counter occupy separate bits: rank 1, worker 2, counter 5 give
                // 0x0001020000000005. The number stays unique while the worker index is below 256
                // and the counter below 2^40.
                std::uint64_t const id =
                    std::uint64_t{explorer_.rank_} << 48 | std::uint64_t{index_} << 40 | counter_++;
                std::uint64_t const first = mix(id);
                std::memcpy(key.data(), &first, 8);
                for (std::uint32_t word = 1; word < size / 8; ++word) {
                    std::uint64_t const bits = random_();
                    std::memcpy(key.data() + 8 * word, &bits, 8);
                }
                owner = explorer_.distributor_.node_for_key(key.data(), size);
            } while (wanted != nobody && owner != wanted);
            put(key.data(), size, owner);
        }
    }

    static constexpr std::uint32_t nobody = ~std::uint32_t{0};

    // The owner a key must have under the settings' local share, or nobody.
    std::uint32_t wanted_owner()
    {
        double const local = explorer_.settings_.local_share;
        std::uint32_t const nodes = explorer_.nodes_;
        // The test for a single node also keeps `nodes - 2` below from wrapping round.
        if (local < 0 || nodes == 1)
            return nobody;
        if (std::uniform_real_distribution<double>(0, 1)(random_) < local)
            return explorer_.rank_;
        std::uint32_t const other = std::uniform_int_distribution<std::uint32_t>(0, nodes - 2)(random_);
        // Steps over this rank: for rank 2 of 4 the draws 0, 1 and 2 become owners 0, 1 and 3.
        return other < explorer_.rank_ ? other : other + 1;
    }

    void put(unsigned char const* key, std::uint32_t size, std::uint32_t owner)
    {
        std::uint32_t const value_size = explorer_.value_size();
        unsigned char* slot = nullptr;
        if (owner == explorer_.rank_) {
            // A key of this rank skips the remote buffer and goes straight to the local worker
            // that owns it; for other ranks only the node is chosen here, and the receiving side
            // finds the worker.
            slot = static_cast<unsigned char*>(
                next_.take_next_slot(explorer_.distributor_.worker_for_key(owner, key, size), size));
        } else {
            slot = remote_.take_next_slot(owner, size);
            ++remote_put;
        }
        std::memcpy(slot, key, size);
        if (value_size != 0) {
            std::uint64_t const value = value_of(key, size);
            std::memcpy(slot + size, &value, 8);
        }
        ++made;
        ++sent_count[owner];
        // XOR does not depend on order, so it can be compared with what arrives in any sequence. A
        // record arriving two extra times would cancel out of it, which the count beside it
        // reveals.
        sent_hash[owner] ^= hash_bytes(slot, size + value_size);
    }

    // Counts and checks the keys that reached this worker in a ply.
    void tally(NextLevelBuffer::StoreSet const& store)
    {
        std::uint32_t const value_size = explorer_.value_size();
        ClusterExplorerWorkDistributor const& distributor = explorer_.distributor_;
        for (unsigned int size : store.used_key_sizes()) {
            for (BTree::MemoryEfficientIter keys(*store.store_for_key_size(size)); keys.has_current(); keys.advance()) {
                void const* key = keys.current();
                if (distributor.node_for_key(key, size) != explorer_.rank_ ||
                    distributor.worker_for_key(explorer_.rank_, key, size) != index_)
                    ++misrouted;
                if (value_size != 0) {
                    std::uint64_t value = 0;
                    std::memcpy(&value, keys.current_value(), 8);
                    if (value != value_of(key, size))
                        ++damaged;
                }
                ++received;
                // Covers key and value in one run of bytes, as put() hashed them in the slot; this
                // relies on the store keeping the value right behind its key.
                received_hash ^= hash_bytes(key, size + value_size);
            }
        }
    }

    StandInExplorer& explorer_;
    std::uint32_t index_;
    // Declared before next_, which holds a pointer to it, so that it is destroyed after it.
    std::unique_ptr<MemoryMapBackingStore> backing_;
    NextLevelBuffer::Worker next_;
    RemoteBuffer::Worker remote_;
    std::mt19937_64 random_;
    std::uint64_t counter_ = 0;
};

// The initialisers rely on the order of the members: value_size() reads settings_, and the worker
// count needs distributor_ and rank_. The barrier has one place more than there are workers, for
// the main thread.
StandInExplorer::StandInExplorer(Cluster::Configuration const& configuration, StandInSettings settings)
    : settings_(std::move(settings)), distributor_(configuration), rank_(static_cast<std::uint32_t>(world_rank())),
      nodes_(static_cast<std::uint32_t>(world_size())), local_workers_(distributor_.workers_on_node(rank_)),
      next_level_(local_workers_, settings_.key_sizes, value_size(), table_slots),
      remote_(nodes_, rank_, settings_.key_sizes, value_size(), table_slots), barrier_(local_workers_ + 1)
{
    distributor_.initialise();
    remote_.set_ranks_on_this_host(ranks_on_this_host());
    for (std::uint32_t index = 0; index < local_workers_; ++index)
        workers_.push_back(std::make_unique<FakeWorker>(*this, index));
}

// Defined here because destroying workers_ needs the complete FakeWorker.
StandInExplorer::~StandInExplorer() = default;

void StandInExplorer::add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record)
{
    pending_.add(record);
}

std::unique_ptr<Counterexample::Reconstructor> StandInExplorer::take_pending_reconstructor()
{
    return pending_.take_newest();
}

bool StandInExplorer::has_pending_reconstructors()
{
    return !pending_.empty();
}

StandInReport StandInExplorer::run()
{
    try {
        return search();
    } catch (...) {
        abort_job(std::current_exception());
    }
}

StandInReport StandInExplorer::search()
{
    StandInReport report;
    Canceller local;
    MessageProcessor processor(*this, &local);
    // Set before the threads start, since workers flush their remote buffers at once.
    remote_.set_message_sink(processor);
    // The workers' threads cannot be stopped in the middle of a ply: an error
    // ends the job while they run.
    std::vector<std::thread> threads;
    for (auto& worker : workers_)
        threads.emplace_back([&worker, &local] { worker->run(local); });
    try {
        search_plies(processor, local, report);
    } catch (...) {
        // Letting the error out would destroy joinable threads, and std::terminate would end the
        // process before run() could report it.
        abort_job(std::current_exception());
    }
    // search_plies() leaves its loop before the fourth barrier, where the workers still wait. The
    // flag must be set before the wait below releases them.
    finished_.store(true);
    barrier_.wait(poll_interval, [&processor] { processor.process_messages(); });
    for (std::thread& thread : threads)
        thread.join();
    finish(processor, local, report);
    return report;
}

void StandInExplorer::search_plies(MessageProcessor& processor, Canceller& local, StandInReport& report)
{
    auto const poll = [&processor] { processor.process_messages(); };
    bool const cancelling = std::find(settings_.cancelling_ranks.begin(), settings_.cancelling_ranks.end(), rank_) !=
                            settings_.cancelling_ranks.end();

    auto const start = Clock::now();
    for (std::uint32_t ply = 0;; ++ply) {
        report.plies = ply + 1;
        if (cancelling && ply == settings_.cancel_at_ply)
            local.cancel();
        barrier_.wait(poll_interval, poll);
        // A cancelled rank stays in the loop until all ranks are done, so this can be called again
        // in later plies.
        if (local.cancelled())
            processor.send_cancel_notices();
        auto const writes = Clock::now();
        processor.wait_for_outstanding_writes();
        statistics_.add(Statistics::outstanding_writes_delay, Clock::now() - writes);
        // The ply ends as the cluster explorer's does: once every block the
        // others sent this rank has arrived.
        processor.receive_every_block();
        std::uint64_t const received = processor.blocks_received();
        // Must come before the second barrier, after which the workers do their last merge;
        // records written later would miss this ply's tally.
        processor.flush_incoming_write_buffer();
        barrier_.wait(poll_interval, poll);
        barrier_.wait(poll_interval, poll);
        // With 3 plies, keys are made at the end of passes 0, 1 and 2, and the last are checked in
        // pass 3, so report.plies becomes 4.
        bool const done_here = local.cancelled() || (!settings_.forever && ply >= settings_.plies);
        std::vector<std::uint64_t> totals{processor.blocks_sent(), received, done_here ? 0u : 1u};
        all_reduce(totals, MPI_SUM);
        trace("stand-in ply " + std::to_string(ply) + " done");
        // Sent and received blocks match only as sums over the ranks: one rank may send 5 and
        // receive 2 while another does the reverse. A rank that is done carries on until the third
        // total, the ranks still working, is zero.
        if (totals[2] == 0 && totals[0] == totals[1])
            break;
        barrier_.wait(poll_interval, poll);
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

void StandInExplorer::finish(MessageProcessor& processor, Canceller& local, StandInReport& report)
{
    processor.wait_for_cancel_notices();
    processor.wait_for_outstanding_counterexamples();
    // Lines the ranks up, so that the first timed barrier does not measure how late a rank comes
    // out of the search.
    processor.global_barrier();
    for (std::uint32_t i = 0; i < settings_.timed_barriers; ++i) {
        auto const before = Clock::now();
        processor.global_barrier();
        report.barrier_microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    }

    Statistics const all = gather_statistics(statistics_);
    if (rank_ == 0) {
        std::ostringstream text;
        all.report(text, nodes_, distributor_.total_worker_count(), local_workers_,
                   distributor_.total_incoming_processors_count());
        report.statistics = text.str();
    }

    std::vector<std::uint64_t> counts(nodes_, 0);
    std::vector<std::uint64_t> hashes(nodes_, 0);
    for (auto const& worker : workers_) {
        for (std::uint32_t node = 0; node < nodes_; ++node) {
            counts[node] += worker->sent_count[node];
            hashes[node] ^= worker->sent_hash[node];
        }
        report.keys_made += worker->made;
        report.remote_keys_put += worker->remote_put;
        report.keys_received += worker->received;
        report.hash_received ^= worker->received_hash;
        report.misrouted += worker->misrouted;
        report.damaged_values += worker->damaged;
    }
    // Turns what each rank sent into what each should receive: {3, 5} from rank 0 and {2, 4} from
    // rank 1 add up to {5, 9}, so rank 1 expects 9 keys.
    all_reduce(counts, MPI_SUM);
    all_reduce(hashes, MPI_BXOR);
    report.keys_expected = counts[rank_];
    report.hash_expected = hashes[rank_];
    report.blocks_sent = processor.blocks_sent();
    report.bytes_sent = processor.bytes_sent();
    report.maximum_in_flight = processor.maximum_send_buffers();
    report.cancel_notices = processor.cancel_notices_received();
    report.sent_cancel_notices = processor.cancel_notices_sent();
    report.fixed_request_count = processor.fixed_request_count();
    for (std::uint32_t node = 0; node < nodes_; ++node)
        report.ranks_on_host += remote_.on_this_host(node) ? 1 : 0;
    report.cancelled = local.cancelled();
}

} // namespace Corvane::Cluster::MPI::Testing
