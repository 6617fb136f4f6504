/*
 * Round-trips blocks through each compressor, alone and chained in pairs, and pins down the bytes
 * and text forms that others rely on. The table of factories lets the same checks run over LZ4,
 * LZ4HC, Zip and the two chains, each time with a newly made compressor. The helper compress()
 * sizes its output by the compressor's own bound and trims it to what was written; tests then pad
 * it back to that bound before decoding, so the decoder is given more input than the block really
 * has. Damaged input must end the process with a message about corruption, except in the exact LZ4
 * decoder, which returns false instead.
 */
#include "storage/compression.h"
#include "storage/double_compression.h"
#include "storage/lz4_compression.h"
#include "storage/zlib_compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace Corvane {
namespace {

using Type = Compression::Type;
using StorageTesting::compressible_block;
using StorageTesting::random_block;

// The first stage compresses the block and the second compresses the first's output; decoding runs
// the other way round. The block size is that of the uncompressed block.
std::unique_ptr<Compression> chained(Type first, Type second, std::uint32_t block_size)
{
    std::unique_ptr<Compression> a = Compression::make(first);
    std::unique_ptr<Compression> b = Compression::make(second);
    return std::make_unique<DoubleCompression>(a, b, block_size);
}

struct Compressor {
    std::string name;
    // Single stages ignore the block size; only the chains pass it on.
    std::function<std::unique_ptr<Compression>(std::uint32_t block_size)> make;
};

std::vector<Compressor> const compressors{
    {"LZ4", [](std::uint32_t) { return Compression::make(Type::LZ4); }},
    {"LZ4HC", [](std::uint32_t) { return Compression::make(Type::LZ4HC); }},
    {"Zip", [](std::uint32_t) { return Compression::make(Type::Zip); }},
    {"Zip then LZ4", [](std::uint32_t size) { return chained(Type::Zip, Type::LZ4, size); }},
    {"LZ4 then Zip", [](std::uint32_t size) { return chained(Type::LZ4, Type::Zip, size); }},
};

std::vector<unsigned char> compress(Compression& compression, std::vector<unsigned char> const& block)
{
    auto const length = static_cast<std::uint32_t>(block.size());
    // The bound covers the worst case, in which the compressed form is longer than the block, so
    // the output buffer must not be sized by the block itself.
    std::uint32_t const capacity = compression.maximum_compressed_size(length);
    std::vector<unsigned char> out(capacity);
    std::uint32_t const written = compression.compress_block(block.data(), out.data(), length, capacity, nullptr);
    EXPECT_LE(written, capacity);
    out.resize(written);
    return out;
}

TEST(Compression, EveryCompressorRebuildsRandomAndCompressibleBlocks)
{
    for (Compressor const& compressor : compressors) {
        for (std::uint32_t const size : {8192u, 131072u}) {
            for (bool const random : {false, true}) {
                SCOPED_TRACE(compressor.name + (random ? " random " : " compressible ") + std::to_string(size));
                auto compression = compressor.make(size);
                auto const block = random ? random_block(size) : compressible_block(size);
                std::vector<unsigned char> compressed = compress(*compression, block);
                // Only the compressible block has to shrink; random bytes may come out longer than
                // they went in.
                if (!random) {
                    EXPECT_LT(compressed.size(), size / 2);
                }
                // Stored blocks are padded to whole pages with whatever was there:
                // the decoder must stop at the block's own end.
                std::uint32_t const bound = compression->maximum_compressed_size(size);
                // Decoding is given the bound as input length, not the number of bytes written, so
                // the 0xA5 bytes after the end are within its reach.
                compressed.resize(bound, 0xA5);
                std::vector<unsigned char> rebuilt(size, 0);
                // Twice: the working state carries nothing from block to block.
                for (int round = 0; round < 2; ++round) {
                    compression->uncompress_block(compressed.data(), rebuilt.data(), size, bound, nullptr);
                    EXPECT_EQ(rebuilt, block);
                }
            }
        }
    }
}

// A compressor keeps its working state from block to block: each block must
// still decode alone, by a fresh compressor, even one that repeats the last.
TEST(Compression, SuccessiveBlocksOfOneCompressorDecodeAlone)
{
    for (Compressor const& compressor : compressors) {
        SCOPED_TRACE(compressor.name);
        auto compression = compressor.make(8192);
        // The first two blocks are equal. A compressor that described the second by pointing back
        // into the first would produce something very short that a fresh decoder cannot resolve.
        std::vector<std::vector<unsigned char>> const blocks{compressible_block(8192), compressible_block(8192),
                                                             random_block(8192), compressible_block(8192)};
        for (std::vector<unsigned char> const& block : blocks) {
            std::vector<unsigned char> compressed = compress(*compression, block);
            std::uint32_t const bound = compression->maximum_compressed_size(8192);
            compressed.resize(bound, 0);
            std::vector<unsigned char> rebuilt(8192, 0);
            // A new compressor for each block, so no state from compressing or from earlier blocks
            // can help the decoding.
            compressor.make(8192)->uncompress_block(compressed.data(), rebuilt.data(), 8192, bound, nullptr);
            EXPECT_EQ(rebuilt, block);
        }
    }
}

TEST(Compression, ZlibBlocksAreCompleteLevelOneStreams)
{
    ZlibCompression zlib;
    auto const block = random_block(8192);
    std::vector<unsigned char> const compressed = compress(zlib, block);
    ASSERT_GE(compressed.size(), 2u);
    // The two header bytes of a zlib stream: deflate with a 32 KiB window, then the flags for the
    // fastest level. Read as one number, 0x7801 = 30721 = 31 * 991, and the format demands a
    // multiple of 31.
    EXPECT_EQ(compressed[0], 0x78);
    EXPECT_EQ(compressed[1], 0x01);
    EXPECT_GT(compressed.size(), block.size()); // random data grows

    std::vector<unsigned char> inflated(block.size());
    // Goes in as the room in the buffer and comes out as the number of bytes written.
    uLongf inflated_length = inflated.size();
    // Uses zlib's own one-call decoder, which returns Z_OK only for a stream that reaches its end,
    // so a block flushed but not finished would fail here.
    ASSERT_EQ(uncompress(inflated.data(), &inflated_length, compressed.data(), compressed.size()), Z_OK);
    EXPECT_EQ(inflated_length, block.size());
    EXPECT_EQ(inflated, block);
}

TEST(Compression, AChainedBlockIsTheIntermediateLengthThenTheSecondStage)
{
    auto const block = compressible_block(8192);
    LZ4Compression first;
    // Builds by hand what the chain should produce: LZ4 over the block, then zlib over that
    // result.
    std::vector<unsigned char> const intermediate = compress(first, block);
    ZlibCompression second;
    std::vector<unsigned char> const payload = compress(second, intermediate);

    auto double_compression = chained(Type::LZ4, Type::Zip, 8192);
    std::vector<unsigned char> const compressed = compress(*double_compression, block);
    // Stops the test on a mismatch, because the comparison of the payload below relies on there
    // being 4 + payload.size() bytes.
    ASSERT_EQ(compressed.size(), payload.size() + 4);
    auto const length = static_cast<std::uint32_t>(intermediate.size());
    // The length is stored with its lowest byte first. An intermediate result of 300 bytes, for
    // example, would give 44, 1, 0, 0, since 300 = 1 * 256 + 44.
    EXPECT_EQ(compressed[0], length & 0xff);
    EXPECT_EQ(compressed[1], (length >> 8) & 0xff);
    EXPECT_EQ(compressed[2], (length >> 16) & 0xff);
    EXPECT_EQ(compressed[3], length >> 24);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), compressed.begin() + 4));
    // The bounds nest: the second stage must allow for the longest output of the first, and 4
    // bytes are added for the length.
    EXPECT_EQ(double_compression->maximum_compressed_size(8192),
              second.maximum_compressed_size(first.maximum_compressed_size(8192)) + 4);
}

