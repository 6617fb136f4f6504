// Block storage: compressor throughput and ratio on blocks shaped like packed
// states, and the cost of a block cache hit and miss.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "storage/caching_storage_manager.h"
#include "storage/compression.h"
#include "storage_fixture.h"

namespace Corvane {
namespace {

void compress(benchmark::State& state) {
    auto const type = static_cast<Compression::Type>(state.range(0));
    auto const size = static_cast<std::uint32_t>(state.range(1));
    std::unique_ptr<Compression> compression = Compression::make(type);
    std::vector<unsigned char> const block = StorageTesting::compressible_block(size);
    std::vector<unsigned char> out(compression->maximum_compressed_size(size));
    std::uint32_t compressed = 0;
    for (auto _ : state) {
        compressed = compression->compress_block(block.data(), out.data(), size,
                                                 static_cast<std::uint32_t>(out.size()), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["ratio"] = static_cast<double>(compressed) / size;
}

void uncompress(benchmark::State& state) {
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

void compressor_arguments(benchmark::internal::Benchmark* benchmark) {
    for (auto const type : {Compression::Type::LZ4, Compression::Type::LZ4HC, Compression::Type::Zip})
        for (std::int64_t const size : {8192, 131072})
            benchmark->Args({static_cast<std::int64_t>(type), size});
}

BENCHMARK(compress)->Apply(compressor_arguments);
BENCHMARK(uncompress)->Apply(compressor_arguments);

constexpr std::uint32_t cache_block_size = 131072;

// A cache of `entries` blocks holding `blocks` blocks of packed-state data, all unpinned.
std::unique_ptr<CachingStorageManager> filled_cache(std::uint16_t entries, std::uint32_t blocks) {
    std::unique_ptr<Compression> none;
    auto cache = std::make_unique<CachingStorageManager>(cache_block_size, entries, none,
                                                         Compression::Type::LZ4, nullptr);
    for (std::uint32_t i = 0; i < blocks; ++i) {
        std::uint32_t const ref = cache->malloc_block(nullptr);
        std::vector<unsigned char> const data = StorageTesting::compressible_block(cache_block_size, i);
        std::memcpy(cache->block_ref_to_ptr(ref), data.data(), cache_block_size);
        cache->unlock_block(ref, BackingStore::NeededAgain);
    }
    return cache;
}

// Every block is cached: a pin and a release.
void cache_hit(benchmark::State& state) {
    auto cache = filled_cache(16, 16);
    std::uint32_t ref = 1;
    for (auto _ : state) {
        cache->lock_block(ref, nullptr, BackingStore::NeededAgain);
        benchmark::DoNotOptimize(cache->block_ref_to_ptr(ref));
        cache->unlock_block(ref, BackingStore::NeededAgain);
        ref = ref % 16 + 1;
    }
}

// Blocks are read in a cycle four times the cache: every pin evicts a clean
// block and decompresses the one asked for.
void cache_miss(benchmark::State& state) {
    auto cache = filled_cache(16, 64);
    std::uint32_t ref = 1;
    for (auto _ : state) {
        cache->lock_block(ref, nullptr, BackingStore::NeededAgain);
        benchmark::DoNotOptimize(cache->block_ref_to_ptr(ref));
        cache->unlock_block(ref, BackingStore::NeededAgain);
        ref = ref % 64 + 1;
    }
    state.counters["hit rate"] = cache->statistics().cache_hit_rate();
}

// As cache_miss, but every block is changed while pinned, so each eviction
// also compresses and writes its victim.
void cache_miss_dirty(benchmark::State& state) {
    auto cache = filled_cache(16, 64);
    std::uint32_t ref = 1;
    for (auto _ : state) {
        cache->lock_block(ref, nullptr, BackingStore::NeededAgain);
        static_cast<unsigned char*>(cache->block_ref_to_ptr(ref))[0] += 1;
        cache->mark_block_as_dirty(ref);
        cache->unlock_block(ref, BackingStore::NeededAgain);
        ref = ref % 64 + 1;
    }
}

BENCHMARK(cache_hit);
BENCHMARK(cache_miss);
BENCHMARK(cache_miss_dirty);

} // namespace
} // namespace Corvane

BENCHMARK_MAIN();
