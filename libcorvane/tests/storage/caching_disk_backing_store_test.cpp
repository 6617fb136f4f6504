/*
 * Exercises a block store that keeps pages in memory and moves them to files in a temporary folder
 * once the memory is full. The tests pick a cache size, fill it with one-page blocks whose bytes
 * follow from a seed, and then store, read or free more to force evictions. They watch the result
 * through the slab, slot, stamp and disk id that the store reports for a block, where slab 0 means
 * that it is not in memory. Reading is not neutral: it can bring a block back, push another out
 * and change the order of eviction, so the order of calls in a test matters.
 */
#include "storage/caching_disk_backing_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <vector>

#include "runtime/environment_error.h"
#include "runtime/options.h"
#include "disk_folder.h"
#include "storage_fixture.h"

namespace Corvane {
namespace {

constexpr std::uint32_t page = 4096;
using BackingStore::NeededAgain;
using BackingStore::NotNeededAgain;

class CachingDiskStore : public ::testing::Test {
protected:
    // A store of `cache_pages` pages of memory.
    std::unique_ptr<CachingDiskBackingStore> store(std::uint64_t cache_pages)
    {
        // The store takes its memory in bytes: 64 pages become 64 * 4096 = 262144.
        return std::make_unique<CachingDiskBackingStore>(page, cache_pages * page, folders_);
    }

    static std::vector<unsigned char> block(std::uint32_t pages, std::uint32_t seed)
    {
        return StorageTesting::random_block(std::size_t{pages} * page, seed);
    }

    // Stores `count` 1-page blocks made from the seeds 0, 1, ...
    static std::vector<std::uint64_t> store_blocks(CachingDiskBackingStore& cache, std::uint32_t count)
    {
        std::vector<std::uint64_t> ids;
        // Each block is a temporary that dies at the end of its statement, so the store must have
        // taken the bytes by the time it returns.
        for (std::uint32_t i = 0; i < count; ++i)
            ids.push_back(cache.store_block(block(1, i).data(), 1));
        return ids;
    }

    // Counts as a use of the block: it may read it from disk, evict another block for it and make
    // it one of the newest.
    static bool contains(CachingDiskBackingStore& store, std::uint64_t id, std::vector<unsigned char> const& data)
    {
        return std::memcmp(store.pointer_to_block(id, NeededAgain), data.data(), data.size()) == 0;
    }

