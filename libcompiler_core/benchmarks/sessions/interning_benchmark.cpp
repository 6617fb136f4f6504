// Looking events up in a session, as the evaluator does for every event it hands
// over and printers do for every event they show: compile_event of events the
// session knows already, and uncompile_event of their ids, on 1 to 8 threads.

#include <benchmark/benchmark.h>

#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

constexpr unsigned int event_count = 10000;

struct SharedSession {
    Testing::TestSession session;
    std::vector<EventPtr> events;

    SharedSession()
    {
        for (unsigned int i = 0; i < event_count; ++i) {
            events.push_back(Testing::word_event("event." + std::to_string(i)));
            session.compile_event(events.back());
        }
    }
};

SharedSession& shared()
{
    static SharedSession instance;
    return instance;
}

void compile_existing_events(benchmark::State& state)
{
    SharedSession& s = shared();
    unsigned int i = state.thread_index() * 7919;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.session.compile_event(s.events[i++ % event_count]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(compile_existing_events)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

void uncompile_events(benchmark::State& state)
{
    SharedSession& s = shared();
    unsigned int i = state.thread_index() * 7919;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.session.uncompile_event(2 + i++ % event_count));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(uncompile_events)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

} // namespace
} // namespace Corvane::ProcessCompiler

BENCHMARK_MAIN();
