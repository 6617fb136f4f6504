// Inserts and finds per second in node maps, and the bytes each node costs,
// against std::unordered_map over the same packed keys: one thread with one
// map, and 1 to 8 threads sharing a sharded map (against std::unordered_map
// in as many locked shards).
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../tests/support/shaped_machine.h"
#include "../heap_in_use.h"
#include "lts/packed_node_store.h"
#include "storage/hash_table_node_map.h"
#include "storage/sharded_hash_table_node_map.h"

namespace {

using namespace Corvane;
using Corvane::benchmarks::heap_in_use;
using Corvane::Testing::ShapedMachine;

constexpr unsigned int node_count = 1u << 20;

// Distinct random nodes of one shape, packed into 8 or 32 bytes.
struct Keys {
    explicit Keys(unsigned int bytes) : machine({std::vector<unsigned int>(bytes / 4, 0xFFFFFFFFu)})
    {
        std::mt19937 random(3);
        nodes.reserve(node_count);
        for (unsigned int i = 0; i < node_count; ++i) {
            HighLevelNode node = machine.random_node(random);
            node.set_state(0, i);
            nodes.push_back(node);
        }
        PackedNodeStore::Block* block = nullptr;
        for (HighLevelNode const& node : nodes) {
            void* place = store.allocate(block, bytes);
            machine.node_packer().pack_node(node, place);
            packed.push_back(place);
        }
    }

    ShapedMachine machine;
    std::vector<HighLevelNode> nodes;
    // The same nodes packed, for the maps that take packed keys.
    PackedNodeStore store;
    std::vector<void const*> packed;
};

Keys& keys(unsigned int bytes)
{
    static Keys narrow(8);
    static Keys wide(32);
    return bytes == 8 ? narrow : wide;
}

using Hasher = HashTableNodeMap<unsigned int>::Hasher;
using Comparer = HashTableNodeMap<unsigned int>::Comparer;
using PlainMap = std::unordered_map<void const*, unsigned int, Hasher, Comparer>;

// The plain map used the way a node map is: pack into the store, keep the
// packed copy only when the node is new.
class PlainNodeMap {
public:
    struct Result {
        unsigned int* value;
    };

    explicit PlainNodeMap(Machine const& machine)
        : packer_(machine.node_packer()), bytes_(packer_.used_array_sizes().back()),
          map_(0, Hasher{bytes_}, Comparer{bytes_ / 8})
    {}

    Result lookup_or_insert(Node const& node, unsigned int value)
    {
        void* place = store_.room_for(block_, bytes_);
        packer_.pack_node(node, place);
        auto [entry, inserted] = map_.try_emplace(place, value);
        if (inserted)
            PackedNodeStore::take(*block_, bytes_);
        return {&entry->second};
    }

private:
    NodePacker const& packer_;
    unsigned int bytes_;
    PackedNodeStore store_;
    PackedNodeStore::Block* block_ = nullptr;
    PlainMap map_;
};

// Every node into a new map, per iteration.
template <typename Map>
void BM_Insert(benchmark::State& state)
{
    Keys& k = keys(static_cast<unsigned int>(state.range(0)));
    std::size_t before = 0;
    std::size_t after = 0;
    for (auto _ : state) {
        before = heap_in_use();
        Map map(k.machine);
        for (unsigned int i = 0; i < node_count; ++i)
            benchmark::DoNotOptimize(map.lookup_or_insert(k.nodes[i], i).value);
        after = heap_in_use();
    }
    state.SetItemsProcessed(state.iterations() * node_count);
    state.counters["bytes_per_node"] = static_cast<double>(after - before) / node_count;
}

// Every node again, in a map that holds them all.
template <typename Map>
void BM_Find(benchmark::State& state)
{
    Keys& k = keys(static_cast<unsigned int>(state.range(0)));
    Map map(k.machine);
    for (unsigned int i = 0; i < node_count; ++i)
        map.lookup_or_insert(k.nodes[i], i);
    for (auto _ : state)
        for (unsigned int i = 0; i < node_count; ++i)
            benchmark::DoNotOptimize(map.lookup_or_insert(k.nodes[i], 0).value);
    state.SetItemsProcessed(state.iterations() * node_count);
}

// std::unordered_map behind as many locks as the sharded node map has shards.
class ShardedPlainMap {
public:
    explicit ShardedPlainMap(Machine const& machine) : bytes_(machine.node_packer().used_array_sizes().back())
    {
        for (std::size_t i = ShardedHashTableNodeMap<unsigned int>::shard_count_for(hardware_thread_count()); i > 0;
             --i)
            shards_.push_back(std::make_unique<Shard>(bytes_));
    }

