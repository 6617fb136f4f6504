// The incoming node buffer's decoding threads, fed with node blocks that a
// worker of another rank made, over heap buffers instead of MPI's.

#include "cluster_mpi/incoming_node_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "cluster_mpi/cluster_explorer_work_distributor.h"
#include "cluster_mpi/node_block_decoder.h"
#include "cluster_mpi/receive_buffer_allocator.h"
#include "cluster_mpi/remote_buffer.h"
#include "cluster_mpi/statistics.h"
#include "storage/btree_iterators.h"
#include "storage/memory_map_backing_store.h"
#include "testing/fixed_configuration.h"
#include "testing/recording_sink.h"

namespace Corvane::Cluster::MPI {
namespace {

using Key = std::vector<unsigned char>;

// Heap buffers, counted so that every one is seen to go back.
class CountingAllocator : public PlainReceiveBufferAllocator {
public:
    void* allocate(std::uint32_t bytes) override
    {
        ++allocated;
        return PlainReceiveBufferAllocator::allocate(bytes);
    }
    void release(void* buffer) noexcept override
    {
        ++released;
        PlainReceiveBufferAllocator::release(buffer);
    }
    int allocated = 0;
    int released = 0;
};

// Rank 1 of two nodes; node 1 has 16 workers and so two decoding threads. A
// worker of rank 0 makes the node blocks, from keys that rank 1 owns.
class IncomingNodeBufferTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t workers = 16;

    IncomingNodeBufferTest()
        : configuration(Testing::FixedConfiguration::of({{1, 10}, {workers, 10}}, false)), distributor(configuration),
          remote(2, 0, {8, 16}, 8, 500), next_level(workers, {8, 16}, 8, 10000), receiving(2, 1, {8, 16}, 8, 500)
    {
        distributor.build_tables(3);
        for (std::uint32_t index = 0; index < workers; ++index) {
            stores.push_back(std::make_unique<MemoryMapBackingStore>(BTree::backing_store_page_size(true), 1 << 24));
            next_workers.push_back(std::make_unique<NextLevelBuffer::Worker>(next_level, index, stores.back().get()));
        }
        remote.set_message_sink(sink);
    }

    // Blocks of `count` keys that rank 1 owns, the keys by their first byte
    // apart; every `repeat`th key (none when 0) is put a second time, as a
    // worker puts a state that it reaches twice.
    void make_blocks(std::uint64_t count, std::uint64_t seed, std::uint64_t repeat = 0)
    {
        RemoteBuffer::Worker sender(remote);
        std::mt19937_64 random(seed);
        while (sent.size() < count) {
            std::uint32_t const size = random() % 2 == 0 ? 8 : 16;
            Key record(size + 8);
            for (unsigned char& byte : record)
                byte = static_cast<unsigned char>(random());
            if (distributor.node_for_key(record.data(), size) != 1)
                continue;
            std::memcpy(sender.take_next_slot(1, size), record.data(), record.size());
            sent[Key(record.begin(), record.begin() + size)] = record;
            if (repeat != 0 && sent.size() % repeat == 0)
                std::memcpy(sender.take_next_slot(1, size), record.data(), record.size());
        }
        sender.flush();
    }

    // Queues every recorded block as received from rank 0.
    void receive_blocks(IncomingNodeBuffer& incoming)
    {
        for (auto const& block : sink.blocks) {
            void* buffer = incoming.allocate_buffer();
            std::memcpy(buffer, block.bytes.data(), block.bytes.size());
            incoming.process_buffer(buffer, block.bytes.size(), 0);
        }
    }

    // The records that reached each worker, after checking that each worker
    // owns its records and that no key reached a store twice.
    std::map<Key, Key> written()
    {
        std::map<Key, Key> records;
        for (std::uint32_t index = 0; index < workers; ++index) {
            next_workers[index]->process_pending_writes();
            std::unique_ptr<NextLevelBuffer::StoreSet> store = next_workers[index]->take_store();
            for (unsigned int size : {8u, 16u}) {
                for (BTree::MemoryEfficientIter keys(*store->store_for_key_size(size)); keys.has_current();
                     keys.advance()) {
                    auto const* key = static_cast<unsigned char const*>(keys.current());
                    EXPECT_EQ(distributor.worker_for_key(1, key, size), index);
                    EXPECT_TRUE(records.emplace(Key(key, key + size), Key(key, key + size + 8)).second);
                }
            }
        }
        return records;
    }

