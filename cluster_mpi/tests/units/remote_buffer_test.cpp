// The outgoing node buffers with a sink that records each node block.

#include "cluster_mpi/remote_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "testing/recording_sink.h"

namespace Corvane::Cluster::MPI {
namespace {

using Testing::RecordingSink;
using Block = RecordingSink::Block;

// Reads a header word in this machine's byte order. memcpy does so at any offset, aligned or not.
std::uint32_t word_at(std::vector<unsigned char> const& bytes, std::size_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// The records of a block, each as key and value bytes, after checking its header.
std::vector<std::vector<unsigned char>> records_of(Block const& block, std::uint32_t key_size, std::uint32_t value_size)
{
    EXPECT_EQ(word_at(block.bytes, 0), key_size);
    std::uint32_t const length = word_at(block.bytes, 4);
    EXPECT_EQ(length % (key_size + value_size), 0u);
    // Sized from the header, so the LZ4 call succeeds when the block gives exactly that many
    // bytes.
    std::vector<unsigned char> decoded(length);
    EXPECT_TRUE(LZ4Compression::uncompress_exact_block(
        block.bytes.data() + 8, static_cast<std::uint32_t>(block.bytes.size() - 8), decoded.data(), length));
    std::vector<std::vector<unsigned char>> records;
    for (std::uint32_t at = 0; at < length; at += key_size + value_size)
        records.emplace_back(decoded.begin() + at, decoded.begin() + at + key_size + value_size);
    return records;
}

// take_next_slot may send a full table first, so a put can add a block to the sink before this
// record is written.
void put(RemoteBuffer::Worker& worker, std::uint32_t destination, std::vector<unsigned char> const& record,
         std::uint32_t key_size)
{
    std::memcpy(worker.take_next_slot(destination, key_size), record.data(), record.size());
}

// The same seed gives the same bytes, key and value both, which is how the tests make repeats. The
// 8 extra bytes are the value.
std::vector<unsigned char> record(std::uint32_t key_size, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<unsigned char> bytes(key_size + 8);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

TEST(RemoteBuffer, ATableSendsItsKeysOnceInAscendingByteOrder)
{
    RemoteBuffer buffer(3, 0, {8, 24}, 8, 10000);
    RecordingSink sink;
    buffer.set_message_sink(sink);
    RemoteBuffer::Worker worker(buffer);
    std::set<std::vector<unsigned char>> distinct;
    std::map<std::vector<unsigned char>, std::vector<unsigned char>> sent; // key -> record
    // 500 puts of 200 records: seeds 0 to 99 go in three times, 100 to 199 twice.
    for (std::uint64_t i = 0; i < 500; ++i) {
        std::vector<unsigned char> const r = record(24, i % 200);
        put(worker, 2, r, 24);
        sent[std::vector<unsigned char>(r.begin(), r.begin() + 24)] = r;
    }
    std::vector<unsigned char> const once = record(8, 1000);
    for (int i = 0; i < 3; ++i)
        put(worker, 1, once, 8);
    worker.flush();

    // One block for each table in use. Rank 1 comes first because the flush starts at the own
    // rank, 0, and counts up.
    ASSERT_EQ(sink.blocks.size(), 2u);
    EXPECT_EQ(sink.blocks[0].destination, 1u);
    EXPECT_EQ(records_of(sink.blocks[0], 8, 8), std::vector<std::vector<unsigned char>>{once});
    EXPECT_EQ(sink.blocks[1].destination, 2u);
    std::vector<std::vector<unsigned char>> const records = records_of(sink.blocks[1], 24, 8);
    ASSERT_EQ(records.size(), 200u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::vector<unsigned char> const key(records[i].begin(), records[i].begin() + 24);
        // A key that was never put would make operator[] add an empty record, and the comparison
        // would fail.
        EXPECT_EQ(records[i], sent[key]);
        if (i > 0) {
            // Strictly less, so it proves the order and the absence of repeats at once.
            EXPECT_LT(std::memcmp(records[i - 1].data(), records[i].data(), 24), 0) << i;
        }
    }
    EXPECT_LE(sink.blocks[1].bytes.size(), buffer.maximum_message_size());
}

// A rank on this host gets the records as they were put, repeats and all, in
// a block that decodes as any other; a rank on another host still gets them
// sorted and once each.
TEST(RemoteBuffer, RanksOnThisHostGetTheRecordsAsPut)
{
    // Tables hold 300 records, so the 500 puts for a rank fill one table during the loop and leave
    // 200 for the flush.
    RemoteBuffer buffer(4, 1, {8, 24}, 8, 300);
    // Indexed by rank: 0, 1 and 3 are on this host and 2 is not.
    buffer.set_ranks_on_this_host({true, true, false, true});
    RecordingSink sink;
    buffer.set_message_sink(sink);
    RemoteBuffer::Worker worker(buffer);
    std::vector<std::vector<unsigned char>> put_order;
    for (std::uint64_t i = 0; i < 500; ++i) {
        // 7 and 90 share no factor, so the seeds run through all 90 values out of order and then
        // start again, which puts repeats in each table.
        std::vector<unsigned char> const r = record(24, (i * 7) % 90);
        put(worker, 0, r, 24);
        put(worker, 2, r, 24);
        put_order.push_back(r);
    }
    worker.flush();

    std::vector<std::vector<unsigned char>> near;
    std::vector<std::vector<unsigned char>> far;
    for (Block const& block : sink.blocks) {
        EXPECT_LE(block.bytes.size(), buffer.maximum_message_size());
        std::vector<std::vector<unsigned char>> const records = records_of(block, 24, 8);
        ASSERT_TRUE(block.destination == 0 || block.destination == 2) << block.destination;
        auto& into = block.destination == 0 ? near : far;
        into.insert(into.end(), records.begin(), records.end());
    }
    // Holds if the blocks arrive in the order they filled and none of their records was sorted or
    // dropped.
    EXPECT_EQ(near, put_order);
    // A full table and a part one for each; the far ones each sorted, without repeats.
    EXPECT_EQ(sink.blocks.size(), 4u);
    std::set<std::vector<unsigned char>> const distinct(put_order.begin(), put_order.end());
    // Repeats are dropped within a table, not between tables, so a key can arrive once from each
    // of the two: at most 2 * 90 records.
    EXPECT_LE(far.size(), 2 * distinct.size());
    EXPECT_EQ(std::set<std::vector<unsigned char>>(far.begin(), far.end()), distinct);
    for (Block const& block : sink.blocks) {
        if (block.destination != 2)
            continue;
        std::vector<std::vector<unsigned char>> const records = records_of(block, 24, 8);
        for (std::size_t i = 1; i < records.size(); ++i)
            EXPECT_LT(std::memcmp(records[i - 1].data(), records[i].data(), 24), 0) << i;
    }
}

TEST(RemoteBuffer, OnlyTablesWithRecordsAreSent)
{
    RemoteBuffer buffer(4, 2, {8, 16}, 0, 10000);
    RecordingSink sink;
    buffer.set_message_sink(sink);
    RemoteBuffer::Worker idle(buffer);
    idle.flush();
    EXPECT_TRUE(sink.blocks.empty()) << "a worker with no remote successors";

    // A flush starts at the own rank and goes on with the following ranks,
    // key sizes in list order; empty tables send nothing.
    RemoteBuffer::Worker worker(buffer);
    // Put in an order unlike the sending order, so the order in the sink comes from the flush.
    put(worker, 1, record(16, 1), 16);
    put(worker, 0, record(8, 2), 8);
    put(worker, 3, record(16, 3), 16);
    put(worker, 3, record(8, 4), 8);
    worker.flush();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
    for (Block const& block : sink.blocks)
        order.emplace_back(block.destination, word_at(block.bytes, 0));
    // From own rank 2, which has nothing, the flush goes to 3, wraps to 0 and ends at 1. Rank 3
    // has both key sizes, and 8 comes before 16.
    EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 8}, {3, 16}, {0, 8}, {1, 16}}));
    sink.blocks.clear();
    worker.flush();
    EXPECT_TRUE(sink.blocks.empty()) << "a flush empties the tables";
}

TEST(RemoteBuffer, AFullTableIsSentBeforeTheNextSlot)
{
    RemoteBuffer buffer(2, 0, {8}, 8, 4);
    RecordingSink sink;
    buffer.set_message_sink(sink);
    RemoteBuffer::Worker worker(buffer);
    for (std::uint64_t i = 0; i < 4; ++i)
        put(worker, 1, record(8, i), 8);
    // The fourth slot fills the table, but the table goes out when a fifth is asked for. A slot is
    // written after take_next_slot returns, so sending on hand-out would miss the last record.
    EXPECT_TRUE(sink.blocks.empty());
    put(worker, 1, record(8, 4), 8);
    ASSERT_EQ(sink.blocks.size(), 1u);
    EXPECT_EQ(records_of(sink.blocks[0], 8, 8).size(), 4u);
    worker.flush();
    ASSERT_EQ(sink.blocks.size(), 2u);
    // The fifth record went into the emptied table.
    EXPECT_EQ(records_of(sink.blocks[1], 8, 8), std::vector<std::vector<unsigned char>>{record(8, 4)});
}

} // namespace
} // namespace Corvane::Cluster::MPI
