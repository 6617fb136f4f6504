// Compressed processes explored before their machines exist, as the compiler
// does when it compiles them low-level: one visit of the transitions of a
// prioritised (set and pair form) and of a chased process over a machine
// process, whose states each offer four events and some taus. Items are
// visits; the argument is the number of events the prioritise compression
// ranks.

#include <random>

#include <benchmark/benchmark.h>

#include "compressions/prioritise.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "processes/compressed_process.h"
#include "processes/machine_process.h"

namespace Corvane::ProcessCompiler {
namespace {

struct NoNames : NamedProcessSource {
    ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
};

constexpr unsigned int states = 1000;

// Every state offers the events 2 to 5 and, every third state, a tau.
MachinePtr busy_machine()
{
    static MachinePtr const machine = [] {
        boost::intrusive_ptr<MutableEnumeratedMachine> result(new MutableEnumeratedMachine());
        std::mt19937 random(7);
        for (unsigned int s = 0; s < states; ++s)
            result->create_node();
        for (unsigned int s = 0; s < states; ++s) {
            for (unsigned int event = 2; event <= 5; ++event)
                result->add_transition(s, event, random() % states);
            if (s % 3 == 0)
                result->add_transition(s, 1, (s + 1) % states);
        }
        result->set_enumerated_root(0);
        result->finalise();
        return MachinePtr(result);
    }();
    return machine;
}

void visit_all(benchmark::State& state, CompressionPtr const& compression)
{
    std::vector<ProcessPtr> processes;
    for (unsigned int s = 0; s < states; ++s)
        processes.push_back(
            new CompressedProcess(compression, new MachineProcess(busy_machine(), true, T, IntNode(s))));
    NoNames source;
    std::size_t next = 0;
    for (auto _ : state) {
        unsigned int offered = 0;
        processes[next]->visit_transitions(source, [&](unsigned int, ProcessPtr const&) { return ++offered != 0; });
        benchmark::DoNotOptimize(offered);
        next = (next + 1) % states;
    }
    state.SetItemsProcessed(state.iterations());
}

void prioritise_sets(benchmark::State& state)
{
    std::vector<BitSet> sets(1);
    for (unsigned int event = 2; event < 2 + state.range(0); ++event)
        sets.push_back(BitSet{event});
    visit_all(state, new Prioritise(sets));
}
BENCHMARK(prioritise_sets)->Arg(1)->Arg(4);

void prioritise_pairs(benchmark::State& state)
{
    std::vector<Prioritise::EventPair> pairs;
    for (unsigned int event = 2; event + 1 < 2 + state.range(0); ++event)
        pairs.emplace_back(event, event + 1);
    visit_all(state, new Prioritise(pairs));
}
BENCHMARK(prioritise_pairs)->Arg(2)->Arg(4);

void chase(benchmark::State& state)
{
    visit_all(state, Chase());
}
BENCHMARK(chase);

} // namespace
} // namespace Corvane::ProcessCompiler

BENCHMARK_MAIN();
