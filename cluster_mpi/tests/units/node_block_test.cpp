// Received node blocks and counterexamples are untrusted: each kind of damage
// gives its own clear error and never reads out of bounds (the tests run under
// AddressSanitizer too), and the in-flight sends keep their blocks.

#include "cluster_mpi/node_block_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "cluster_mpi/message_processor.h"
#include "cluster_mpi/request_table.h"
#include "cluster_mpi/serialization.h"
#include "testing/recording_sink.h"
#include "testing/test_reconstructor.h"

namespace Corvane::Cluster::MPI {
namespace {

using Bytes = std::vector<unsigned char>;

// A block of 50 records of 24-byte keys with 8-byte values, as a worker sends it.
struct SentBlock {
    // Two ranks with rank 1 as the sender, keys of 8 or 24 bytes, 8-byte values and tables of
    // 10000 records. Fifty records stay far below that, so nothing is sent before the flush.
    RemoteBuffer buffer{2, 1, {8, 24}, 8, 10000};
    Bytes bytes;

    SentBlock()
    {
        Testing::RecordingSink sink;
        buffer.set_message_sink(sink);
        RemoteBuffer::Worker worker(buffer);
        // Each slot takes four words, three of key and one of value: record 1 has the key 1000,
        // 1001, 1002 and the value 1003. The keys all differ, so none is dropped as a repeat and
        // 50 records arrive.
        for (std::uint64_t i = 0; i < 50; ++i) {
            unsigned char* slot = worker.take_next_slot(0, 24);
            for (std::uint64_t word = 0; word < 4; ++word) {
                std::uint64_t const value = i * 1000 + word;
                std::memcpy(slot + 8 * word, &value, 8);
            }
        }
        worker.flush();
        // The bytes are copied because the sink dies with the constructor; at(0) throws if the
        // flush sent nothing.
        bytes = sink.blocks.at(0).bytes;
    }

