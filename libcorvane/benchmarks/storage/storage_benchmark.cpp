// Block storage: compressor throughput and ratio on blocks shaped like packed
// states, the cost of a block cache hit and miss, and a cache over a disk store
// whose memory holds a tenth of the data against the same cache all in memory.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "storage/caching_storage_manager.h"
#include "storage/caching_disk_backing_store.h"
#include "storage/compression.h"
#include "storage/memory_map_backing_store.h"
#include "disk_folder.h"
#include "storage_fixture.h"

namespace Corvane {
namespace {

void compress(benchmark::State& state)
{
    auto const type = static_cast<Compression::Type>(state.range(0));
    auto const size = static_cast<std::uint32_t>(state.range(1));
    std::unique_ptr<Compression> compression = Compression::make(type);
    std::vector<unsigned char> const block = StorageTesting::compressible_block(size);
    std::vector<unsigned char> out(compression->maximum_compressed_size(size));
    std::uint32_t compressed = 0;
    for (auto _ : state) {
        compressed = compression->compress_block(block.data(), out.data(), size, static_cast<std::uint32_t>(out.size()),
                                                 nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["ratio"] = static_cast<double>(compressed) / size;
}

void uncompress(benchmark::State& state)
{
    auto const type = static_cast<Compression::Type>(state.range(0));
    auto const size = static_cast<std::uint32_t>(state.range(1));
    std::unique_ptr<Compression> compression = Compression::make(type);
    std::vector<unsigned char> const block = StorageTesting::compressible_block(size);
    std::uint32_t const bound = compression->maximum_compressed_size(size);
    std::vector<unsigned char> compressed(bound);
    compression->compress_block(block.data(), compressed.data(), size, bound, nullptr);
    std::vector<unsigned char> out(size);
    for (auto _ : state) {
        compression->uncompress_block(compressed.data(), out.data(), size, bound, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void compressor_arguments(benchmark::internal::Benchmark* benchmark)
{
    for (auto const type : {Compression::Type::LZ4, Compression::Type::LZ4HC, Compression::Type::Zip})
        for (std::int64_t const size : {8192, 131072})
            benchmark->Args({static_cast<std::int64_t>(type), size});
}

BENCHMARK(compress)->Apply(compressor_arguments);
BENCHMARK(uncompress)->Apply(compressor_arguments);

constexpr std::uint32_t cache_block_size = 131072;

// A cache of `entries` blocks holding `blocks` blocks of packed-state data, all unpinned.
std::unique_ptr<CachingStorageManager> filled_cache(std::uint16_t entries, std::uint32_t blocks)
{
    std::unique_ptr<Compression> none;
    auto cache =
        std::make_unique<CachingStorageManager>(cache_block_size, entries, none, Compression::Type::LZ4, nullptr);
    for (std::uint32_t i = 0; i < blocks; ++i) {
        std::uint32_t const ref = cache->malloc_block(nullptr);
        std::vector<unsigned char> const data = StorageTesting::compressible_block(cache_block_size, i);
        std::memcpy(cache->block_ref_to_ptr(ref), data.data(), cache_block_size);
        cache->unlock_block(ref, BackingStore::NeededAgain);
    }
    return cache;
}

// Every block is cached: a pin and a release.
void cache_hit(benchmark::State& state)
{
    auto cache = filled_cache(16, 16);
    std::uint32_t ref = 1;
    for (auto _ : state) {
        cache->lock_block(ref, nullptr, BackingStore::NeededAgain);
        benchmark::DoNotOptimize(cache->block_ref_to_ptr(ref));
        cache->unlock_block(ref, BackingStore::NeededAgain);
        ref = ref % 16 + 1;
    }
}

// Blocks are read in a cycle four times the cache: every pin evicts a block and
// decompresses the one asked for. With argument 1 every block is changed while
// pinned, so each eviction also compresses and writes its victim.
void cache_miss(benchmark::State& state)
{
    bool const dirty = state.range(0) != 0;
    auto cache = filled_cache(16, 64);
    std::uint32_t ref = 1;
    for (auto _ : state) {
        cache->lock_block(ref, nullptr, BackingStore::NeededAgain);
        auto* bytes = static_cast<unsigned char*>(cache->block_ref_to_ptr(ref));
        benchmark::DoNotOptimize(bytes);
        if (dirty) {
            bytes[0] += 1;
            cache->mark_block_as_dirty(ref);
        }
        cache->unlock_block(ref, BackingStore::NeededAgain);
        ref = ref % 64 + 1;
    }
    state.counters["hit rate"] = cache->statistics().cache_hit_rate();
}

BENCHMARK(cache_hit);
BENCHMARK(cache_miss)->Arg(0)->Arg(1);

constexpr std::uint32_t data_blocks = 400;

// The final store under a 16-entry cache: all in memory (0), or on disk with
// memory for a tenth of the compressed data (1).
struct FinalStore {
    explicit FinalStore(bool on_disk)
    {
        std::uint32_t const page = cache_block_size / 16;
        if (!on_disk) {
            store = std::make_unique<MemoryMapBackingStore>(page, MemoryMapBackingStore::standard_chunk_size);
            return;
        }
        // Packed-state blocks compress to about 0.36 of their size.
        std::uint64_t const compressed_data = std::uint64_t{data_blocks} * cache_block_size * 36 / 100;
        store = std::make_unique<CachingDiskBackingStore>(page, compressed_data / 10, folders);
    }

    StorageTesting::DiskFolder folder;
    DiskBackingStore::FolderSet folders{folder.path()};
    std::unique_ptr<DirectBackingStore> store;
};

std::unique_ptr<CachingStorageManager> cache_over(DirectBackingStore& store)
{
    std::unique_ptr<Compression> none;
    return std::make_unique<CachingStorageManager>(cache_block_size, 16, none, Compression::Type::LZ4, &store);
}

// The blocks' contents, made once so that making them is not timed.
std::vector<std::vector<unsigned char>> const& block_contents()
{
    static std::vector<std::vector<unsigned char>> const contents = [] {
        std::vector<std::vector<unsigned char>> blocks;
        for (std::uint32_t i = 0; i < data_blocks; ++i)
            blocks.push_back(StorageTesting::compressible_block(cache_block_size, i));
        return blocks;
    }();
    return contents;
}

void write_blocks(CachingStorageManager& cache)
{
    for (std::uint32_t i = 0; i < data_blocks; ++i) {
        std::uint32_t const ref = cache.malloc_block(nullptr);
        std::memcpy(cache.block_ref_to_ptr(ref), block_contents()[i].data(), cache_block_size);
        cache.unlock_block(ref, BackingStore::NeededAgain);
    }
}

// Writing 400 blocks of 128 KiB through the cache into the final store.
void final_store_write(benchmark::State& state)
{
    block_contents();
    for (auto _ : state) {
        state.PauseTiming();
        auto final_store = std::make_unique<FinalStore>(state.range(0) != 0);
        auto cache = cache_over(*final_store->store);
        state.ResumeTiming();
        write_blocks(*cache);
        state.PauseTiming();
        cache.reset();
        final_store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * data_blocks * cache_block_size);
}

// Pinning blocks in random order: nearly every pin misses the cache, and on
// disk most misses also miss the disk store's memory.
void final_store_random_read(benchmark::State& state)
{
    FinalStore final_store(state.range(0) != 0);
    auto cache = cache_over(*final_store.store);
    write_blocks(*cache);
    std::mt19937 random(3);
    for (auto _ : state) {
        std::uint32_t const ref = 1 + random() % data_blocks;
        cache->lock_block(ref, nullptr, BackingStore::NeededAgain);
        benchmark::DoNotOptimize(cache->block_ref_to_ptr(ref));
        cache->unlock_block(ref, BackingStore::NeededAgain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * cache_block_size);
    state.counters["hit rate"] = cache->statistics().cache_hit_rate();
}

BENCHMARK(final_store_write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(final_store_random_read)->Arg(0)->Arg(1);

} // namespace
} // namespace Corvane

BENCHMARK_MAIN();
