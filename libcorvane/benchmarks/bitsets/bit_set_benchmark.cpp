// Whole-set operations on sets of 2 to 64 words, about a quarter of the bits set.
#include "lts/bit_set.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using Corvane::BitSet;

// The same seed gives the same set, so runs are comparable. The constructor is passed the largest
// value inserted: 2 words give 127, for the values 0 to 127.
BitSet random_set(unsigned int words, unsigned int seed)
{
    std::mt19937 random(seed);
    BitSet set(words * 64 - 1);
    for (unsigned int v = 0; v < words * 64; ++v)
        if (random() % 4 == 0)
            set.insert(v);
    return set;
}

// From the second iteration on, target already holds all of other, so the union leaves its members
// unchanged.
void BM_Union(benchmark::State& state)
{
    auto words = static_cast<unsigned int>(state.range(0));
    BitSet const other = random_set(words, 2);
    BitSet target = random_set(words, 1);
    for (auto _ : state) {
        target.setunion(other);
        benchmark::DoNotOptimize(target.words());
        benchmark::ClobberMemory();
    }
}

void BM_Intersection(benchmark::State& state)
{
    auto words = static_cast<unsigned int>(state.range(0));
    BitSet const source = random_set(words, 1);
    BitSet const other = random_set(words, 2);
    BitSet target = source;
    for (auto _ : state) {
        // Without this reset, later iterations would intersect an already reduced set; the copy is
        // part of the measured time.
        target = source; // reuses the array: no allocation
        target.intersection(other);
        benchmark::DoNotOptimize(target.words());
        benchmark::ClobberMemory();
    }
}

void BM_Subseteq(benchmark::State& state)
{
    auto words = static_cast<unsigned int>(state.range(0));
    BitSet inner = random_set(words, 1);
    BitSet outer = inner;
    // Keeps inner a subset of outer, so no missing member can end the comparison early.
    outer.insert(words * 64 - 1);
    // Counts both sets before the timed loop, so that their cached sizes exist when it starts.
    inner.size();
    outer.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(inner.subseteq(outer));
}

void BM_SizeUncached(benchmark::State& state)
{
    auto words = static_cast<unsigned int>(state.range(0));
    BitSet set = random_set(words, 1);
    for (auto _ : state) {
        set.remove(0); // forgets the cached count
        benchmark::DoNotOptimize(set.size());
    }
}

void BM_Iterate(benchmark::State& state)
{
    auto words = static_cast<unsigned int>(state.range(0));
    BitSet const set = random_set(words, 1);
    for (auto _ : state) {
        unsigned long sum = 0;
        for (unsigned int v : set)
            sum += v;
        // Using the sum keeps the compiler from dropping the iteration.
        benchmark::DoNotOptimize(sum);
    }
}

// The multiplier must precede Range, which reads it when called: sizes 2, 4, 8, 16, 32 and 64.
BENCHMARK(BM_Union)->RangeMultiplier(2)->Range(2, 64);
BENCHMARK(BM_Intersection)->RangeMultiplier(2)->Range(2, 64);
BENCHMARK(BM_Subseteq)->RangeMultiplier(2)->Range(2, 64);
BENCHMARK(BM_SizeUncached)->RangeMultiplier(2)->Range(2, 64);
BENCHMARK(BM_Iterate)->RangeMultiplier(2)->Range(2, 64);

} // namespace

BENCHMARK_MAIN();
