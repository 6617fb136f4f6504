// Compiling high-level machines on a job scheduler of 1, 2, 4 and 8 workers,
// from graphing to the finalised machine: the interleaving of 1,000
// components (each built, compressed and then compiled as a leaf), and a
// recursive high-level machine of 10,000 formats (5,000 names, each a format
// of its own and one for its definition, over eight distinct leaves).

#include <string>

#include <benchmark/benchmark.h>

#include "compiler/compiler.h"
#include "constructors/machine_constructor.h"
#include "csp/sequential_composition_process.h"
#include "generator/strategy_generator.h"
#include "graph/process_graph.h"
#include "lts/high_level_machine.h"
#include "processes/named_process.h"
#include "runtime/job_scheduler.h"
#include "support/process_helpers.h"

namespace Corvane::ProcessCompiler {
namespace {

using namespace Testing;

// The root's machine, finalised, made on a scheduler of the given workers.
MachinePtr compile(Compiler& compiler, ProcessPtr const& root, unsigned int workers)
{
    ProcessGraph graph(compiler);
    graph.graph_process(root);
    ParallelExecution::JobScheduler scheduler(workers, nullptr);
    StrategyGenerator generator(compiler, graph, scheduler);
    MachineConstructorPtr const constructor = generator.generate_constructor(root);
    constructor->wait_for_completion();
    return constructor->constructed_machine();
}

// e_i -> a -> end for i below n, over events of their own.
std::vector<ProcessPtr> distinct_components(Session& session, unsigned int n, ProcessPtr const& end)
{
    std::vector<ProcessPtr> components;
    for (unsigned int i = 0; i < n; ++i)
        components.push_back(prefix(session.compile_event(word_event("e" + std::to_string(i))), prefix(A, end)));
    return components;
}

void InterleavedComponents(benchmark::State& state)
{
    unsigned int const workers = static_cast<unsigned int>(state.range(0));
    std::size_t leaves = 0;
    for (auto _ : state) {
        OpsTestSession session;
        Compiler compiler(session, FD, nullptr, nullptr);
        MachinePtr const machine =
            compile(compiler, interleave(distinct_components(session, 1000, CSP::STOP)), workers);
        leaves = machine->view_as_high_level_machine()->leaf_components().size();
    }
    state.counters["leaves"] = double(leaves);
}
BENCHMARK(InterleavedComponents)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// X_i = ((e_(i mod 8) -> a -> SKIP) ||| (b -> SKIP)) ; X_(i+1 mod n)
void RecursiveFormats(benchmark::State& state)
{
    unsigned int const workers = static_cast<unsigned int>(state.range(0));
    unsigned int const names = 5000;
    std::size_t formats = 0;
    for (auto _ : state) {
        OpsTestSession session;
        Compiler compiler(session, FD, nullptr, nullptr);
        ProcessPtr const skip = prefix(CSP::TICK, CSP::STOP);
        std::vector<ProcessPtr> const components = distinct_components(session, 8, skip);
        auto const id = [&](unsigned int i) { return session.compile_proc_name(word_name("X" + std::to_string(i))); };
        for (unsigned int i = 0; i < names; ++i)
            compiler.add_named_process(
                id(i), new CSP::SequentialCompositionProcess(interleave({components[i % 8], prefix(B, skip)}),
                                                             new NamedProcess(id((i + 1) % names))));
        MachinePtr const machine = compile(compiler, new NamedProcess(id(0)), workers);
        formats = machine->view_as_high_level_machine()->uncompiled_formats().size();
    }
    state.counters["formats"] = double(formats);
}
BENCHMARK(RecursiveFormats)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Corvane::ProcessCompiler

BENCHMARK_MAIN();
