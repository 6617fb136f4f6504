// Packs, compares and hashes per second for packed nodes of 8, 16 and 64 bytes.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../tests/support/shaped_machine.h"
#include "lts/high_level_node.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node_packer.h"

namespace {

using namespace Corvane;
using Corvane::Testing::ShapedMachine;

// Times three operations on packed nodes: packing one, comparing two and hashing one. Each
// benchmark first builds a Fixture for its byte size, outside the timed loop, with 1024 random
// nodes packed twice into two separate arrays. The loops then go round these nodes by index, one
// node or pair per iteration, so the item rate is operations per second.
constexpr unsigned int node_count = 1024;

struct Fixture {
    // Takes a size in bytes that is a multiple of 8: with 16, a node has 16 / 4 = 4 components of
    // 32 bits, which fill 16 / 8 = 2 words.
    explicit Fixture(unsigned int bytes)
        : machine({std::vector<unsigned int>(bytes / 4, 0xFFFFFFFFu)}), words(bytes / 8)
    {
        std::mt19937 random(1);
        for (unsigned int i = 0; i < node_count; ++i) {
            HighLevelNode node(bytes / 4);
            node.set_format(0, bytes / 4);
            for (unsigned int c = 0; c < bytes / 4; ++c)
                node.set_state(c, static_cast<unsigned int>(random()));
            nodes.push_back(node);
        }
        packed.resize(node_count * words);
        copies.resize(node_count * words);
        // Node i starts at word i * words in both arrays: at two words a node, node 3 takes words
        // 6 and 7.
        for (unsigned int i = 0; i < node_count; ++i) {
            machine.node_packer().pack_node(nodes[i], &packed[i * words]);
            machine.node_packer().pack_node(nodes[i], &copies[i * words]);
        }
    }

    ShapedMachine machine;
    unsigned int words;
    std::vector<HighLevelNode> nodes;
    std::vector<std::uint64_t> packed;
    std::vector<std::uint64_t> copies;
};

void BM_Pack(benchmark::State& state)
{
    Fixture fixture(static_cast<unsigned int>(state.range(0)));
    NodePacker const& packer = fixture.machine.node_packer();
    std::vector<std::uint64_t> target(fixture.words);
    unsigned int i = 0;
    for (auto _ : state) {
        // The counter may wrap: 1024 divides 2^32, so the index still goes from 1023 to 0.
        packer.pack_node(fixture.nodes[i++ % node_count], target.data());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Compare(benchmark::State& state)
{
    Fixture fixture(static_cast<unsigned int>(state.range(0)));
    NodePacker::PackedNodeComparator equal(fixture.machine.node_packer());
    unsigned int i = 0;
    for (auto _ : state) {
        unsigned int n = i++ % node_count;
        // Equal nodes at different addresses, so neither a differing word nor a shared pointer can
        // end the comparison early.
        benchmark::DoNotOptimize(equal(&fixture.packed[n * fixture.words], &fixture.copies[n * fixture.words]));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Hash(benchmark::State& state)
{
    Fixture fixture(static_cast<unsigned int>(state.range(0)));
    NodePacker::PackedNodeHasher hash(fixture.machine.node_packer());
    unsigned int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hash(&fixture.packed[(i++ % node_count) * fixture.words]));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Pack)->Arg(8)->Arg(16)->Arg(64);
BENCHMARK(BM_Compare)->Arg(8)->Arg(16)->Arg(64);
BENCHMARK(BM_Hash)->Arg(8)->Arg(16)->Arg(64);

} // namespace

BENCHMARK_MAIN();