    // Must be declared before folders_, which is initialised from its path.
    StorageTesting::DiskFolder folder_;
    DiskBackingStore::FolderSet folders_{folder_.path()};
};

TEST_F(CachingDiskStore, BlocksStayInMemoryUntilTheyMustLeave)
{
    auto cache = store(64);
    EXPECT_EQ(cache->slab_pages(), 32u);
    auto const data = block(1, 1);
    std::uint64_t const id = cache->store_block(data.data(), 1);
    EXPECT_EQ(id, 3u); // 0 and 1 are reserved, 2 heads the queue of 1-page blocks
    EXPECT_TRUE(contains(*cache, id, data));
    cache->free_block(id);
    EXPECT_TRUE(folder_.files().empty()); // nothing ever went to disk
    // The id freed last is handed out again, so an id identifies a block only while that block is
    // live.
    EXPECT_EQ(cache->store_block(data.data(), 1), id);
    EXPECT_EQ(cache->statistics().stored_bytes(), page);
    EXPECT_EQ(cache->statistics().free_bytes(), 63u * page);
    EXPECT_FALSE(cache->in_memory());
}

TEST_F(CachingDiskStore, TheEarliestBlockOfASizeIsEvictedAndWrittenOnce)
{
    auto cache = store(64);
    // 64 one-page blocks fill both slabs of 32 pages exactly, so the next one must push a block
    // out.
    std::vector<std::uint64_t> const ids = store_blocks(*cache, 64);
    EXPECT_TRUE(folder_.files().empty());
    EXPECT_EQ(cache->statistics().free_bytes(), 0u);

    // Slab and slot are copied before the next store, because evicting ids[0] changes what its
    // info says.
    std::uint32_t const first_slab = cache->info_for_block(ids[0]).slab;
    std::uint32_t const first_slot = cache->info_for_block(ids[0]).slot;
    std::uint64_t const later = cache->store_block(block(1, 64).data(), 1);
    auto const& first = cache->info_for_block(ids[0]);
    EXPECT_EQ(first.slab, 0u);
    EXPECT_NE(first.disk_id, 0u);
    EXPECT_EQ(folder_.files().size(), 1u);
    std::uint64_t const disk_id = first.disk_id;
    // The new block moves into the very slot that ids[0] left.
    EXPECT_EQ(cache->info_for_block(later).slab, first_slab);
    EXPECT_EQ(cache->info_for_block(later).slot, first_slot);

    // Read back (evicting ids[1]) and evicted again: its disk copy is kept, not rewritten.
    EXPECT_TRUE(contains(*cache, ids[0], block(1, 0)));
    EXPECT_NE(cache->info_for_block(ids[0]).slab, 0u);
    EXPECT_EQ(cache->info_for_block(ids[1]).slab, 0u);
    std::uint64_t const stored_before = cache->statistics().stored_bytes();
    // Uses every block in memory except ids[0]: ids[2] to ids[63] are 62 blocks, and the later one
    // makes 63. None of these reads evicts anything, and ids[0] is left as the oldest of the 64.
    for (std::uint32_t i = 2; i < 64; ++i)
        cache->pointer_to_block(ids[i], NeededAgain);
    cache->pointer_to_block(later, NeededAgain);
    cache->store_block(block(1, 65).data(), 1);
    EXPECT_EQ(cache->info_for_block(ids[0]).slab, 0u);
    // An unchanged disk id shows that the second eviction went back to the copy already on disk.
    EXPECT_EQ(cache->info_for_block(ids[0]).disk_id, disk_id);
    // The total grows by the one new block alone; moving ids[0] out of memory does not count it
    // again.
    EXPECT_EQ(cache->statistics().stored_bytes(), stored_before + page);
    EXPECT_TRUE(contains(*cache, ids[0], block(1, 0)));
    EXPECT_TRUE(contains(*cache, ids[1], block(1, 1)));
}

TEST_F(CachingDiskStore, ABlockNotNeededAgainIsTheNextVictimOfItsSize)
{
    auto cache = store(64);
    std::vector<std::uint64_t> const ids = store_blocks(*cache, 64);
    // The hint sets the stamp to 0, which puts ids[40] ahead of ids[0] although ids[0] was stored
    // first.
    cache->pointer_to_block(ids[40], NotNeededAgain);
    EXPECT_EQ(cache->info_for_block(ids[40]).stamp, 0u);
    cache->store_block(block(1, 64).data(), 1);
    EXPECT_EQ(cache->info_for_block(ids[40]).slab, 0u);
    EXPECT_NE(cache->info_for_block(ids[0]).slab, 0u);
}

TEST_F(CachingDiskStore, AnotherSizeTakesTheSlabWithTheOldestBlocks)
{
    auto cache = store(64);
    std::vector<std::uint64_t> const ids = store_blocks(*cache, 64);
    std::uint32_t const old_slab = cache->info_for_block(ids[0]).slab;
    // The other slab's blocks are used again, so its average stamp is newer.
    for (std::uint64_t const id : ids) {
        if (cache->info_for_block(id).slab != old_slab)
            cache->pointer_to_block(id, NeededAgain);
    }
    // A slab holds blocks of one size, so a 2-page block finds no place in two slabs full of
    // 1-page blocks and has to take a whole slab over.
    auto const two = block(2, 99);
    std::uint64_t const id = cache->store_block(two.data(), 2);
    EXPECT_EQ(cache->info_for_block(id).slab, old_slab);
    EXPECT_EQ(cache->slab(old_slab).block_pages, 2u);
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < 64; ++i) {
        auto const& info = cache->info_for_block(ids[i]);
        if (info.slab == 0) {
            EXPECT_NE(info.disk_id, 0u);
            written += 1;
        }
    }
    // All 32 blocks of the slab taken over went to disk, and none of the other slab.
    EXPECT_EQ(written, 32u);
    // The blocks now come to 64 + 2 = 66 pages against 64 in memory, so this loop itself evicts
    // blocks and reads them back.
    for (std::uint32_t i = 0; i < 64; ++i)
        ASSERT_TRUE(contains(*cache, ids[i], block(1, i))) << i;
    EXPECT_TRUE(contains(*cache, id, two));
}

// Random stores, reads and frees of blocks of 1 to 5 pages through a cache a
// fraction of their size, against a map of what each live id holds.
TEST_F(CachingDiskStore, KeepsEveryBlockAgainstAReference)
{
    auto cache = store(128);
    std::map<std::uint64_t, std::uint32_t> live; // id -> seed of its bytes
    std::map<std::uint64_t, std::uint32_t> pages;
    // The fixed seed makes each run repeat the same steps, so a failing step number can be
    // reproduced.
    std::mt19937 random(17);
    std::uint64_t pages_live = 0;
    for (std::uint32_t step = 0; step < 3000; ++step) {
        unsigned const action = random() % 4;
        // Action 0 stores, 1 frees, 2 and 3 read. Below 8 live blocks each step stores, which also
        // keeps the choice of a live block further down from dividing by zero.
        if (live.size() < 8 || action == 0) {
            std::uint32_t const size = 1 + random() % 5;
            std::uint64_t const id = cache->store_block(block(size, step).data(), size);
            // Ids are reused after a free, but never while their block is live.
            ASSERT_EQ(live.count(id), 0u);
            live[id] = step;
            // Entries stay here after a free and are overwritten when the id comes back; only
            // those of live ids are read.
            pages[id] = size;
            pages_live += size;
            continue;
        }
        auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
        if (action == 1) {
            cache->free_block(it->first);
            // Needs the iterator, so it has to come before the erase that invalidates it.
            pages_live -= pages[it->first];
            live.erase(it);
            continue;
        }
        auto const expected = block(pages[it->first], it->second);
        // NotNeededAgain is only a hint about eviction: the block stays live and later steps may
        // read it again.
        ASSERT_EQ(std::memcmp(cache->pointer_to_block(it->first, random() % 2 ? NeededAgain : NotNeededAgain),
                              expected.data(), expected.size()),
                  0)
            << "step " << step;
    }
    // Live blocks count once each, whether they are in memory or on disk.
    EXPECT_EQ(cache->statistics().stored_bytes(), pages_live * page);
    for (auto const& [id, seed] : live) {
        std::vector<unsigned char> read(std::size_t{pages[id]} * page);
        cache->retrieve_block(id, read.data(), pages[id], NeededAgain);
        ASSERT_EQ(read, block(pages[id], seed));
    }
}

TEST_F(CachingDiskStore, AFlippedByteOnDiskIsFoundWithChecksums)
{
    ASSERT_EQ(Options::set_value("refinement.storage.file.checksum", "on"), "");
    auto cache = store(32);
    // Reset before the first block is stored, so the checksums rest on the option's value at
    // construction.
    Options::reset_value("refinement.storage.file.checksum");
    // One block more than the 32 pages of memory, which sends ids[0] to disk.
    std::vector<std::uint64_t> const ids = store_blocks(*cache, 33);
    std::uint64_t const disk_id = cache->info_for_block(ids[0]).disk_id;
    ASSERT_NE(disk_id, 0u);
    auto const files = folder_.files();
    ASSERT_EQ(files.size(), 1u);
    {
        std::fstream file(files[0], std::ios::in | std::ios::out | std::ios::binary);
        // The upper 32 bits of a disk id are the byte offset of the block in its file; this goes
        // to byte 100 of the block.
        file.seekg(static_cast<std::streamoff>((disk_id >> 32) + 100));
        char byte = 0;
        file.get(byte);
        // Reading moved the position on by one, and a file stream needs a seek between a read and
        // a write.
        file.seekp(static_cast<std::streamoff>((disk_id >> 32) + 100));
        file.put(static_cast<char>(byte ^ 0x10));
    }
    // The check ends with an error that the program reports, not the process.
    try {
        cache->pointer_to_block(ids[0], NeededAgain);
        ADD_FAILURE() << "a corrupt block was read";
    } catch (EnvironmentError const& error) {
        EXPECT_EQ(std::string(error.what()), "CachingDiskBackingStore: a block stored on disk was found to be corrupt");
    }
}

TEST_F(CachingDiskStore, WithoutChecksumsAFlippedByteIsReadAsItIs)
{
    auto cache = store(32);
    std::vector<std::uint64_t> const ids = store_blocks(*cache, 33);
    std::uint64_t const disk_id = cache->info_for_block(ids[0]).disk_id;
    {
        std::fstream file(folder_.files().at(0), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>((disk_id >> 32) + 100));
        // The block was made from seed 0, so its byte 100 is known without reading the file first.
        file.put(static_cast<char>(block(1, 0)[100] ^ 0x10));
    }
    auto const* bytes = static_cast<unsigned char const*>(cache->pointer_to_block(ids[0], NeededAgain));
    EXPECT_EQ(bytes[100], block(1, 0)[100] ^ 0x10);
}

TEST_F(CachingDiskStore, ABlockLargerThanASlabStopsWithAMessage)
{
    auto cache = store(64);
    // One page more than a slab holds.
    std::vector<unsigned char> const data(33 * page, 0);
    EXPECT_DEATH(cache->store_block(data.data(), 33), "a block of 33 pages does not fit in a cache slab of 32 pages");
    auto tiny = store(8);
    EXPECT_DEATH(tiny->store_block(data.data(), 1), "too small to hold a block of 1 pages");
}

} // namespace
} // namespace Corvane
