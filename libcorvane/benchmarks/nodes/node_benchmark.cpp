// The per-state costs of a high-level node: hashing, comparing, reusing one node
// by assignment, and packing it field by field or through its field template.
#include "lts/high_level_node.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using Corvane::HighLevelNode;
using Corvane::PackedIntArrayDescription;

// Times hashing, equality, assignment and packing of high-level nodes with 10, 50 or 200
// components. The input comes from random_node, which gives the same node for the same seed and
// size, with states from 0 to 999. Nodes and buffers are built before the timed loops, which
// leaves the single operation to be measured. The two packing benchmarks run through one helper,
// so they differ only in the call that packs.
HighLevelNode random_node(unsigned int components, unsigned int seed)
{
    std::mt19937 random(seed);
    HighLevelNode node(components);
    node.set_format(1, components);
    for (unsigned int i = 0; i < components; ++i)
        node.set_state(i, random() % 1000);
    return node;
}

void BM_Hash(benchmark::State& state)
{
    HighLevelNode const node = random_node(static_cast<unsigned int>(state.range(0)), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(node.hash_code());
}

void BM_Equal(benchmark::State& state)
{
    HighLevelNode const a = random_node(static_cast<unsigned int>(state.range(0)), 1);
    // Equal operands, so there is no difference at which the comparison could stop early.
    HighLevelNode const b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}

void BM_AssignReusingArray(benchmark::State& state)
{
    HighLevelNode const source = random_node(static_cast<unsigned int>(state.range(0)), 1);
    // Made once, with the source's capacity, so the loop assigns between nodes of equal capacity.
    HighLevelNode target(source.capacity());
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.states());
        benchmark::ClobberMemory();
    }
}

void pack(benchmark::State& state, bool through_template)
{
    auto components = static_cast<unsigned int>(state.range(0));
    HighLevelNode const node = random_node(components, 1);
    // The 999 must not be smaller than the largest state random_node draws with random() % 1000.
    PackedIntArrayDescription description(std::vector<unsigned int>(components, 999), {});
    // Built for both ways of packing and before the timing starts, so its cost shows in neither
    // result.
    auto field_template = description.template_for_fields(0, components);
    std::vector<unsigned long> words(description.word_count());
    for (auto _ : state) {
        if (through_template)
            node.pack_into_array(*field_template, words.data(), 0);
        else
            node.pack_into_array(description, words.data(), 0);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
}

void BM_PackFieldByField(benchmark::State& state)
{
    pack(state, false);
}
void BM_PackThroughTemplate(benchmark::State& state)
{
    pack(state, true);
}

BENCHMARK(BM_Hash)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_Equal)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_AssignReusingArray)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_PackFieldByField)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_PackThroughTemplate)->Arg(10)->Arg(50)->Arg(200);

} // namespace

BENCHMARK_MAIN();