    // Takes the key sizes and both limits from the sending buffer, so the two sides agree. The 8
    // is the value size and has to match the one given to the buffer.
    NodeBlockDecoder decoder() const
    {
        return NodeBlockDecoder(buffer.key_sizes(), 8, buffer.buffer_size(), buffer.maximum_message_size());
    }
};

// Overwrites one header word in host byte order: offset 0 holds the key size, offset 4 the decoded
// length, and the LZ4 data starts at 8. There is no bounds check, so the block must still reach to
// offset + 4.
void set_word(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

TEST(NodeBlocks, ASentBlockDecodesToItsRecords)
{
    SentBlock const sent;
    NodeBlockDecoder decoder = sent.decoder();
    NodeBlockDecoder::Records const records = decoder.decode(sent.bytes.data(), sent.bytes.size(), 0);
    EXPECT_EQ(records.key_size, 24u);
    EXPECT_EQ(records.record_size, 32u);
    ASSERT_EQ(records.count(), 50u);
    std::vector<std::uint64_t> firsts;
    for (std::uint32_t i = 0; i < 50; ++i) {
        firsts.push_back(0);
        std::memcpy(&firsts.back(), records.bytes + 32 * i, 8);
    }
    // Blocks come sorted by key bytes, which on a little-endian machine is not number order: 2000
    // (d0 07) goes before 1000 (e8 03). Sorting the first words as numbers makes them comparable
    // with i * 1000.
    std::sort(firsts.begin(), firsts.end());
    for (std::uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(firsts[i], i * 1000);
}

TEST(NodeBlocks, EachDamageHasItsOwnError)
{
    SentBlock const sent;
    std::uint32_t const length = 50 * 32;
    std::uint32_t const decode_size = sent.buffer.buffer_size();
    struct Case {
        char const* name;
        std::function<void(Bytes&)> damage;
        std::string message;
        // Lets the oversized case state a length without a buffer that long, so the decoder has to
        // refuse on the count before it reads.
        std::uint64_t claimed = 0; // the received count, when it differs from the bytes' length
    };
    // The damaged lengths each reach a different check. 1601 is no multiple of 32; 0xffffffe0 is
    // one, so it gets as far as the table limit; 1568 and 1632 pass the header checks, and the LZ4
    // step finds that they disagree with the 1600 bytes in the block.
    std::vector<Case> const cases{
        {"shorter than its header", [](Bytes& b) { b.resize(7); },
         "the message of 7 bytes is shorter than its 8-byte header"},
        {"no header at all", [](Bytes& b) { b.clear(); }, "the message of 0 bytes is shorter than its 8-byte header"},
        {"a key size the check does not have", [](Bytes& b) { set_word(b, 0, 16); },
         "the key size 16 is not one of the check's key sizes"},
        {"a key size of 0", [](Bytes& b) { set_word(b, 0, 0); }, "the key size 0 is not one of the check's key sizes"},
        {"a length that is no whole number of records", [&](Bytes& b) { set_word(b, 4, length + 1); },
         "the length 1601 is not a multiple of the record size 32"},
        {"a length above the decode size", [&](Bytes& b) { set_word(b, 4, decode_size + 32); },
         "the length " + std::to_string(decode_size + 32) + " is more than a full table of " +
             std::to_string(decode_size) + " bytes"},
        {"a length above all", [&](Bytes& b) { set_word(b, 4, 0xffffffe0); },
         "the length 4294967264 is more than a full table of " + std::to_string(decode_size) + " bytes"},
        {"a block that decodes to more", [&](Bytes& b) { set_word(b, 4, length - 32); },
         "its LZ4 block does not decode to 1568 bytes"},
        {"a block that decodes to less", [&](Bytes& b) { set_word(b, 4, length + 32); },
         "its LZ4 block does not decode to 1632 bytes"},
        {"a block cut short", [](Bytes& b) { b.pop_back(); }, "its LZ4 block does not decode to 1600 bytes"},
        {"a block of noise", [](Bytes& b) { std::fill(b.begin() + 8, b.end(), 0xa5); },
         "its LZ4 block does not decode to 1600 bytes"},
        {"more bytes received than the receive buffer holds", [](Bytes&) {},
         "the message of " + std::to_string(sent.buffer.maximum_message_size() + 1) +
             " bytes is longer than the receive buffer of " + std::to_string(sent.buffer.maximum_message_size()) +
             " bytes",
         std::uint64_t{sent.buffer.maximum_message_size()} + 1},
    };
    for (Case const& c : cases) {
        // A fresh copy for each case, so damages do not add up.
        Bytes bytes = sent.bytes;
        c.damage(bytes);
        NodeBlockDecoder decoder = sent.decoder();
        try {
            decoder.decode(bytes.data(), c.claimed != 0 ? c.claimed : bytes.size(), 3);
            ADD_FAILURE() << "accepted " << c.name;
        } catch (DamagedNodeBlock const& error) {
            EXPECT_EQ(std::string(error.what()), "Damaged node block from rank 3: " + c.message) << c.name;
        }
    }
}

TEST(Counterexamples, ACounterexampleCrossesWholeOrNotAtAll)
{
    // Held by its base class, so the archive has to name the real class for the reader to rebuild
    // it.
    std::unique_ptr<Counterexample::Reconstructor> const sent = std::make_unique<Testing::TestReconstructor>(7, 4000);
    std::string const message = MessageProcessor::counterexample_bytes(sent);
    std::uint32_t length = 0;
    std::memcpy(&length, message.data(), 4);
    EXPECT_EQ(length, message.size() - 4);
    auto const received = MessageProcessor::read_counterexample(message, 2);
    auto const* test = dynamic_cast<Testing::TestReconstructor const*>(received.get());
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->id(), 7u);
    EXPECT_EQ(test->payload_bytes(), 4000u);
    EXPECT_TRUE(test->intact());

    std::string const archive = message.substr(4);
    // Puts a true length before a damaged archive, so that it passes the length check and the
    // fault is left for the archive reader to find.
    auto const with_length = [](std::string const& bytes) {
        auto const n = static_cast<std::uint32_t>(bytes.size());
        return std::string(reinterpret_cast<char const*>(&n), 4) + bytes;
    };
    // An empty pointer can be saved, so its refusal has to come on the reading side.
    std::unique_ptr<Counterexample::Reconstructor> const none;
    std::string unknown_key = archive;
    std::size_t const key = unknown_key.find("Testing::TestReconstructor");
    ASSERT_NE(key, std::string::npos);
    // Changing one letter keeps the archive's layout, so the class lookup is what fails.
    unknown_key[key] = 'X';
    struct Case {
        char const* name;
        std::string message;
        std::string error;
    };
    std::vector<Case> const cases{
        {"no length", "abc",
         "Damaged counterexample from rank 2: the message of 3 bytes is shorter than its 4-byte "
         "length"},
        {"a length that is not the archive's", message.substr(0, message.size() - 1),
         "Damaged counterexample from rank 2: it states " + std::to_string(length) + " bytes but holds " +
             std::to_string(length - 1) + " bytes"},
        {"an archive cut short", with_length(archive.substr(0, archive.size() / 2)),
         "Damaged archive: the counterexample from rank 2 could not be read: input stream error"},
        {"a class that is not registered", with_length(unknown_key),
         "Damaged archive: the counterexample from rank 2 could not be read: unregistered class"},
        {"no reconstructor", with_length(save_to_bytes(none)),
         "Damaged archive: the counterexample from rank 2 holds no reconstructor"},
    };
    for (Case const& c : cases) {
        try {
            MessageProcessor::read_counterexample(c.message, 2);
            ADD_FAILURE() << "accepted " << c.name;
        } catch (Exception const& error) {
            EXPECT_EQ(std::string(error.what()), c.error) << c.name;
        }
    }
}

// Sends complete in any order; the table keeps every other send's request
// and block together.
TEST(RequestTable, CompletedSendsLeaveTheOthersInPlace)
{
    // Six fixed slots come first, so send i starts out in slot 6 + i. The six sends below are a
    // separate count.
    RequestTable table(6);
    std::vector<MemoryBlock*> blocks;
    for (int i = 0; i < 6; ++i) {
        auto block = std::make_unique<MemoryBlock>(1, 16);
        blocks.push_back(block.get());
        // add_send takes over the block and returns the request slot to fill. The made-up handles
        // 1000 to 1005 need an MPI whose MPI_Request is an integer.
        table.add_send(std::move(block)) = static_cast<MPI_Request>(1000 + i);
    }
    // Sorted by request, so the comparison checks which block goes with which request and not the
    // slot they sit in.
    auto const pairs = [&] {
        std::vector<std::pair<MPI_Request, MemoryBlock*>> now;
        for (std::uint32_t index = table.fixed_count(); index < table.size(); ++index)
            now.emplace_back(table[index], &table.block(index));
        std::sort(now.begin(), now.end());
        return now;
    };
    // One poll completes sends 4 and 1, taken from the highest slot down.
    EXPECT_EQ(table.complete_send(6 + 4).get(), blocks[4]);
    // Slots 6 to 11 held sends 0 to 5. Completing slot 10 moved send 5 there from the end; slot 7
    // now takes it in turn, leaving 0, 5, 2, 3. A slot is refilled from a higher one, so going
    // down keeps the lower indexes valid.
    EXPECT_EQ(table.complete_send(6 + 1).get(), blocks[1]);
    std::vector<std::pair<MPI_Request, MemoryBlock*>> expected{
        {1000, blocks[0]}, {1002, blocks[2]}, {1003, blocks[3]}, {1005, blocks[5]}};
    EXPECT_EQ(pairs(), expected);
    EXPECT_EQ(table.sends_in_flight(), 4u);
    // The last slot completing moves nothing.
    EXPECT_EQ(table.complete_send(table.size() - 1).get(), blocks[3]);
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(pairs(), expected);
}

} // namespace
} // namespace Corvane::Cluster::MPI
