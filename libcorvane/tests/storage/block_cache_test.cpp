/*
 * Drives a block cache with a handful of slots over a real memory-map store, and checks which
 * block leaves, what is written and what comes back. Allocating or locking a block pins it in a
 * slot, and once its last pin is released it may be evicted, which compresses it and hands it to
 * the store. Most tests follow one short sequence whose victims can be worked out by hand, while a
 * long random run compares contents with a simple model. The remaining tests cover statistics, the
 * choice of compressor and the two panics.
 */
#include "storage/caching_storage_manager.h"
#include "storage/memory_map_backing_store.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "runtime/options.h"
#include "storage_fixture.h"

namespace Corvane {
namespace {

constexpr std::uint32_t block_size = 8192;
using BlockInfo = CachingStorageManager::BlockInfo;
using BackingStore::NeededAgain;
using BackingStore::NotNeededAgain;

// A memory-map store that counts the blocks written to it and keeps the last one.
class RecordingStore : public MemoryMapBackingStore {
public:
    RecordingStore() : MemoryMapBackingStore(block_size / 16, 268435456) {}
    // The bytes are copied before the call is passed on, while the caller's buffer is sure to be
    // valid. Whole pages are copied, so the record may run past the end of the compressed data.
    // Widening pages to size_t keeps the product from overflowing 32 bits.
    std::uint64_t store_block(void const* data, std::uint32_t pages) override
    {
        writes += 1;
        last_written.assign(static_cast<unsigned char const*>(data),
                            static_cast<unsigned char const*>(data) + std::size_t{pages} * page_size());
        return MemoryMapBackingStore::store_block(data, pages);
    }
    int writes = 0;
    std::vector<unsigned char> last_written;
};

// Googletest builds a new fixture for each test, so the store starts with no writes. The caches
// point at store_ and are locals of the test bodies, so they are destroyed before it.
class BlockCache : public ::testing::Test {
protected:
    std::unique_ptr<CachingStorageManager> cache(std::uint16_t entries, Compression::Type type = Compression::Type::LZ4)
    {
        // A null pointer means no structural stage before the ordinary compressor. It needs a name
        // because the constructor takes it by reference and moves from it.
        std::unique_ptr<Compression> none;
        return std::make_unique<CachingStorageManager>(block_size, entries, none, type, &store_);
    }

    // The block must be in the cache, and should be pinned, when this is called. The dirty mark
    // matters for a block that already has a stored copy: without it, eviction would treat the
    // block as clean and the new bytes would be lost.
    static void fill(CachingStorageManager& cache, std::uint32_t ref, unsigned char value)
    {
        std::memset(cache.block_ref_to_ptr(ref), value, block_size);
        cache.mark_block_as_dirty(ref);
    }

    static bool cached(CachingStorageManager const& cache, std::uint32_t ref)
    {
        return cache.info_for_block(ref).flags & CachingStorageManager::in_cache_flag;
    }

