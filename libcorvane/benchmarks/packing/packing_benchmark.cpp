// Packing one node: the generated multi-field setter against writing the same
// fields one at a time, for nodes of 10, 50 and 200 fields; and the cost of
// generating one template.
#include "lts/packed_int_array_description.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using Corvane::PackedIntArrayDescription;

// Component state counts as a high-level machine has them: mostly small, a few large.
std::vector<unsigned int> component_maxima(unsigned int fields)
{
    std::mt19937 random(fields);
    std::vector<unsigned int> maxima;
    for (unsigned int i = 0; i < fields; ++i)
        maxima.push_back(random() % 8 == 0 ? random() % 100000 + 1 : random() % 200 + 1);
    return maxima;
}

// A ring of nodes to pack, so that the values are not the same every call.
struct Nodes {
    static constexpr unsigned int count = 256;
    std::vector<unsigned int> values;

    Nodes(std::vector<unsigned int> const& maxima)
    {
        std::mt19937 random(7);
        for (unsigned int n = 0; n < count; ++n)
            for (unsigned int maximum : maxima)
                values.push_back(random() % (maximum + 1));
    }
};

template <bool generated>
void pack_node(benchmark::State& state)
{
    auto const fields = static_cast<unsigned int>(state.range(0));
    std::vector<unsigned int> maxima = component_maxima(fields);
    PackedIntArrayDescription description(maxima, {});
    auto field_template = description.template_for_fields(0, fields);
    Nodes nodes(maxima);
    std::vector<std::uint64_t> words(description.word_count());
    unsigned int node = 0;
    for (auto _ : state) {
        unsigned int const* values = nodes.values.data() + node * fields;
        if constexpr (generated)
            field_template->set_fields(words.data(), values);
        else
            field_template->set_fields_field_by_field(words.data(), values);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
        node = (node + 1) % Nodes::count;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["words"] = description.word_count();
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PackNodeGenerated(benchmark::State& state)
{
    pack_node<true>(state);
}
void BM_PackNodeFieldByField(benchmark::State& state)
{
    pack_node<false>(state);
}

void BM_GenerateTemplate(benchmark::State& state)
{
    auto const fields = static_cast<unsigned int>(state.range(0));
    PackedIntArrayDescription description(component_maxima(fields), {});
    for (auto _ : state) {
        auto field_template = description.template_for_fields(0, fields);
        benchmark::DoNotOptimize(field_template.get());
    }
}

BENCHMARK(BM_PackNodeGenerated)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_PackNodeFieldByField)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_GenerateTemplate)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
