// Insertion and look-up rates of the B-tree and LSM-tree key stores, with a
// cache that holds the whole store ("in memory") and with a small cache that
// evicts and compresses blocks all the time. Keys are 16 bytes shaped like
// packed states (a few shared prefixes, random tails) with 8-byte values.
// Counters: keys/s (items per second), node bytes per key in the blocks, and
// stored bytes per key once compressed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "storage/btree.h"
#include "storage/btree_iterators.h"
#include "storage/caching_storage_manager.h"
#include "storage/compression.h"
#include "storage/key_words.h"
#include "storage/lsm_tree.h"
#include "storage/lsm_tree_iterators.h"

namespace {

using namespace Corvane;

constexpr std::uint32_t key_size = 16;
constexpr std::uint32_t value_size = 8;
constexpr std::uint32_t record_size = key_size + value_size;
constexpr std::uint32_t key_count = 1 << 20;
constexpr std::uint32_t batch_size = 20000;

// Records with keys like packed states: one of eight prefixes, then random bits.
std::vector<unsigned char> make_records(std::uint32_t count, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<unsigned char> records(std::size_t{count} * record_size);
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char* record = records.data() + std::size_t{i} * record_size;
        std::uint64_t prefix = 0x0102030400000000ull | (random() % 8);
        std::uint64_t tail = random() & 0x0000ffffffffffffull;
        std::memcpy(record, &prefix, 8);
        std::memcpy(record + 8, &tail, 8);
        std::memcpy(record + 16, &i, 4);
        std::memset(record + 20, 0, 4);
    }
    return records;
}

// Sorted, duplicate-free batches of record addresses, as the merging buffers make them.
std::vector<std::vector<void const*>> sorted_batches(std::vector<unsigned char> const& records)
{
    std::vector<std::vector<void const*>> batches;
    for (std::size_t first = 0; first < records.size(); first += std::size_t{batch_size} * record_size) {
        std::vector<void const*> batch;
        std::size_t end = std::min(records.size(), first + std::size_t{batch_size} * record_size);
        for (std::size_t at = first; at < end; at += record_size)
            batch.push_back(records.data() + at);
        sort_and_drop_repeated_keys(batch, key_size / 8);
        batches.push_back(std::move(batch));
    }
    return batches;
}

std::unique_ptr<CachingStorageManager> cache_for(std::unique_ptr<Compression> structural, std::uint32_t block_size,
                                                 std::uint16_t entries)
{
    return std::make_unique<CachingStorageManager>(block_size, entries, structural, Compression::Type::LZ4, nullptr);
}

void report_sizes(benchmark::State& state, CachingStorageManager const& cache, std::uint64_t keys)
{
    CachingStorageManager::Statistics statistics = cache.statistics();
    double node_bytes = double(statistics.allocated_blocks()) * cache.block_size();
    state.counters["node_bytes_per_key"] = node_bytes / double(keys);
    double ratio = statistics.compression_ratio();
    if (ratio == ratio)
        state.counters["stored_bytes_per_key"] = ratio * node_bytes / double(keys);
}

// range(0): cache entries of 8192-byte blocks: 8192 hold the whole store, 2048
// is the default 16 MiB cache, 64 a small one.
void BM_BTreeBulkInsert(benchmark::State& state)
{
    auto const records = make_records(key_count, 1);
    auto const batches = sorted_batches(records);
    std::uint64_t keys = 0;
    for (auto _ : state) {
        auto cache = cache_for(BTree::allocate_compressor(), 8192, std::uint16_t(state.range(0)));
        {
            BTree tree(cache.get(), key_size, value_size);
            for (auto const& batch : batches)
                tree.insert_multiple_key_values(const_cast<void const**>(batch.data()), std::uint32_t(batch.size()),
                                                nullptr);
        }
        keys = 0;
        for (auto const& batch : batches)
            keys += batch.size();
        state.PauseTiming();
        report_sizes(state, *cache, keys);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(keys));
}
BENCHMARK(BM_BTreeBulkInsert)->Arg(8192)->Arg(2048)->Arg(64)->Unit(benchmark::kMillisecond);

// range(1): keys inserted (one descent each, so a small cache misses on most).
void BM_BTreeSingleInsert(benchmark::State& state)
{
    auto const count = std::uint32_t(state.range(1));
    auto const records = make_records(count, 2);
    for (auto _ : state) {
        auto cache = cache_for(BTree::allocate_compressor(), 8192, std::uint16_t(state.range(0)));
        BTree tree(cache.get(), key_size, value_size);
        for (std::size_t at = 0; at < records.size(); at += record_size)
            tree.insert(records.data() + at);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * count);
}
BENCHMARK(BM_BTreeSingleInsert)->Args({8192, key_count})->Args({64, key_count / 4})->Unit(benchmark::kMillisecond);

void BM_BTreeLookup(benchmark::State& state)
{
    auto const count = std::uint32_t(state.range(1));
    auto const records = make_records(key_count, 3);
    auto const probes = make_records(count, 4); // half hits, half misses
    auto cache = cache_for(BTree::allocate_compressor(), 8192, std::uint16_t(state.range(0)));
    BTree tree(cache.get(), key_size, value_size);
    for (auto const& batch : sorted_batches(records))
        tree.insert_multiple_key_values(const_cast<void const**>(batch.data()), std::uint32_t(batch.size()), nullptr);
    unsigned char value[value_size];
    std::size_t found = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < count; ++i) {
            auto const& source = i % 2 == 0 ? records : probes;
            found += tree.lookup(source.data() + std::size_t{i} * record_size, value);
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * count);
}
BENCHMARK(BM_BTreeLookup)->Args({8192, key_count})->Args({64, key_count / 4})->Unit(benchmark::kMillisecond);

// range(0): cache entries of 2 MiB blocks (20, as the multi-size store makes; 8 is small).
// Inserts every record through an accessor, then reads the tree once in order.
void BM_LSMTreeInsert(benchmark::State& state)
{
    auto const records = make_records(key_count, 1);
    for (auto _ : state) {
        auto cache =
            cache_for(LSMTree::allocate_compressor(), LSMTree::table_block_size, std::uint16_t(state.range(0)));
        std::uint64_t keys = 0;
        {
            LSMTree tree(cache.get(), key_size, value_size);
            LSMTree::Accessor accessor(record_size, 0);
            accessor.set_backing_store(&tree);
            for (std::size_t at = 0; at < records.size(); at += record_size)
                accessor.insert(records.data() + at);
            accessor.flush();
            for (lsm_tree::OrderedIterator it(tree); it.has_current(); it.advance_array())
                keys += it.current_array_size();
            state.PauseTiming();
            std::uint64_t tables = 0;
            for (LSMTree::Level const& level : tree.levels())
                tables += level.tables.size();
            double table_bytes = double(tables) * LSMTree::table_block_size;
            state.counters["node_bytes_per_key"] = table_bytes / double(keys);
            double ratio = cache->statistics().compression_ratio();
            if (ratio == ratio)
                state.counters["stored_bytes_per_key"] = ratio * table_bytes / double(keys);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * key_count);
}
BENCHMARK(BM_LSMTreeInsert)->Arg(20)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