    RecordingStore store_;
};

TEST_F(BlockCache, TheEarlierReleasedBlockIsEvictedAndWritten)
{
    auto blocks = cache(2);
    // References start at 1 and slots at 0, so in a fresh cache block 1 sits in slot 0 and block 2
    // in slot 1.
    EXPECT_EQ(blocks->malloc_block(nullptr), 1u);
    EXPECT_EQ(blocks->malloc_block(nullptr), 2u);
    EXPECT_EQ(blocks->info_for_block(1).slot, 0u);
    EXPECT_EQ(blocks->info_for_block(2).slot, 1u);
    fill(*blocks, 1, 1);
    fill(*blocks, 2, 2);
    blocks->unlock_block(1, NeededAgain);
    blocks->unlock_block(2, NeededAgain);
    // Both slots are taken and both blocks are released. Block 1 was released first, so it is
    // written out and block 3 takes over slot 0.
    EXPECT_EQ(blocks->malloc_block(nullptr), 3u);
    EXPECT_FALSE(cached(*blocks, 1));
    EXPECT_TRUE(cached(*blocks, 2));
    EXPECT_EQ(blocks->info_for_block(3).slot, 0u);
    EXPECT_EQ(store_.writes, 1);
    EXPECT_NE(blocks->info_for_block(1).backing_id, 0u);
}

TEST_F(BlockCache, AGrowingCacheTakesNewSlotsUpToItsMaximumBeforeItEvicts)
{
    std::unique_ptr<Compression> none;
    // The cache starts with 2 slots, and the last argument lets it grow to 4.
    CachingStorageManager blocks(block_size, 2, none, Compression::Type::LZ4, &store_, 4);
    EXPECT_EQ(blocks.statistics().cache_size(), 2u * block_size);
    for (std::uint32_t ref = 1; ref <= 4; ++ref) {
        EXPECT_EQ(blocks.malloc_block(nullptr), ref);
        EXPECT_EQ(blocks.info_for_block(ref).slot, ref - 1);
        fill(blocks, ref, static_cast<unsigned char>(ref));
        // Each block is released before the next allocation, so by the third one there are blocks
        // that could be evicted. The cache must still prefer to grow, which is why no write is
        // expected after the loop.
        blocks.unlock_block(ref, NeededAgain);
    }
    EXPECT_EQ(store_.writes, 0);
    EXPECT_EQ(blocks.statistics().cache_size(), 4u * block_size);
    // Full at its maximum: the least recently released block goes, as in a fixed cache.
    EXPECT_EQ(blocks.malloc_block(nullptr), 5u);
    EXPECT_FALSE(cached(blocks, 1));
    EXPECT_EQ(blocks.info_for_block(5).slot, 0u);
    EXPECT_EQ(store_.writes, 1);
    // Block 5 is still pinned here, so room for block 1 has to come from one of the released
    // blocks. The last byte is checked because it shows that the block came back at its full
    // length.
    blocks.lock_block(1, nullptr, NeededAgain);
    EXPECT_EQ(static_cast<unsigned char const*>(blocks.block_ref_to_ptr(1))[block_size - 1], 1);
    blocks.unlock_block(1, NeededAgain);
    blocks.unlock_block(5, NeededAgain);
    // Cleared, it keeps the slots it grew to.
    blocks.clear();
    EXPECT_EQ(blocks.statistics().cache_size(), 4u * block_size);
}

TEST_F(BlockCache, ABlockNotNeededAgainIsTheNextVictim)
{
    auto blocks = cache(2);
    blocks->malloc_block(nullptr);
    blocks->malloc_block(nullptr);
    blocks->unlock_block(1, NeededAgain);
    // By order of release block 1 would go first. The hint puts block 2 ahead of it, so block 3
    // lands in slot 1.
    blocks->unlock_block(2, NotNeededAgain);
    blocks->malloc_block(nullptr);
    EXPECT_TRUE(cached(*blocks, 1));
    EXPECT_FALSE(cached(*blocks, 2));
    EXPECT_EQ(blocks->info_for_block(3).slot, 1u);
}

TEST_F(BlockCache, AnEvictedBlockIsReadBackOnAMissAndACleanOneIsNotWrittenAgain)
{
    auto blocks = cache(2);
    blocks->malloc_block(nullptr);
    fill(*blocks, 1, 0x11);
    blocks->unlock_block(1, NeededAgain);
    blocks->malloc_block(nullptr);
    blocks->malloc_block(nullptr); // evicts block 1
    ASSERT_FALSE(cached(*blocks, 1));
    // Kept so that the end of the test can tell whether block 1 still uses the same stored copy
    // after its second eviction.
    std::uint64_t const stored_copy = blocks->info_for_block(1).backing_id;
    EXPECT_EQ(store_.writes, 1);
    // Block 2 is released before block 3, which makes it the victim of the lock that follows. That
    // is the second write, although block 2 was never filled: a newly allocated block counts as
    // having to be written.
    blocks->unlock_block(2, NeededAgain);
    blocks->unlock_block(3, NeededAgain);

    blocks->lock_block(1, nullptr, NeededAgain); // miss: read back into block 2's slot
    EXPECT_TRUE(blocks->block_is_locked(1));
    EXPECT_EQ(static_cast<unsigned char*>(blocks->block_ref_to_ptr(1))[block_size - 1], 0x11);
    blocks->lock_block(1, nullptr, NeededAgain); // hit: already pinned
    auto statistics = blocks->statistics();
    // The three allocations count neither as hits nor as misses; only the two locks do.
    EXPECT_EQ(statistics.cache_misses(), 1u);
    EXPECT_EQ(statistics.cache_hits(), 1u);
    // Block 1 was locked twice, so it stays pinned after one release and becomes free to leave
    // only after the second.
    blocks->unlock_block(1, NeededAgain);
    EXPECT_TRUE(blocks->block_is_locked(1));
    blocks->unlock_block(1, NeededAgain);
    EXPECT_FALSE(blocks->block_is_locked(1));

    // Block 3 was released before block 1, then block 1: two evictions take 3, then 1.
    blocks->malloc_block(nullptr);
    blocks->malloc_block(nullptr);
    EXPECT_FALSE(cached(*blocks, 1));
    EXPECT_EQ(blocks->info_for_block(1).backing_id, stored_copy);
    EXPECT_EQ(store_.writes, 3); // blocks 2 and 3, never block 1 again
}

TEST_F(BlockCache, AFreedCachedBlockGivesItsReferenceAndSlotToTheNextAllocation)
{
    auto blocks = cache(2);
    blocks->malloc_block(nullptr);
    blocks->malloc_block(nullptr);
    blocks->unlock_block(1, NeededAgain);
    blocks->unlock_block(2, NeededAgain);
    blocks->free_block(2);
    // No eviction takes place although block 1 was released earlier: the freed block's slot 1 and
    // its reference 2 are used up first, so nothing is written.
    EXPECT_EQ(blocks->malloc_block(nullptr), 2u);
    EXPECT_EQ(blocks->info_for_block(2).slot, 1u);
    EXPECT_TRUE(cached(*blocks, 1));
    EXPECT_EQ(store_.writes, 0);
    // Allocation starts at reference 1, so 0 names no block, and both calls must accept it without
    // doing anything.
    blocks->free_block(0);
    blocks->unlock_block(0, NeededAgain);
}

TEST_F(BlockCache, FreeingAStoredBlockFreesItsCopyAndItsSlotGoesFirst)
{
    auto blocks = cache(2);
    blocks->malloc_block(nullptr);
    blocks->unlock_block(1, NeededAgain);
    blocks->malloc_block(nullptr);
    blocks->malloc_block(nullptr); // evicts 1
    blocks->unlock_block(2, NeededAgain);
    blocks->unlock_block(3, NeededAgain);
    // At this point block 2 is in slot 1 and block 3 in slot 0. Block 2 was released first, so
    // block 1 takes slot 1 and the store then holds copies of blocks 1 and 2.
    blocks->lock_block(1, nullptr, NeededAgain); // back in, evicting 2
    blocks->unlock_block(1, NeededAgain);
    EXPECT_GT(store_.statistics().stored_bytes(), 0u);
    // Block 1 is both cached and stored, while block 2 is only stored. Freeing must drop the
    // stored copy in either case, which is why the store ends up at zero bytes.
    blocks->free_block(1);
    blocks->free_block(2);
    EXPECT_EQ(blocks->info_for_block(1).backing_id, 0u);
    EXPECT_EQ(store_.statistics().stored_bytes(), 0u);
    // Block 1's slot is the next victim although it was released last.
    EXPECT_EQ(blocks->malloc_block(nullptr), 1u); // the freed reference, still cached
    // Block 1 is pinned again by the allocation before, so block 3 is the only one left to evict,
    // even though a freed reference is being reused.
    EXPECT_EQ(blocks->malloc_block(nullptr), 2u); // evicts block 3
    EXPECT_TRUE(cached(*blocks, 1));
    EXPECT_FALSE(cached(*blocks, 3));
}

TEST_F(BlockCache, Statistics)
{
    auto blocks = cache(2);
    auto const empty = blocks->statistics();
    EXPECT_EQ(empty.cache_size(), 2u * block_size);
    EXPECT_EQ(empty.allocated_blocks(), 0u);
    // With no locks so far the rate is zero divided by zero, so callers must be ready for NaN.
    EXPECT_TRUE(std::isnan(empty.cache_hit_rate()));

    // Four blocks pass through two slots, so the first two are evicted. They are not marked as
    // dirty after the copy, yet they reach the store because they are new.
    for (unsigned char value = 0; value < 4; ++value) {
        std::uint32_t const ref = blocks->malloc_block(nullptr);
        std::vector<unsigned char> const data = StorageTesting::compressible_block(block_size, value);
        std::memcpy(blocks->block_ref_to_ptr(ref), data.data(), block_size);
        blocks->unlock_block(ref, NeededAgain);
    }
    auto const statistics = blocks->statistics();
    EXPECT_EQ(statistics.allocated_blocks(), 4u);
    // This counts the two evicted blocks at their full size, 2 * 8192 = 16384 bytes, while the
    // ultimate store counts what they take up once compressed.
    EXPECT_EQ(statistics.compressed_store_statistics().stored_bytes(), 2u * block_size);
    EXPECT_EQ(statistics.ultimate_store_statistics().stored_bytes(), store_.statistics().stored_bytes());
    EXPECT_GT(statistics.compression_ratio(), 0.0);
    EXPECT_LT(statistics.compression_ratio(), 0.5);

    std::unique_ptr<Compression> none;
    // This cache has no backing store, which is enough here because it is only asked for its size:
    // 2 * 131072 = 262144.
    CachingStorageManager large(131072, 2, none, Compression::Type::LZ4, nullptr);
    EXPECT_EQ(large.statistics().cache_size(), 262144u);
}

TEST_F(BlockCache, CombinedStatisticsCountASharedStoreOnce)
{
    auto first = cache(2);
    auto second = cache(2);
    for (auto* blocks : {first.get(), second.get()}) {
        // The third allocation evicts block 1, and locking block 1 again evicts block 2. Each
        // cache thus ends with one miss and two blocks stored.
        for (int i = 0; i < 3; ++i)
            blocks->unlock_block(blocks->malloc_block(nullptr), NeededAgain);
        blocks->lock_block(1, nullptr, NeededAgain);
    }
    auto combined = first->statistics();
    combined.combine(second->statistics());
    EXPECT_EQ(combined.cache_size(), 4u * block_size);
    EXPECT_EQ(combined.allocated_blocks(), 6u);
    EXPECT_EQ(combined.cache_misses(), 2u);
    // The compressed stores belong to the separate caches, so their two blocks each add up to
    // four. Both caches write to the same ultimate store, whose record already covers everything,
    // so adding it twice would double the bytes.
    EXPECT_EQ(combined.compressed_store_statistics().stored_bytes(), 4u * block_size);
    EXPECT_EQ(combined.ultimate_store_statistics().stored_bytes(), store_.statistics().stored_bytes());
    EXPECT_EQ(combined.ultimate_store_statistics().incorporated_backing_stores().size(), 1u);
}

TEST_F(BlockCache, TheArchiveLeavesOutHitsAndMisses)
{
    // Hits and misses are 5 and 7 here, so the zeros expected after loading cannot come from the
    // original.
    CachingStorageManager::Statistics const original(262144, 9, 5, 7, BackingStore::Statistics({1}, 10, 2),
                                                     BackingStore::Statistics({2, 3}, 4, 0));
    std::stringstream buffer;
    {
        boost::archive::binary_oarchive out(buffer);
        out << original;
    }
    CachingStorageManager::Statistics loaded;
    boost::archive::binary_iarchive in(buffer);
    in >> loaded;
    EXPECT_EQ(loaded.cache_size(), 262144u);
    EXPECT_EQ(loaded.allocated_blocks(), 9u);
    EXPECT_EQ(loaded.cache_hits(), 0u);
    EXPECT_EQ(loaded.cache_misses(), 0u);
    EXPECT_EQ(loaded.compressed_store_statistics().incorporated_backing_stores(), std::vector<std::uint64_t>{1});
    EXPECT_EQ(loaded.compressed_store_statistics().stored_bytes(), 10u);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(loaded.ultimate_store_statistics().incorporated_backing_stores(), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(loaded.ultimate_store_statistics().stored_bytes(), 4u);
}

TEST_F(BlockCache, TheDefaultTypeFollowsTheCompressorOption)
{
    ASSERT_EQ(Options::set_value("refinement.storage.compressor", "Zip"), "");
    auto blocks = cache(1, Compression::Type::Default);
    // The option is reset before anything is compressed, so the cache must have settled on its
    // compressor when it was constructed. Resetting it here also keeps the change away from other
    // tests.
    Options::reset_value("refinement.storage.compressor");
    blocks->unlock_block(blocks->malloc_block(nullptr), NeededAgain);
    blocks->malloc_block(nullptr);
    ASSERT_EQ(store_.writes, 1);
    // The first bytes that reached the store show which compressor was used.
    EXPECT_EQ(store_.last_written[0], 0x78);
    EXPECT_EQ(store_.last_written[1], 0x01);
}

TEST_F(BlockCache, UsesEachSlotsContextWhenItEvicts)
{
    // Two structural stages that tag blocks with their context, so a block
    // compressed with the wrong context is rebuilt wrongly.
    class ContextCompression : public Compression {
    public:
        std::uint32_t maximum_compressed_size(std::uint32_t length) const override { return length; }
        std::uint32_t compress_block(void const* source, void* target, std::uint32_t length, std::uint32_t,
                                     void const* context) override
        {
            auto const* in = static_cast<unsigned char const*>(source);
            auto* out = static_cast<unsigned char*>(target);
            // Only the low byte of the pointer's value is used as the key; the pointer is never
            // followed.
            auto const key = static_cast<unsigned char>(reinterpret_cast<std::uintptr_t>(context));
            for (std::uint32_t i = 0; i < length; ++i)
                out[i] = in[i] ^ key;
            return length;
        }
        void uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t,
                              void const* context) override
        {
            // XOR undoes itself with the same key: 0x40 becomes 0x1a under 0x5a, and 0x1a becomes
            // 0x40 again. Undone with 0x33 it would give 0x29, so a wrong context shows in the
            // data.
            compress_block(source, target, length, length, context);
        }
    };
    // These are made-up addresses that serve only as two distinct keys, and nothing may
    // dereference them.
    void const* const first_user = reinterpret_cast<void const*>(0x5a);
    void const* const second_user = reinterpret_cast<void const*>(0x33);
    auto const byte = [](CachingStorageManager& blocks, std::uint32_t ref) {
        return static_cast<unsigned char*>(blocks.block_ref_to_ptr(ref))[17];
    };
    // A one-slot cache's slot passes from the first user's block to the
    // second's by eviction, or by the first block's being freed and its
    // reference and slot reused; the first user's next block then evicts the
    // second's.
    for (bool const freed : {false, true}) {
        SCOPED_TRACE(freed ? "a freed block's slot" : "an evicted block's slot");
        std::unique_ptr<Compression> structural = std::make_unique<ContextCompression>();
        CachingStorageManager blocks(block_size, 1, structural, Compression::Type::LZ4, &store_);
        // The cache has taken over the compression object, which leaves the caller's pointer null.
        EXPECT_EQ(structural, nullptr);
        std::uint32_t const a = blocks.malloc_block(first_user);
        fill(blocks, a, 0x40);
        blocks.unlock_block(a, NeededAgain);
        if (freed)
            blocks.free_block(a);
        std::uint32_t const b = blocks.malloc_block(second_user);
        // In the freed case the second user's block gets the first one's reference and is
        // therefore found in the cache. Otherwise it gets a new reference and block a has been
        // evicted.
        EXPECT_EQ(b == a, freed);
        EXPECT_EQ(cached(blocks, a), freed);
        fill(blocks, b, 0x41);
        blocks.unlock_block(b, NeededAgain);
        // The first user asks for this block, but the one pushed out belongs to the second user.
        // It must be compressed with the second user's context, not with the caller's and not with
        // one left over from the slot's earlier block.
        std::uint32_t const c = blocks.malloc_block(first_user);
        fill(blocks, c, 0x42);
        blocks.unlock_block(c, NeededAgain);
        EXPECT_FALSE(cached(blocks, b));
        // In the freed case a and b are the same reference, so the first user's original block no
        // longer exists to be checked.
        if (!freed) {
            blocks.lock_block(a, first_user, NeededAgain);
            EXPECT_EQ(byte(blocks, a), 0x40);
            blocks.unlock_block(a, NeededAgain);
        }
        blocks.lock_block(b, second_user, NeededAgain);
        EXPECT_EQ(byte(blocks, b), 0x41);
        blocks.unlock_block(b, NeededAgain);
    }
}

TEST_F(BlockCache, KeepsEveryBlocksBytesAgainstAReference)
{
    auto blocks = cache(4);
    std::map<std::uint32_t, unsigned char> live; // every block is filled with one byte
    // The fixed seed makes every run take the same steps, so a failure can be repeated.
    std::mt19937 random(11);
    for (int step = 0; step < 3000; ++step) {
        unsigned const action = random() % 4;
        // Action 0 allocates, 1 frees, 2 reads and 3 reads and then overwrites. With no live
        // blocks there is nothing to pick from, so the step allocates whatever the action.
        if (live.empty() || action == 0) {
            std::uint32_t const ref = blocks->malloc_block(nullptr);
            // A freed reference may come back, but one that is still live must not be handed out a
            // second time.
            ASSERT_EQ(live.count(ref), 0u);
            auto const value = static_cast<unsigned char>(random());
            fill(*blocks, ref, value);
            live[ref] = value;
            // The hints are random because they may change which block is evicted, but never what
            // a block contains.
            blocks->unlock_block(ref, random() % 2 ? NeededAgain : NotNeededAgain);
            continue;
        }
        auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
        if (action == 1) {
            blocks->free_block(it->first);
            live.erase(it);
            continue;
        }
        blocks->lock_block(it->first, nullptr, random() % 2 ? NeededAgain : NotNeededAgain);
        auto const* bytes = static_cast<unsigned char const*>(blocks->block_ref_to_ptr(it->first));
        ASSERT_EQ(bytes[0], it->second);
        ASSERT_EQ(bytes[block_size - 1], it->second);
        if (action == 3) {
            it->second = static_cast<unsigned char>(random());
            // The block is refilled while still pinned, so it cannot be evicted between the write
            // and the dirty mark.
            fill(*blocks, it->first, it->second);
        }
        blocks->unlock_block(it->first, random() % 2 ? NeededAgain : NotNeededAgain);
    }
    auto const statistics = blocks->statistics();
    // With just four slots both counts must be high, otherwise the run would have tested mostly
    // one of the two paths.
    EXPECT_GT(statistics.cache_misses(), 100u);
    EXPECT_GT(statistics.cache_hits(), 100u);
}

TEST_F(BlockCache, AFullCacheOfPinnedBlocksPanics)
{
    auto blocks = cache(1);
    blocks->malloc_block(nullptr);
    // The only slot holds a pinned block, so there is no victim and no room. The death test runs
    // the call in a child process, and the pattern is a regular expression, hence the escaped full
    // stop.
    EXPECT_DEATH(blocks->malloc_block(nullptr), "Could not evict anything from the cache, which was full\\.");
}

TEST_F(BlockCache, PinningABlockAFurther255TimesPanics)
{
    auto blocks = cache(1);
    std::uint32_t const ref = blocks->malloc_block(nullptr);
    // The allocation holds the first pin and the loop adds 254 more, which makes 255. The next
    // lock must panic instead of letting the count wrap round, which would make a pinned block
    // look free.
    for (int pin = 1; pin < 255; ++pin)
        blocks->lock_block(ref, nullptr, NeededAgain);
    EXPECT_EQ(blocks->info_for_block(ref).lock_count, 255u);
    EXPECT_DEATH(blocks->lock_block(ref, nullptr, NeededAgain), "pinned more than 255 times");
}

} // namespace
} // namespace Corvane
