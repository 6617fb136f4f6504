// The questions the compiler asks of processes most often, as it keeps them in
// hash maps while it explores: hash_code of a process whose hash is cached (on
// 1 to 8 threads, all reading one cache word), equality of two equal but
// separately built operator trees, the first hash of a fresh tree, a question
// to an expanded lazy process, and one visit of a machine process's
// transitions through its shared, locked accessor.

#include <benchmark/benchmark.h>

#include "processes/lazy_process.h"
#include "processes/machine_process.h"
#include "processes/process_fixtures.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::applied;
using Testing::atom;

// A binary tree of the given depth over distinct atoms.
ProcessPtr tree(OperatorPtr const& op, unsigned int depth, unsigned int& next_atom)
{
    if (depth == 0)
        return atom("a" + std::to_string(next_atom++));
    ProcessPtr const left = tree(op, depth - 1, next_atom);
    return applied(op, {left, tree(op, depth - 1, next_atom)});
}

ProcessPtr tree(unsigned int depth)
{
    unsigned int next_atom = 0;
    return tree(Testing::symbol_operator(" ; ", 5, PrettyPrinter::Left), depth, next_atom);
}

class AtomLazyProcess : public LazyProcess {
public:
    using LazyProcess::LazyProcess;
    ProcessPtr clone(bool) const override { return new AtomLazyProcess(context()); }

protected:
    ProcessPtr expand() const override { return tree(4); }
};

void cached_hash_code(benchmark::State& state)
{
    static ProcessPtr const process = [] {
        ProcessPtr p = tree(4);
        p->hash_code();
        return p;
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(process->hash_code());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(cached_hash_code)->ThreadRange(1, 8)->UseRealTime();

// The whole tree is hashed: 2^depth atoms and 2^depth - 1 operator processes.
void first_hash_code(benchmark::State& state)
{
    unsigned int const depth = static_cast<unsigned int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ProcessPtr const process = tree(depth);
        state.ResumeTiming();
        benchmark::DoNotOptimize(process->hash_code());
    }
    state.SetItemsProcessed(state.iterations() * ((2 << depth) - 1));
}
BENCHMARK(first_hash_code)->Arg(4)->Arg(10);

// Two trees with no shared processes: every node is compared.
void equality_of_equal_trees(benchmark::State& state)
{
    unsigned int const depth = static_cast<unsigned int>(state.range(0));
    ProcessPtr const a = tree(depth);
    ProcessPtr const b = tree(depth);
    for (auto _ : state)
        benchmark::DoNotOptimize(*a == *b);
    state.SetItemsProcessed(state.iterations() * ((2 << depth) - 1));
}
BENCHMARK(equality_of_equal_trees)->Arg(4)->Arg(10);

void expanded_lazy_hash_code(benchmark::State& state)
{
    static LazyProcess::Context context(nullptr);
    static ProcessPtr const lazy = new AtomLazyProcess(context);
    for (auto _ : state)
        benchmark::DoNotOptimize(lazy->hash_code());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(expanded_lazy_hash_code)->ThreadRange(1, 8)->UseRealTime();

void machine_process_visit(benchmark::State& state)
{
    static ProcessPtr const root = new MachineProcess(Testing::chain_machine(), false, T);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            root->visit_transitions(Testing::NoNames(), [](unsigned int, ProcessPtr const&) { return true; }));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(machine_process_visit)->ThreadRange(1, 8)->UseRealTime();

} // namespace
} // namespace Corvane::ProcessCompiler

BENCHMARK_MAIN();
