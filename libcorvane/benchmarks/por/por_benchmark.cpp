// Partial order reduction: the cost of reducing one state, the states and
// time a full search needs with and without reduction, in each of the four
// modes and with the plain and the failures-divergences machine, the
// analysis time of compile, and a reduced search on 1 to 8 workers.
//
// Families: k independent counters of n states (full product n^k), dining
// philosophers of p (2p components, with the classic deadlock), and a token
// ring of k stations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/por/por_fixtures.h"
#include "por/failures_divergences_partial_order_reduction_machine.h"
#include "refinement/bfs_progress.h"
#include "refinement/machine_parallel_btree_explorer.h"
#include "runtime/options.h"
#include "storage/merging_btree_buffer.h"

namespace {

using namespace Corvane;
using namespace Corvane::Testing;

// Puts every successor the machine's accessor offers.
class SuccessorHandler : public MachineExplorer::NodeHandler {
public:
    explicit SuccessorHandler(Machine const& machine) : accessor_(machine.new_accessor(Machine::transitions_property))
    {}
    void handle_node(MachineExplorer::NodeSink& sink, Node const& node) override
    {
        accessor_->setup_for_node(node);
        for (; accessor_->has_current_after(); accessor_->advance_after())
            sink.put(accessor_->current_after());
    }

private:
    std::unique_ptr<MachineAccessor> accessor_;
};

class SuccessorHandlerFactory : public MachineExplorer::NodeHandlerFactory {
public:
    explicit SuccessorHandlerFactory(Machine const& machine) : machine_(machine) {}
    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer&) override
    {
        return std::make_unique<SuccessorHandler>(machine_);
    }

private:
    Machine const& machine_;
};

// The reduction machine of the mode, plain or failures-divergences, compiled.
PartialOrderReductionMachinePtr reduction_in(HighLevelMachinePtr const& machine, int mode, bool failures_divergences)
{
    auto const m = static_cast<Mode>(mode);
    PartialOrderReductionMachinePtr reduced =
        failures_divergences ?
            new POR::FailuresDivergencesPartialOrderReductionMachine(machine, *machine->root_node(), m) :
            new PartialOrderReductionMachine(machine, *machine->root_node(), m);
    reduced->compile(nullptr, nullptr);
    return reduced;
}

HighLevelMachinePtr family(int kind, unsigned int size)
{
    switch (kind) {
    case 0: return counters(size, 5);
    case 1: return philosophers(size, true);
    default: return token_ring(size);
    }
}

// Explores the machine with the parallel explorer; returns the visited state count.
std::uint64_t explore(boost::intrusive_ptr<Machine> const& machine, unsigned int workers)
{
    Options::set_value("refinement.bfs.workers", std::to_string(workers));
    SuccessorHandlerFactory factory(*machine);
    MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer> explorer(factory, machine, false, "", 0);
    explorer.initialise(*machine->root_node());
    explorer.run(nullptr, nullptr);
    std::unique_ptr<Progress> const record = explorer.progress();
    Options::reset_value("refinement.bfs.workers");
    return static_cast<BFSProgress const&>(*record).visited_states();
}

