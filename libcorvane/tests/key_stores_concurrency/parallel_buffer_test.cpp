/*
 * Runs the parallel buffer with several producers and checks that each key ends up once, in the
 * store of the worker that owns it. A producer takes a slot for an owner and key size and fills
 * it; a flush passes its tables on, and the owner merges them into a store that it then hands out.
 * The threaded tests work in plies separated by barriers: all producers must have flushed before
 * an owner takes its store, and all stores must be taken before the next ply is written. The
 * remaining tests drive two workers from one thread, so each step can be checked on its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "../key_stores/key_store_fixtures.h"
#include "storage/btree.h"
#include "storage/btree_iterators.h"
#include "storage/lsm_tree.h"
#include "storage/lsm_tree_iterators.h"
#include "storage/memory_map_backing_store.h"
#include "storage/merging_btree_buffer.h"
#include "storage/merging_lsm_tree_buffer.h"
#include "storage/parallel_buffer.h"

using namespace Corvane;
using namespace Corvane::Testing;

namespace {

// Threads meet here as the explorers' workers do; a waiting worker keeps
// draining its queue, so producers never wait on a full queue.
class DrainingBarrier {
public:
    explicit DrainingBarrier(std::uint32_t threads) : threads_(threads) {}

    template <typename Drain>
    void arrive_and_wait(Drain drain)
    {
        // The generation is read before this thread counts itself in. Read afterwards, it could
        // already be the next one, raised by the last arrival, and the thread would wait for a
        // meeting that had already ended.
        std::uint32_t generation = generation_.load();
        if (arrived_.fetch_add(1) + 1 == threads_) {
            // The count is cleared before the generation is raised, because released threads may
            // arrive at the next meeting at once. In the opposite order, their arrivals could be
            // wiped out and that meeting would never complete.
            arrived_.store(0);
            generation_.fetch_add(1);
            return;
        }
        while (generation_.load() == generation) {
            // Drain runs while waiting only. The last thread to arrive returns without calling it,
            // so callers cannot rely on it having run.
            drain();
            std::this_thread::yield();
        }
    }

private:
    std::uint32_t threads_;
    std::atomic<std::uint32_t> arrived_{0};
    std::atomic<std::uint32_t> generation_{0};
};

// Writers and the final check both use this function, so they agree on the owner. With one worker
// the result is 0 for every key.
std::uint32_t owner_of(Bytes const& key, std::uint32_t workers)
{
    return std::hash<Bytes>()(key) % workers;
}

// Every record of a store, keyed by key size.
std::map<std::uint32_t, std::vector<Bytes>> read_store(MultiSizeStore<BTree>& store)
{
    // A key size gets an entry when its first record is read, so a size in use without records is
    // absent from the map.
    std::map<std::uint32_t, std::vector<Bytes>> records;
    for (unsigned int key_size : store.used_key_sizes()) {
        BTree const& tree = *store.store_for_key_size(key_size);
        for (BTree::OrderedIter it(tree); it.has_current(); it.advance())
            records[key_size].push_back(bytes_of(it.current(), tree.entry_size()));
    }
    return records;
}

std::map<std::uint32_t, std::vector<Bytes>> read_store(MultiSizeStore<LSMTree>& store)
{
    std::map<std::uint32_t, std::vector<Bytes>> records;
    for (unsigned int key_size : store.used_key_sizes()) {
        // The tree is not const here, unlike in the B-tree overload, because an ordered read of an
        // LSM tree reorganises its levels.
        LSMTree& tree = *store.store_for_key_size(key_size);
        for (lsm_tree::OrderedIterator it(tree); it.has_current(); it.advance())
            records[key_size].push_back(bytes_of(it.current(), tree.entry_size()));
    }
    return records;
}

constexpr std::uint32_t value_size = 8;
std::vector<unsigned int> const key_sizes{8, 24};

// The keys a producer writes in a ply: drawn from a range shared by all
// producers, so that several of them produce the same keys.
std::vector<Bytes> keys_of(std::uint32_t producer, int ply, std::uint32_t count)
{
    // The final check calls this function again to learn what was written, so the result must
    // depend on the arguments alone. Producer 2 in ply 1 passes 102 for the short keys and 152 for
    // the long ones.
    RandomKeys keys8(8, 6000, 100 * ply + producer);
    RandomKeys keys24(24, 6000, 100 * ply + producer + 50);
    std::vector<Bytes> keys;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Of 8000 keys, 2667 have 24 bytes and 5333 have 8, so both key sizes are in use in each
        // ply.
        Bytes key = i % 3 == 0 ? keys24.next() : keys8.next();
        key[key.size() - 1] = char(ply); // keys of different plies differ
        keys.push_back(key);
    }
    return keys;
}

template <typename Buffer>
void write(Buffer& producer, Bytes const& key, std::uint32_t workers)
{
    // The slot has room for key and value together, 16 or 32 bytes here. It is filled before the
    // producer's next call, which may pass the table on to its owner.
    void* slot = producer.take_next_slot(owner_of(key, workers), std::uint32_t(key.size()));
    Bytes record = key + value_for(key, value_size);
    std::memcpy(slot, record.data(), record.size());
}

// merge_while_waiting: a waiting owner merges everything held (as the cluster's
// workers do), not only its queue.
template <typename Store, typename Merging>
void run_plies(std::uint32_t workers, std::uint32_t capacity, bool with_extra_worker, bool merge_while_waiting = false)
{
    using Parallel = ParallelBuffer<Store, Merging>;
    Parallel buffer(workers, key_sizes, value_size, capacity);
    std::uint32_t const threads = workers + (with_extra_worker ? 1 : 0);
    DrainingBarrier barrier(threads);
    int const plies = 2;
    std::uint32_t const keys_per_producer = 8000;
    // results[ply][worker]: what each worker's store held after the ply.
    std::vector<std::vector<std::map<std::uint32_t, std::vector<Bytes>>>> results(
        plies, std::vector<std::map<std::uint32_t, std::vector<Bytes>>>(workers));
    std::atomic<std::size_t> queued_for_single_worker{0};

    // Each worker is both producer and owner. It touches just its own element of results for a
    // ply, and the main thread reads them after the join, so no lock is needed.
    auto worker_thread = [&](std::uint32_t index) {
        MemoryMapBackingStore backing(Store::backing_store_page_size(true), 268435456);
        typename Parallel::Worker worker(buffer, index, &backing);
        // Nobody writes until every owner has been constructed. The extra worker is created after
        // this meeting too.
        barrier.arrive_and_wait([] {});
        for (int ply = 0; ply < plies; ++ply) {
            std::vector<Bytes> keys = keys_of(index, ply, keys_per_producer);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                write(worker, keys[i], workers);
                // A single worker owns all keys it produces, so its tables should never pass
                // through the queue. The sum is checked against 0 at the end.
                if (workers == 1)
                    queued_for_single_worker += worker.pending_tables();
                if (i % 1000 == 999)
                    worker.process_pending_writes();
            }
            worker.flush();
            barrier.arrive_and_wait([&] {
                // This branch is compiled for the B-tree store alone, so with LSM trees the flag
                // has no effect and the queue is drained instead.
                if constexpr (std::is_same_v<Store, BTree>)
                    if (merge_while_waiting) {
                        worker.merge_everything_held();
                        return;
                    }
                worker.process_pending_writes();
            });
            // After the barrier all producers have flushed, but tables may have been queued since
            // this thread's last drain, and the last arrival did not drain at all. Without this
            // call the store could be taken with keys missing.
            worker.process_pending_writes();
            auto store = worker.take_store();
            EXPECT_TRUE(worker.peek_store().is_empty());
            results[ply][index] = read_store(*store);
            // Keeps the next ply from starting while a store is still being taken; otherwise its
            // keys could land in this ply's store.
            barrier.arrive_and_wait([] {});
        }
        worker.reset();
    };
    // Produces keys under the index after the last worker but owns none and has no store. It has
    // to arrive as often as the workers, once at the start and twice per ply, or the others would
    // wait forever.
    auto extra_thread = [&] {
        barrier.arrive_and_wait([] {});
        typename Parallel::ExtraWorker extra(buffer);
        for (int ply = 0; ply < plies; ++ply) {
            for (Bytes const& key : keys_of(workers, ply, keys_per_producer))
                write(extra, key, workers);
            extra.flush();
            barrier.arrive_and_wait([] {});
            barrier.arrive_and_wait([] {});
        }
    };

    std::vector<std::thread> running;
    for (std::uint32_t i = 0; i < workers; ++i)
        running.emplace_back(worker_thread, i);
    if (with_extra_worker)
        running.emplace_back(extra_thread);
    for (std::thread& thread : running)
        thread.join();

    EXPECT_EQ(queued_for_single_worker.load(), 0u);
    for (int ply = 0; ply < plies; ++ply) {
        std::set<Bytes> expected;
        for (std::uint32_t producer = 0; producer < threads; ++producer)
            for (Bytes const& key : keys_of(producer, ply, keys_per_producer))
                expected.insert(key);
        // One set spans all workers, so a failed insert exposes a key repeated within a store as
        // well as one kept by two owners.
        std::set<Bytes> stored;
        for (std::uint32_t index = 0; index < workers; ++index) {
            for (auto const& [key_size, records] : results[ply][index]) {
                for (Bytes const& record : records) {
                    Bytes key = record.substr(0, key_size);
                    EXPECT_EQ(owner_of(key, workers), index);
                    EXPECT_EQ(record.substr(key_size), value_for(key, value_size));
                    EXPECT_TRUE(stored.insert(key).second) << "a key stored twice";
                }
            }
        }
        EXPECT_EQ(stored, expected) << "ply " << ply;
    }
}

// A buffer of two B-tree workers, each with a backing store of its own.
struct TwoBTreeWorkers {
    // Members are destroyed in reverse order, so the workers go before the backing stores and the
    // buffer they refer to.
    ParallelBuffer<BTree, MergingBTreeBuffer> buffer{2, key_sizes, value_size, 100};
    MemoryMapBackingStore backing0{512, 268435456};
    MemoryMapBackingStore backing1{512, 268435456};
    ParallelBuffer<BTree, MergingBTreeBuffer>::Worker worker0{buffer, 0, &backing0};
    ParallelBuffer<BTree, MergingBTreeBuffer>::Worker worker1{buffer, 1, &backing1};
};

} // namespace

TEST(ParallelBuffer, BTreeWorkersEachStoreTheKeysTheyOwnOnce)
{
    for (std::uint32_t workers : {1u, 2u, 8u})
        run_plies<BTree, MergingBTreeBuffer>(workers, 1000, false);
}

TEST(ParallelBuffer, OneOrTwoLSMTreeWorkersEachStoreTheKeysTheyOwnOnce)
{
    for (std::uint32_t workers : {1u, 2u})
        run_plies<LSMTree, MergingLSMTreeBuffer>(workers, 1000, false);
}

// Each worker writes a table per owner and key size: many small sorted tables.
TEST(ParallelBuffer, EightLSMTreeWorkersEachStoreTheKeysTheyOwnOnce)
{
    run_plies<LSMTree, MergingLSMTreeBuffer>(8, 1000, false);
}

TEST(ParallelBuffer, AnExtraWorkerFeedsTheOwners)
{
    run_plies<BTree, MergingBTreeBuffer>(3, 500, true);
    run_plies<LSMTree, MergingLSMTreeBuffer>(2, 500, true);
}

// Merges of every few tables, into a store that already holds some of the
// ply's keys, while the extra worker still writes.
TEST(ParallelBuffer, OwnersThatMergeEverythingHeldWhileWaitingStoreEachKeyOnce)
{
    run_plies<BTree, MergingBTreeBuffer>(3, 500, true, true);
}

// Fewer tables than a merge takes reach the store at once, before the store is taken.
TEST(ParallelBuffer, MergingEverythingHeldFillsTheStoreAtOnce)
{
    TwoBTreeWorkers workers;
    auto& worker0 = workers.worker0;
    auto& worker1 = workers.worker1;
    std::vector<Bytes> keys;
    // Even numbers become 8-byte keys and odd ones 24-byte keys, 75 of each. Worker 0 writes the
    // 50 multiples of three and worker 1 the other 100, all addressed to owner 0 whatever their
    // hash.
    for (std::uint64_t i = 0; i < 150; ++i) {
        keys.push_back(key_from(i, i % 2 == 0 ? 8 : 24));
        Bytes record = keys.back() + value_for(keys.back(), value_size);
        auto& producer = i % 3 == 0 ? worker0 : worker1;
        std::memcpy(producer.take_next_slot(0, std::uint32_t(keys.back().size())), record.data(), record.size());
    }
    worker0.flush();
    worker1.flush();
    // Without queued tables the check for zero after the merge would prove nothing.
    ASSERT_GT(worker0.pending_tables(), 0u);
    worker0.merge_everything_held();
    EXPECT_EQ(worker0.pending_tables(), 0u);
    MultiSizeStore<BTree>& store = worker0.peek_store();
    for (Bytes const& key : keys)
        EXPECT_TRUE(store.store_for_key_size(std::uint32_t(key.size()))->lookup(key.data(), nullptr));
    // Nothing is merged twice: the store taken holds each key once.
    auto taken = worker0.take_store();
    std::size_t stored = 0;
    for (auto const& [key_size, records] : read_store(*taken))
        stored += records.size();
    EXPECT_EQ(stored, keys.size());
}

TEST(ParallelBuffer, FlushingNothingPassesNothingOn)
{
    TwoBTreeWorkers workers;
    auto& worker0 = workers.worker0;
    auto& worker1 = workers.worker1;
    worker1.flush();
    EXPECT_EQ(worker0.pending_tables(), 0u);
    // A key produced by worker 1 for owner 0 ends up in worker 0's store only.
    Bytes key = key_from(77, 8);
    Bytes record = key + value_for(key, value_size);
    // The writer names the owner itself. Owner 0 is given here without consulting owner_of, so the
    // key must reach worker 0 alone.
    std::memcpy(worker1.take_next_slot(0, 8), record.data(), record.size());
    worker1.flush();
    EXPECT_EQ(worker0.pending_tables(), 1u);
    worker0.process_pending_writes();
    auto store0 = worker0.take_store();
    auto store1 = worker1.take_store();
    EXPECT_TRUE(store0->store_for_key_size(8)->lookup(key.data(), nullptr));
    EXPECT_TRUE(store1->is_empty());
}

// A worker holds nothing until a table comes to it, queued by another worker
// or from its own flush, and again once it has handed its store out. A store
// given back serves as the next fresh one: emptied first unless untouched, and
// the one that the next tables go to.
TEST(ParallelBuffer, AWorkerHoldsNothingUntilATableComesAndReusesTheStoresGivenBack)
{
    TwoBTreeWorkers workers;
    auto& worker0 = workers.worker0;
    auto& worker1 = workers.worker1;
    // Stores one 8-byte key for owner 0 and flushes at once. Called on worker 1 the table is
    // queued for worker 0; called on worker 0 it is the worker's own flush.
    auto const produce = [](auto& producer, std::uint64_t number) {
        Bytes const key = key_from(number, 8);
        Bytes const record = key + value_for(key, value_size);
        std::memcpy(producer.take_next_slot(0, 8), record.data(), record.size());
        producer.flush();
        return key;
    };
    auto const keys_of_store = [](MultiSizeStore<BTree>& store) {
        std::vector<Bytes> keys;
        auto const records = read_store(store);
        if (auto const found = records.find(8); found != records.end())
            for (Bytes const& record : found->second)
                keys.push_back(record.substr(0, 8));
        return keys;
    };
    EXPECT_TRUE(worker0.holds_nothing());
    Bytes const queued = produce(worker1, 5);
    EXPECT_FALSE(worker0.holds_nothing());
    worker0.process_pending_writes();
    EXPECT_FALSE(worker0.holds_nothing());
    std::unique_ptr<MultiSizeStore<BTree>> full = worker0.take_store();
    EXPECT_TRUE(worker0.holds_nothing());
    produce(worker0, 6);
    EXPECT_FALSE(worker0.holds_nothing());
    std::unique_ptr<MultiSizeStore<BTree>> own = worker0.take_store();
    EXPECT_EQ(keys_of_store(*own), std::vector<Bytes>{key_from(6, 8)});

    MultiSizeStore<BTree>* const given = full.get();
    EXPECT_EQ(keys_of_store(*full), std::vector<Bytes>{queued});
    // Giving the store back does not make it current yet. The next take returns the empty store in
    // use, and the one given back, now emptied, takes its place and receives key 7.
    worker0.give_back_store(std::move(full));
    std::unique_ptr<MultiSizeStore<BTree>> empty = worker0.take_store();
    EXPECT_TRUE(empty->is_empty());
    ASSERT_EQ(&worker0.peek_store(), given);
    EXPECT_TRUE(given->is_empty());
    Bytes const later = produce(worker1, 7);
    worker0.process_pending_writes();
    MultiSizeStore<BTree>* const untouched = empty.get();
    // The flag declares the store untouched, which holds because it was empty when taken and
    // nothing was written since. The next take returns the store with key 7, and this one becomes
    // current.
    worker0.give_back_store(std::move(empty), true);
    std::unique_ptr<MultiSizeStore<BTree>> reused = worker0.take_store();
    EXPECT_EQ(reused.get(), given);
    EXPECT_EQ(keys_of_store(*reused), std::vector<Bytes>{later});
    EXPECT_EQ(&worker0.peek_store(), untouched);
    EXPECT_TRUE(untouched->is_empty());
}
