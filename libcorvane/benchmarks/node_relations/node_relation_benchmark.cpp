// Node relations as the operators that enumerate and compress machines use
// them: packed insertions and representatives per second for nodes of 8, 64
// and 512 bytes, and the composition of two enumerated relations.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../tests/support/shaped_machine.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/int_node.h"
#include "lts/packed_inter_machine_node_relation.h"

namespace {

using namespace Corvane;
using Corvane::Testing::ShapedMachine;

// Measures filling a packed node relation, asking it for representatives, and composing two
// enumerated relations. The packed benchmarks use a Fixture with a machine of one node size and
// 1024 random nodes from it, and relate the derived states 0 to 65535 to these nodes in turn. The
// composition needs no machine and draws its pairs from a generator with a fixed seed.
constexpr unsigned int node_count = 1 << 16;

struct Fixture {
    explicit Fixture(unsigned int bytes)
        : machine(new ShapedMachine({std::vector<unsigned int>(bytes / 4, 0xFFFFFFFFu)}))
    {
        std::mt19937 random(1);
        for (unsigned int i = 0; i < 1024; ++i)
            nodes.push_back(machine->random_node(random));
    }

    boost::intrusive_ptr<ShapedMachine> machine;
    std::vector<HighLevelNode> nodes;
};

void BM_PackedInsert(benchmark::State& state)
{
    Fixture fixture(static_cast<unsigned int>(state.range(0)));
    for (auto _ : state) {
        // A new relation per iteration, so that each pass starts from an empty one; making and
        // destroying it is timed too.
        PackedInterMachineNodeRelation relation(fixture.machine);
        // Goes round the 1024 nodes 65536 / 1024 = 64 times: node 5 is inserted for the derived
        // states 5, 1029, 2053 and so on.
        for (unsigned int i = 0; i < node_count; ++i)
            relation.insert(i, fixture.nodes[i % fixture.nodes.size()]);
        benchmark::DoNotOptimize(relation.packed_representative_of(node_count - 1));
    }
    state.SetItemsProcessed(state.iterations() * node_count);
}

void BM_PackedRepresentative(benchmark::State& state)
{
    Fixture fixture(static_cast<unsigned int>(state.range(0)));
    PackedInterMachineNodeRelation relation(fixture.machine);
    for (unsigned int i = 0; i < node_count; ++i)
        relation.insert(i, fixture.nodes[i % fixture.nodes.size()]);
    auto target = fixture.machine->node_for_unpacking();
    IntNode derived;
    unsigned int i = 0;
    for (auto _ : state) {
        derived.set_state(i++ % node_count);
        relation.representative_of(derived, *target);
        benchmark::DoNotOptimize(target.get());
    }
    state.SetItemsProcessed(state.iterations());
}

// A chain of two compressions: every derived state stands for two middle
// states, each of which stands for two original ones.
void BM_EnumeratedCompose(benchmark::State& state)
{
    std::mt19937 random(2);
    InterMachineEnumeratedNodeRelation first;
    InterMachineEnumeratedNodeRelation second;
    for (unsigned int i = 0; i < node_count; ++i)
        for (int k = 0; k < 2; ++k) {
            // Middle states are drawn from 0 to 131071, and the keys 2 * i + k below cover exactly
            // that range (i = 3 gives 6 and 7), so each has a partner in the second relation. Two
            // draws may coincide, which leaves fewer distinct pairs.
            first.insert(i, random() % (2 * node_count));
            second.insert(2 * i + k, random() % (4 * node_count));
            second.insert(2 * i + k, random() % (4 * node_count));
        }
    for (auto _ : state)
        benchmark::DoNotOptimize(static_cast<InterMachineNodeRelation const&>(first).compose(second));
    // Counts derived states, not composed pairs.
    state.SetItemsProcessed(state.iterations() * node_count);
}

} // namespace

BENCHMARK(BM_PackedInsert)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedRepresentative)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_EnumeratedCompose)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