// Blocks from other processes: only a block that decodes to exactly the
// expected length passes, and damage never reads or writes out of bounds.
TEST(Compression, AnExactLZ4BlockFromOutsideIsCheckedNotTrusted)
{
    auto const block = compressible_block(8192);
    LZ4Compression lz4;
    std::vector<unsigned char> const compressed = compress(lz4, block);
    auto const size = static_cast<std::uint32_t>(compressed.size());
    std::vector<unsigned char> out(8192);
    EXPECT_TRUE(LZ4Compression::uncompress_exact_block(compressed.data(), size, out.data(), 8192));
    EXPECT_EQ(out, block);

    std::vector<unsigned char> small(8191);
    // One byte too little room is refused, and so is one byte too much below: the expected length
    // must match in both directions.
    EXPECT_FALSE(LZ4Compression::uncompress_exact_block(compressed.data(), size, small.data(), 8191));
    std::vector<unsigned char> large(8193);
    EXPECT_FALSE(LZ4Compression::uncompress_exact_block(compressed.data(), size, large.data(), 8193));
    // The same block without its last byte.
    EXPECT_FALSE(LZ4Compression::uncompress_exact_block(compressed.data(), size - 1, out.data(), 8192));
    std::vector<unsigned char> const garbage = random_block(512);
    EXPECT_FALSE(LZ4Compression::uncompress_exact_block(garbage.data(), 512, out.data(), 8192));
}

