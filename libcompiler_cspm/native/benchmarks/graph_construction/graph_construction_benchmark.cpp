// Processes converted per second by the whole-graph construction, with 1, 2, 4 and 8 workers: a ring of
// 100,000 names (P(n) = a.n -> P((n + 1) % N)) and every process the largest example binds. The CSPM
// session's callbacks are the tests' stand-ins, so the figures are the bridge's and the front end's.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cspm/flat_interface.h"
#include "flat_texts.h"
#include "native/evaluator_configuration.h"
#include "stand_ins.h"

namespace {

using namespace Corvane::CSPMBridge;
using namespace Corvane::CSPMBridge::Testing;

// Builds the graphs of `processes` in a session loaded by `load`, once per iteration, with the workers
// of the benchmark's argument; reports the processes converted per second.
template <class Load>
void construct(benchmark::State& state, Load load, std::vector<std::string> processes)
{
    EvaluatorConfiguration configuration = evaluatorConfiguration();
    configuration.workerThreads = static_cast<uint32_t>(state.range(0));
    setEvaluatorConfiguration(configuration);
    cspm_handle session = cspm_new_session(0);
    if (load(session) != 0) {
        state.SkipWithError("the script did not load");
        cspm_free_session(session);
        return;
    }
    if (processes.empty()) {
        cspm_char** names = nullptr;
        uint32_t count = 0;
        cspm_session_bound_process_names(session, 0, &names, &count);
        processes = takeTexts(names, count);
    }
    cspm_handle thread = cspm_session_new_threaded(session);
    uint64_t converted = 0;
    for (auto _ : state) {
        StandInCompiler compiler;
        for (const std::string& process : processes) {
            StandInTask task;
            cspm_handle handle = nullptr;
            if (cspm_session_parse_process(session, utf32(process).c_str(), &handle) != 0) {
                state.SkipWithError(("cannot parse " + process).c_str());
                break;
            }
            void* root = nullptr;
            if (cspm_session_thread_recursively_construct_process(thread, nullptr, &compiler, &task, handle, nullptr,
                                                                  &root) != 0) {
                state.SkipWithError(("cannot construct " + process).c_str());
                break;
            }
            process_compiler_process_free(root);
            converted += task.last().first;
        }
    }
    state.counters["processes"] = benchmark::Counter(double(converted), benchmark::Counter::kIsRate);
    cspm_free_stable_pointer(thread);
    cspm_free_session(session);
    StandIns::instance().reset();
}

void RingOfNames(benchmark::State& state)
{
    construct(state,
              [](cspm_handle session) {
                  return cspm_session_load_file_from_string(
                      session, U"ring.csp", U"N = 100000\nchannel a : {0..N-1}\nP(n) = a.n -> P((n + 1) % N)\n");
              },
              {"P(0)"});
}

void LargestExample(benchmark::State& state)
{
    construct(state,
              [](cspm_handle session) {
                  uint32_t count = 0;
                  cspm_char** files = nullptr;
                  cspm_status status = cspm_session_load_file(
                      session, utf32(std::string(CORVANE_EXAMPLES_DIR) + "/datatypes_functions.csp").c_str(), &count,
                      &files);
                  if (status == 0)
                      takeTexts(files, count);
                  return status;
              },
              {});
}

BENCHMARK(RingOfNames)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargestExample)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