// Reduction of one state, averaged over the reachable states of the reduced
// machine (their successors walked too, as an explorer does).
void BM_ReducedStateCost(benchmark::State& state)
{
    auto const kind = static_cast<int>(state.range(0));
    auto const components = static_cast<unsigned int>(state.range(1));
    HighLevelMachinePtr machine = family(kind, kind == 1 ? components / 2 : components);
    PartialOrderReductionMachinePtr reduced =
        reduction_in(machine, static_cast<int>(state.range(2)), state.range(3) != 0);
    Search found = search(*reduced);
    auto accessor = reduced->new_accessor(Machine::transitions_property);
    std::uint64_t afters = 0;
    for (auto _ : state)
        for (auto const& entry : found.entries) {
            accessor->setup_for_node(*entry.node);
            for (; accessor->has_current_after(); accessor->advance_after())
                ++afters;
        }
    benchmark::DoNotOptimize(afters);
    state.counters["reduced_states"] = static_cast<double>(found.entries.size());
    state.counters["time_per_state"] =
        benchmark::Counter(static_cast<double>(found.entries.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReducedStateCost)
    ->ArgNames({"family", "components", "mode", "fd"})
    ->ArgsProduct({{1, 2}, {8, 16}, {0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A whole search of the family without reduction (mode 4) or in one of the
// four modes with the plain or the failures-divergences machine; compile
// time is included in the reduced figure and reported apart.
void BM_Search(benchmark::State& state)
{
    auto const kind = static_cast<int>(state.range(0));
    auto const size = static_cast<unsigned int>(state.range(1));
    auto const mode = static_cast<int>(state.range(2));
    bool const failures_divergences = state.range(3) != 0;
    HighLevelMachinePtr machine = family(kind, size);
    std::uint64_t states = 0;
    double compile_seconds = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        boost::intrusive_ptr<Machine> explored = machine;
        if (mode < 4) {
            explored = reduction_in(machine, mode, failures_divergences);
            compile_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        states = explore(explored, 1);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["states"] = static_cast<double>(states);
    state.counters["compile_s"] = compile_seconds;
    state.counters["states_per_s"] = static_cast<double>(states) / seconds;
}
BENCHMARK(BM_Search)
    ->ArgNames({"family", "size", "mode", "fd"})
    ->Args({0, 6, 4, 0})
    ->ArgsProduct({{0}, {6}, {0, 1, 2, 3}, {0, 1}})
    ->Args({1, 4, 4, 0})
    ->Args({1, 6, 4, 0})
    ->Args({1, 8, 4, 0})
    ->ArgsProduct({{1}, {4, 6, 8}, {0, 1, 2, 3}, {0, 1}})
    ->Args({2, 8, 4, 0})
    ->ArgsProduct({{2}, {8}, {0, 1, 2, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// compile on 100 leaves of 100 shared events each, interleaved: 10^4 rules,
// in each mode (fast also builds its candidate sets).
void BM_Compile(benchmark::State& state)
{
    auto const leaves = static_cast<unsigned int>(state.range(0));
    auto const events = static_cast<unsigned int>(state.range(1));
    MachineList components;
    std::vector<HLM::UnCompiledRule> rules;
    std::vector<std::uint32_t> on;
    for (unsigned int c = 0; c < leaves; ++c) {
        std::vector<EnumeratedMachine::Transition> transitions;
        for (unsigned int e = 0; e < events; ++e)
            transitions.push_back({0, 2 + e, (e % 3 == 0) ? 1u : 0u});
        transitions.push_back({1, 2, 0});
        components.push_back(leaf(2, transitions));
        for (unsigned int e = 0; e < events; ++e)
            rules.push_back(uncompiled_rule(2 + e, 0, {{c, 2 + e}}));
        on.push_back(c);
    }
    HighLevelMachinePtr machine = compiled(high_level(components, {uncompiled_format(on, rules)}));
    for (auto _ : state)
        benchmark::DoNotOptimize(reduction_in(machine, static_cast<int>(state.range(2)), false));
    state.counters["rules"] = static_cast<double>(rules.size());
}
BENCHMARK(BM_Compile)
    ->ArgNames({"leaves", "events", "mode"})
    ->ArgsProduct({{100}, {100}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The reduced search of philosophers on 1 to 8 workers, beside the unreduced one.
void BM_Workers(benchmark::State& state)
{
    auto const workers = static_cast<unsigned int>(state.range(0));
    bool const reduce = state.range(1) != 0;
    HighLevelMachinePtr machine = philosophers(7, true);
    boost::intrusive_ptr<Machine> explored = machine;
    if (reduce)
        explored = reduction(machine);
    std::uint64_t states = 0;
    for (auto _ : state)
        states = explore(explored, workers);
    state.counters["states"] = static_cast<double>(states);
}
BENCHMARK(BM_Workers)
    ->ArgNames({"workers", "reduced"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