    bool insert(void const* packed, unsigned int value)
    {
        Shard& shard = shard_of(packed);
        std::lock_guard<std::mutex> lock(shard.mutex);
        return shard.map.emplace(packed, value).second;
    }

    bool lookup(void const* packed)
    {
        Shard& shard = shard_of(packed);
        std::lock_guard<std::mutex> lock(shard.mutex);
        return shard.map.find(packed) != shard.map.end();
    }

private:
    struct Shard {
        explicit Shard(unsigned int bytes) : map(0, Hasher{bytes}, Comparer{bytes / 8}) {}
        std::mutex mutex;
        PlainMap map;
    };

    Shard& shard_of(void const* packed) { return *shards_[(hash_bytes(packed, bytes_) >> 32) % shards_.size()]; }

    unsigned int bytes_;
    std::vector<std::unique_ptr<Shard>> shards_;
};

// Runs body(t, i) on the given number of threads, where thread t takes the
// keys i = t, t + threads, ...
template <typename Body>
void on_threads(unsigned int threads, Body body)
{
    std::vector<std::thread> workers;
    for (unsigned int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (unsigned int i = t; i < node_count; i += threads)
                body(i);
        });
    for (auto& worker : workers)
        worker.join();
}

// The threads insert their shares of the 8-byte packed keys into a new map.
// The packed keys are the caller's, so bytes per node count the tables alone.
template <typename Map>
void BM_SharedInsert(benchmark::State& state)
{
    Keys& k = keys(8);
    std::size_t before = 0;
    std::size_t after = 0;
    for (auto _ : state) {
        before = heap_in_use();
        Map map(k.machine);
        on_threads(static_cast<unsigned int>(state.range(0)),
                   [&](unsigned int i) { benchmark::DoNotOptimize(map.insert(k.packed[i], i)); });
        after = heap_in_use();
    }
    state.SetItemsProcessed(state.iterations() * node_count);
    state.counters["bytes_per_node"] = static_cast<double>(after - before) / node_count;
}

// The threads find their shares of the keys in a map that holds them all.
template <typename Map>
void BM_SharedFind(benchmark::State& state)
{
    Keys& k = keys(8);
    Map map(k.machine);
    for (unsigned int i = 0; i < node_count; ++i)
        map.insert(k.packed[i], i);
    for (auto _ : state)
        on_threads(static_cast<unsigned int>(state.range(0)),
                   [&](unsigned int i) { benchmark::DoNotOptimize(map.lookup(k.packed[i])); });
    state.SetItemsProcessed(state.iterations() * node_count);
}

BENCHMARK_TEMPLATE(BM_Insert, HashTableNodeMap<unsigned int>)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Insert, PlainNodeMap)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, HashTableNodeMap<unsigned int>)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, PlainNodeMap)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
// One to eight threads sharing one map.
void shared_thread_counts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_SharedInsert, ShardedHashTableNodeMap<unsigned int>)->Apply(shared_thread_counts);
BENCHMARK_TEMPLATE(BM_SharedInsert, ShardedPlainMap)->Apply(shared_thread_counts);
BENCHMARK_TEMPLATE(BM_SharedFind, ShardedHashTableNodeMap<unsigned int>)->Apply(shared_thread_counts);
BENCHMARK_TEMPLATE(BM_SharedFind, ShardedPlainMap)->Apply(shared_thread_counts);

} // namespace

BENCHMARK_MAIN();
