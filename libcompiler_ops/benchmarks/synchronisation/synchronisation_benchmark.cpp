// The operators' hot path: one visit's sorting of the synchronisation lists
// and the enumeration of every synchronised transition, for 2 to 8 arguments
// with two transitions on each of 16 events (reported: transitions per
// second); and one visit of an interleaving and of an external choice of four
// arguments, each argument a choice of eight prefixes.

#include <benchmark/benchmark.h>

#include "csp/conventions.h"
#include "csp/external_choice_process.h"
#include "csp/interleave_process.h"
#include "csp/prefix_process.h"
#include "csp/synchronisation.h"
#include "support/stub_operator.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

struct NoNames : NamedProcessSource {
    ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
};

void BM_SynchronisedEvents(benchmark::State& state)
{
    unsigned int const n = static_cast<unsigned int>(state.range(0));
    FixedArray<ProcessPtr> arguments(n);
    SyncVectors filled(n);
    BitSet sync;
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int e = 3 + 15; e >= 3; --e)
            for (unsigned int k = 0; k < 2; ++k)
                filled[i].emplace_back(e, STOP);
    for (unsigned int e = 3; e < 3 + 16; ++e)
        sync.insert(e);
    OperatorPtr const op(new Testing::StubOperator());
    std::uint64_t transitions = 0;
    Process::TransitionVisitor const visitor = [&](unsigned int, ProcessPtr const& successor) {
        benchmark::DoNotOptimize(successor.get());
        ++transitions;
        return true;
    };
    for (auto _ : state) {
        SyncVectors lists = filled;
        sort_sync_vectors(lists);
        cart_product_synchronised_events(sync, lists, arguments, visitor, op);
    }
    state.counters["transitions"] = benchmark::Counter(static_cast<double>(transitions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynchronisedEvents)->Arg(2)->Arg(4)->Arg(8);

ProcessPtr choice_of_prefixes()
{
    FixedArray<ProcessPtr> prefixes(8);
    for (unsigned int k = 0; k < 8; ++k)
        prefixes[k] = new PrefixProcess(3 + k, STOP);
    return new ExternalChoiceProcess(prefixes);
}

template <class P>
void BM_Visit(benchmark::State& state)
{
    FixedArray<ProcessPtr> arguments(4);
    for (ProcessPtr& argument : arguments)
        argument = choice_of_prefixes();
    ProcessPtr const process(new P(arguments));
    NoNames const names;
    std::uint64_t transitions = 0;
    Process::TransitionVisitor const visitor = [&](unsigned int, ProcessPtr const& successor) {
        benchmark::DoNotOptimize(successor.get());
        ++transitions;
        return true;
    };
    for (auto _ : state)
        process->visit_transitions(names, visitor);
    state.counters["transitions"] = benchmark::Counter(static_cast<double>(transitions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Visit<InterleaveProcess>);
BENCHMARK(BM_Visit<ExternalChoiceProcess>);

} // namespace
} // namespace Corvane::ProcessCompiler::CSP

BENCHMARK_MAIN();