    Testing::FixedConfiguration configuration;
    ClusterExplorerWorkDistributor distributor;
    RemoteBuffer remote;
    Testing::RecordingSink sink;
    NextLevelBuffer next_level;
    RemoteBuffer receiving; // rank 1's, whose sizes the incoming buffer takes
    std::vector<std::unique_ptr<MemoryMapBackingStore>> stores;
    std::vector<std::unique_ptr<NextLevelBuffer::Worker>> next_workers;
    Statistics statistics;
    CountingAllocator allocator;
    std::map<Key, Key> sent;
};

// All the blocks come from one worker of rank 0, yet each record goes to the
// worker of rank 1 that owns its key, once: from another host the blocks come
// sorted, each key once; from this host unsorted, a key put twice in them.
class IncomingNodeBufferFlushTest : public IncomingNodeBufferTest, public ::testing::WithParamInterface<bool> {};

TEST_P(IncomingNodeBufferFlushTest, AFlushReturnsOnceEveryQueuedBlockIsWrittenToItsOwner)
{
    bool const same_host = GetParam();
    if (same_host)
        remote.set_ranks_on_this_host({true, true});
    make_blocks(20000, 1, same_host ? 7 : 0);
    ASSERT_GT(sink.blocks.size(), 30u);
    std::uint64_t records_sent = 0;
    for (auto const& block : sink.blocks) {
        std::uint32_t key_size = 0;
        std::uint32_t length = 0;
        std::memcpy(&key_size, block.bytes.data(), 4);
        std::memcpy(&length, block.bytes.data() + 4, 4);
        records_sent += length / (key_size + 8);
    }
    // Sent as put from this host, each key once from another.
    EXPECT_EQ(records_sent, same_host ? sent.size() + sent.size() / 7 : sent.size());
    {
        IncomingNodeBuffer incoming(1, 8, receiving, distributor, next_level, statistics, allocator);
        EXPECT_EQ(incoming.decoding_threads(), 2u);
        receive_blocks(incoming);
        incoming.flush();
        EXPECT_EQ(written(), sent);
        // The second round reuses the buffers that went back.
        receive_blocks(incoming);
        incoming.flush();
        EXPECT_LE(allocator.allocated, static_cast<int>(sink.blocks.size()));
        EXPECT_EQ(written(), sent);
    }
    EXPECT_EQ(allocator.released, allocator.allocated);
}

INSTANTIATE_TEST_SUITE_P(FromEitherHost, IncomingNodeBufferFlushTest, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) {
                             return info.param ? "SameHost" : "OtherHost";
                         });

TEST_F(IncomingNodeBufferTest, AFlushWithNothingQueuedReturnsAndStoppingJoinsEveryThread)
{
    IncomingNodeBuffer incoming(1, 8, receiving, distributor, next_level, statistics, allocator);
    for (int i = 0; i < 20; ++i)
        incoming.flush();
    EXPECT_TRUE(written().empty());
    make_blocks(1000, 2);
    receive_blocks(incoming);
    incoming.terminate_workers();
    incoming.terminate_workers();
}

// A damaged block writes nothing; the error reaches the flush, naming the sender.
TEST_F(IncomingNodeBufferTest, ADamagedBlockIsNotWritten)
{
    make_blocks(300, 3);
    ASSERT_EQ(sink.blocks.size(), 2u); // one per key size
    std::vector<unsigned char>& damaged = sink.blocks[1].bytes;
    std::uint32_t key_size = 0;
    std::memcpy(&key_size, damaged.data(), 4);
    damaged.resize(damaged.size() - 5);
    IncomingNodeBuffer incoming(1, 8, receiving, distributor, next_level, statistics, allocator);
    receive_blocks(incoming);
    try {
        incoming.flush();
        ADD_FAILURE() << "a damaged block was accepted";
    } catch (DamagedNodeBlock const& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("Damaged node block from rank 0: its LZ4 block"))
            << error.what();
    }
    std::map<Key, Key> const records = written();
    for (auto const& [key, record] : sent)
        EXPECT_EQ(records.count(key), key.size() == key_size ? 0u : 1u);
    EXPECT_THROW(incoming.rethrow_decoding_error(), DamagedNodeBlock);
    EXPECT_GT(statistics.nanoseconds(Statistics::incoming_buffer_busy), 0);
}

} // namespace
} // namespace Corvane::Cluster::MPI
