// Both determinism checks on one deterministic process of 10^5 states, so
// that each explores everything: in FD against the determinised process (the
// determinisation timed on its own), in F Lazic's lock-step construction of two
// copies of the process against the SPEC process of doubled events. Reports
// the state pairs each check visits and its time.
//
// Run: corvane_assertions_benchmark --benchmark_filter=BM_Determinism
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/determinism.h"
#include "lts/semantic_model.h"
#include "refinement/bfs_progress.h"
#include "refinement/determinism_assertions.h"
#include "runtime/options.h"

namespace {

using namespace Corvane;

constexpr unsigned int process_states = 100000;

// Every state offers two of the events 2 to 5, the first to the next state (so
// that every state is reachable) and the second to a random one; every tenth
// state only moves on to the next by tau.
MachinePtr deterministic_process()
{
    std::mt19937 random(104);
    std::uniform_int_distribution<unsigned int> state(0, process_states - 1);
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < process_states; ++s)
        machine->create_node();
    for (unsigned int s = 0; s < process_states; ++s) {
        if (s % 10 == 9) {
            machine->add_transition(s, TAU, (s + 1) % process_states);
            continue;
        }
        unsigned int const first = 2 + random() % 4;
        machine->add_transition(s, first, (s + 1) % process_states);
        machine->add_transition(s, 2 + (first - 2 + 1 + random() % 3) % 4, state(random));
    }
    machine->finalise();
    return machine;
}

void report(benchmark::State& state, RefinementAssertion const& assertion, double seconds)
{
    if (!assertion.passed())
        state.SkipWithError("the process is not deterministic");
    auto const progress = assertion.progress();
    state.counters["pairs"] = static_cast<double>(static_cast<BFSProgress const&>(*progress).visited_states());
    state.counters["check_seconds"] = seconds;
}

// Argument: workers.
void BM_DeterminismFD(benchmark::State& state)
{
    Options::set_value("refinement.bfs.workers", std::to_string(state.range(0)));
    MachinePtr const process = deterministic_process();
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        MachinePtr const determinised =
            Determinism(FailuresDivergencesModel::instance(), process, *process->root_node())
                .apply(false, false, nullptr);
        auto const checked = std::chrono::steady_clock::now();
        boost::intrusive_ptr<DeterministicAssertion> assertion(
            new DeterministicAssertion(FailuresDivergencesModel::instance(), determinised, process, nullptr, nullptr));
        assertion->execute(nullptr, nullptr);
        auto const end = std::chrono::steady_clock::now();
        state.counters["determinise_seconds"] = std::chrono::duration<double>(checked - start).count();
        report(state, *assertion, std::chrono::duration<double>(end - checked).count());
    }
    Options::reset_value("refinement.bfs.workers");
}

// Argument: workers.
void BM_DeterminismF(benchmark::State& state)
{
    Options::set_value("refinement.bfs.workers", std::to_string(state.range(0)));
    MachinePtr const process = deterministic_process();
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        boost::intrusive_ptr<LazicDeterministicAssertion> assertion(
            new LazicDeterministicAssertion(FailuresModel::instance(), process));
        assertion->execute(nullptr, nullptr);
        auto const end = std::chrono::steady_clock::now();
        report(state, *assertion, std::chrono::duration<double>(end - start).count());
    }
    Options::reset_value("refinement.bfs.workers");
}

BENCHMARK(BM_DeterminismFD)->ArgName("workers")->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DeterminismF)->ArgName("workers")->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