TEST(Compression, TextForms)
{
    struct Case {
        std::string text;
        // Whether the text is accepted. When it is not, the value below is the one that the
        // variable held before.
        bool reads;
        Type value;
    };
    for (Case const& c : std::vector<Case>{{"Default", true, Type::Default},
                                           {"DefaultHigh", true, Type::DefaultHigh},
                                           {"LZ4", true, Type::LZ4},
                                           {"LZ4HC", true, Type::LZ4HC},
                                           {"None", true, Type::None},
                                           {"Zip", true, Type::Zip},
                                           {"lz4", false, Type::Zip},
                                           {"LZ4H", false, Type::Zip},
                                           {"zip", false, Type::Zip}}) {
        SCOPED_TRACE(c.text);
        // Starts as Zip, so the rejected texts show that a failed read leaves the variable as it
        // was.
        Type value = Type::Zip;
        std::istringstream in(c.text);
        in >> value;
        EXPECT_EQ(!in.fail(), c.reads);
        EXPECT_EQ(value, c.value);
        if (c.reads) {
            std::ostringstream out;
            out << value;
            EXPECT_EQ(out.str(), c.text);
        }
    }
    std::ostringstream out;
    // A value without a name prints nothing.
    out << static_cast<Type>(6);
    EXPECT_EQ(out.str(), "");
}

TEST(CompressionDeathTest, DamagedBlocksStopWithACorruptBlockError)
{
    auto const block = compressible_block(8192);
    for (Compressor const& compressor : compressors) {
        SCOPED_TRACE(compressor.name);
        auto compression = compressor.make(8192);
        std::vector<unsigned char> compressed = compress(*compression, block);
        std::uint32_t const bound = compression->maximum_compressed_size(8192);
        // A block cut short: after its first quarter, bytes that claim ever longer runs.
        std::vector<unsigned char> damaged(bound, 0xff);
        // Keeps at least 5 bytes, so that a chained block still has its 4-byte length and one byte
        // of the second stage.
        std::memcpy(damaged.data(), compressed.data(), std::max<std::size_t>(compressed.size() / 4, 5));
        std::vector<unsigned char> rebuilt(8192);
        // The pattern spans two lines of output: the general line first, then the one that names
        // the corruption.
        EXPECT_DEATH(compression->uncompress_block(damaged.data(), rebuilt.data(), 8192, bound, nullptr),
                     "Orvel is unable to continue.*\n.*corrupt");
        // The right data read as a longer block.
        compressed.resize(bound, 0);
        // The data is intact but yields 8192 bytes where 16384 are asked for; a short result
        // counts as corrupt too.
        std::vector<unsigned char> longer(16384);
        EXPECT_DEATH(compression->uncompress_block(compressed.data(), longer.data(), 16384, bound, nullptr), "corrupt");
    }
    // Read by a chain, the first four bytes give an intermediate length of 0xffffffff, about 4
    // GiB, which has to be refused rather than used as a size.
    std::vector<unsigned char> huge_length(64, 0xff);
    std::vector<unsigned char> rebuilt(8192);
    EXPECT_DEATH(
        chained(Type::LZ4, Type::Zip, 8192)->uncompress_block(huge_length.data(), rebuilt.data(), 8192, 64, nullptr),
        "corrupt");
}

} // namespace
} // namespace Corvane
