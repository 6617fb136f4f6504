/*
 * Checks the in-memory block store and the compressing store layered on it through the ids they
 * return, the bytes they give back and the byte counts they report. The first tests work on a
 * MemoryMapBackingStore alone: how an id encodes a place, when a freed place is reused, how chunks
 * grow, and a long random run. The compression tests put a CompressionBackingStore over such a
 * store and compare the outer counts, in whole blocks, with the inner ones, in 512-byte pages.
 * There the inner store is declared first, so that it is destroyed last.
 */
#include "storage/compression_backing_store.h"
#include "storage/lz4_compression.h"
#include "storage/memory_map_backing_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "storage_fixture.h"

namespace Corvane {
namespace {

constexpr std::uint32_t chunk_size = 268435456;

// The chunk number sits in the low 32 bits and the byte offset in the high ones, so id_of(1, 0) is
// simply 1.
std::uint64_t id_of(std::uint32_t chunk, std::uint32_t offset)
{
    // The offset is widened before the shift, because shifting a 32-bit value by 32 is undefined.
    return chunk | (std::uint64_t{offset} << 32);
}

std::vector<unsigned char> pages_of(std::uint32_t pages, std::uint32_t page_size, unsigned char fill)
{
    return std::vector<unsigned char>(std::size_t{pages} * page_size, fill);
}

TEST(MemoryMapBackingStore, IdsNameChunkAndOffsetAndNeverZero)
{
    MemoryMapBackingStore store(512, chunk_size);
    auto const three = pages_of(3, 512, 7);
    auto const two = pages_of(2, 512, 9);
    // Offset 0 of chunk 0 is never handed out: id 0 means "no stored copy" to a cache.
    EXPECT_EQ(store.store_block(three.data(), 3), id_of(0, 1536));
    EXPECT_EQ(store.store_block(three.data(), 3), id_of(0, 3072));
    // Another page count gets a chunk of its own. Its first block may sit at offset 0, since chunk
    // 1 already makes the id nonzero.
    EXPECT_EQ(store.store_block(two.data(), 2), id_of(1, 0));
    EXPECT_EQ(store.store_block(two.data(), 2), id_of(1, 1024));
    EXPECT_TRUE(store.in_memory());
    EXPECT_EQ(std::memcmp(store.pointer_to_block(id_of(1, 1024), BackingStore::NeededAgain), two.data(), 1024), 0);
}

TEST(MemoryMapBackingStore, AFreedIdIsReusedOnlyForItsPageCount)
{
    MemoryMapBackingStore store(512, chunk_size);
    auto const three = pages_of(3, 512, 1);
    auto const two = pages_of(2, 512, 2);
    std::uint64_t const first = store.store_block(three.data(), 3);
    std::uint64_t const second = store.store_block(three.data(), 3);
    store.free_block(first);
    EXPECT_EQ(store.statistics().stored_bytes(), 3u * 512);
    EXPECT_EQ(store.statistics().free_bytes(), 3u * 512);

    // Two pages would fit into the freed three-page place, but it must stay free: places are kept
    // apart by page count, so no place is ever split.
    std::uint64_t const other_size = store.store_block(two.data(), 2);
    EXPECT_NE(other_size, first);
    EXPECT_EQ(store.statistics().free_bytes(), 3u * 512);
    EXPECT_EQ(store.store_block(three.data(), 3), first);
    EXPECT_EQ(store.statistics().free_bytes(), 0u);
    // Two blocks of three pages and one of two are live again, which makes 8 pages.
    EXPECT_EQ(store.statistics().stored_bytes(), 8u * 512);

    // Last freed, first reused.
    store.free_block(first);
    store.free_block(second);
    EXPECT_EQ(store.store_block(three.data(), 3), second);
    EXPECT_EQ(store.store_block(three.data(), 3), first);
}

// A page count's first chunk holds a megabyte, each next one twice as much up to the chunk size, so
// that a store reserves little more than twice what it holds.
TEST(MemoryMapBackingStore, ChunksOfAPageCountGrowFromAMegabyteToTheChunkSize)
{
    // The 4 MiB limit is reached by the third chunk, so the fourth shows that the doubling stops
    // there.
    MemoryMapBackingStore store(512, 4u << 20);
    auto const page = pages_of(1, 512, 3);
    // Chunks of 1, 2, 4 and 4 MiB: 2048 places (less the one of id 0), 4096, 8192 and 8192; the
    // last block of each.
    std::vector<std::uint32_t> const last_of_chunk{2047, 2047 + 4096, 2047 + 4096 + 8192, 2047 + 4096 + 2 * 8192};
    for (std::uint32_t block = 1; block <= last_of_chunk.back(); ++block) {
        // lower_bound finds the first chunk whose last block is not before this one: block 2047
        // gives chunk 0, block 2048 gives chunk 1.
        auto const chunk = static_cast<std::uint32_t>(
            std::lower_bound(last_of_chunk.begin(), last_of_chunk.end(), block) - last_of_chunk.begin());
        // Narrowing the id to 32 bits drops the offset and leaves the chunk number.
        ASSERT_EQ(static_cast<std::uint32_t>(store.store_block(page.data(), 1)), chunk) << "block " << block;
    }
    // The loop has filled all four chunks exactly, so this block must open a fifth at its start.
    EXPECT_EQ(store.store_block(page.data(), 1), id_of(4, 0));
}

// Random stores and frees of blocks of 1 to 4 pages in small chunks, against a
// map of what each live id must hold.
TEST(MemoryMapBackingStore, KeepsEveryLiveBlockAgainstAReference)
{
    constexpr std::uint32_t page_size = 64;
    // A chunk size of 1024 bytes is 16 pages of 64, which three-page blocks do not divide evenly:
    // five fit and one page is left over.
    MemoryMapBackingStore store(page_size, 1024);
    std::map<std::uint64_t, std::vector<unsigned char>> live;
    // The fixed seed makes a failing run repeat step for step.
    std::mt19937 random(5);
    std::uint64_t pages_live = 0;
    for (int step = 0; step < 4000; ++step) {
        // The empty check comes first, so that the modulo by live.size() below never divides by
        // zero. About one step in three frees, so the live set keeps growing.
        if (!live.empty() && random() % 3 == 0) {
            auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
            pages_live -= it->second.size() / page_size;
            store.free_block(it->first);
            live.erase(it);
            continue;
        }
        std::uint32_t const pages = 1 + random() % 4;
        std::vector<unsigned char> data = StorageTesting::random_block(std::size_t{pages} * page_size, random());
        std::uint64_t const id = store.store_block(data.data(), pages);
        ASSERT_NE(id, 0u);
        // An id may come back after its block was freed, since freeing erases it from the map;
        // only an id that is still live counts as a duplicate.
        ASSERT_EQ(live.count(id), 0u) << "id " << id << " handed out twice";
        live[id] = std::move(data);
        pages_live += pages;
    }
    EXPECT_EQ(store.statistics().stored_bytes(), pages_live * page_size);
    // Reading everything back at the end also catches a later store that overwrote an earlier live
    // block.
    for (auto const& [id, data] : live) {
        std::vector<unsigned char> read(data.size());
        store.retrieve_block(id, read.data(), static_cast<std::uint32_t>(data.size() / page_size),
                             BackingStore::NeededAgain);
        ASSERT_EQ(read, data);
    }
}

// Writes the first `length_` bytes of its input: compressed lengths on demand.
class FixedLengthCompression : public Compression {
public:
    std::uint32_t length_ = 0;
    std::uint32_t maximum_compressed_size(std::uint32_t length) const override { return length; }
    // The length arguments are ignored, so length_ must not exceed the source block or the copy
    // reads past its end. The largest value used, 8192, is exactly one block.
    std::uint32_t compress_block(void const* source, void* target, std::uint32_t, std::uint32_t, void const*) override
    {
        std::memcpy(target, source, length_);
        return length_;
    }
    void uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t, void const*) override
    {
        std::memcpy(target, source, length);
    }
};

TEST(CompressionBackingStore, CountsOnePagePerBlockAndUsesWholeInnerPages)
{
    MemoryMapBackingStore inner(512, chunk_size);
    auto owned = std::make_unique<FixedLengthCompression>();
    // The raw pointer is taken before ownership moves into the store, because the test changes
    // length_ between stores. It is valid only while the store lives.
    FixedLengthCompression* compression = owned.get();
    std::unique_ptr<Compression> handed = std::move(owned);
    CompressionBackingStore store(8192, handed, inner);
    EXPECT_EQ(handed, nullptr);
    auto const block = pages_of(1, 8192, 3);

    struct Case {
        std::uint32_t compressed;
        std::uint64_t inner_pages;
    };
    std::uint64_t inner_pages = 0;
    std::uint64_t blocks = 0;
    // Compressed lengths round up to whole 512-byte inner pages: 513 bytes need 2. Nothing is
    // freed between cases, so the totals add up to 20 inner pages against 4 outer blocks.
    for (Case const c : {Case{512, 1}, Case{513, 2}, Case{1, 1}, Case{8192, 16}}) {
        SCOPED_TRACE(c.compressed);
        compression->length_ = c.compressed;
        store.store_block(block.data(), 1, nullptr);
        inner_pages += c.inner_pages;
        blocks += 1;
        EXPECT_EQ(store.inner_store_statistics().stored_bytes(), inner_pages * 512);
        EXPECT_EQ(store.statistics().stored_bytes(), blocks * 8192);
        EXPECT_EQ(store.statistics().free_bytes(), 0u);
    }
    EXPECT_TRUE(store.in_memory());
}

TEST(CompressionBackingStore, RebuildsBlocksAndFreesTheirInnerPlaces)
{
    MemoryMapBackingStore inner(512, chunk_size);
    std::unique_ptr<Compression> lz4 = std::make_unique<LZ4Compression>();
    CompressionBackingStore store(8192, lz4, inner);
    auto const first = StorageTesting::compressible_block(8192, 1);
    auto const second = StorageTesting::random_block(8192, 2);
    std::uint64_t const a = store.store_block(first.data(), 1);
    std::uint64_t const b = store.store_block(second.data(), 1);
    // Random bytes do not shrink under LZ4 and can even grow slightly, so the bound allows two
    // inner pages beyond the raw size of both blocks.
    EXPECT_LT(store.inner_store_statistics().stored_bytes(), 2u * 8192 + 1024);

    std::vector<unsigned char> read(8192);
    store.retrieve_block(a, read.data(), 1, BackingStore::NeededAgain);
    EXPECT_EQ(read, first);
    // The hint differs from the read above, but the bytes must come back whole under either one.
    store.retrieve_block(b, read.data(), 1, BackingStore::NotNeededAgain);
    EXPECT_EQ(read, second);

    store.free_block(a);
    store.free_block(b);
    EXPECT_EQ(store.statistics().stored_bytes(), 0u);
    EXPECT_EQ(store.inner_store_statistics().stored_bytes(), 0u);
    // The inner places are kept as free space for later blocks, so the bytes move from stored to
    // free.
    EXPECT_GT(store.inner_store_statistics().free_bytes(), 0u);
}

} // namespace
} // namespace Corvane
