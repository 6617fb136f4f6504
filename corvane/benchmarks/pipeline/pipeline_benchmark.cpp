// One run of corvane's road from script to verdict, timed phase by phase: the
// script loaded and evaluated into a session, then each chosen assertion
// compiled and checked with the given number of BFS workers. Each phase gives
// its wall-clock and user CPU time; each check its visited states and
// transitions, the bytes its stores hold, and the peak resident memory so far.
// The figures are written as one JSON object per line on standard output, for
// run_pipeline_benchmark.py, which runs this program once per configuration
// (peak resident memory is the process's own).
//
// Under callgrind every phase ends with a dump of its instruction counts
// ("load", "compile <k>", "check <k>"), which are repeatable on a loaded machine.
//
//     corvane_pipeline_benchmark SCRIPT [--workers N] [--assertion K]...

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>

#include "assertions/assertion.h"
#include "benchmark_support.h"
#include "cspm/library.h"
#include "errors/compiler_error.h"
#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"
#include "runtime/cancellation.h"
#include "runtime/exception.h"
#include "runtime/library.h"
#include "runtime/options.h"
#include "runtime/task_monitor.h"
#include "sessions/session_factory.h"

using namespace Corvane;
using Benchmarks::json_text;
using Benchmarks::peak_resident_kib;

namespace {

// Wall-clock, user and system CPU time since construction; the CPU times cover every thread.
class PhaseClock {
public:
    PhaseClock()
        : start_(std::chrono::steady_clock::now()), start_user_(user_seconds()), start_system_(system_seconds())
    {}

    double wall_seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    double user_cpu_seconds() const { return user_seconds() - start_user_; }
    double system_cpu_seconds() const { return system_seconds() - start_system_; }

    static double user_seconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    }
    static double system_seconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    }

private:
    std::chrono::steady_clock::time_point start_;
    double start_user_;
    double start_system_;
};

void write_phase(char const* phase, PhaseClock const& clock)
{
    std::cout << "\"" << phase << "_seconds\": " << clock.wall_seconds() << ", \"" << phase
              << "_user_seconds\": " << clock.user_cpu_seconds() << ", \"" << phase
              << "_system_seconds\": " << clock.system_cpu_seconds();
}

std::uint64_t stored_bytes(BFSProgress const& progress)
{
    CachingStorageManager::Statistics storage;
    storage.combine(progress.current_level_storage_statistics());
    storage.combine(progress.next_level_storage_statistics());
    storage.combine(progress.done_storage_statistics());
    storage.combine(progress.history_storage_statistics());
    return storage.ultimate_store_statistics().stored_bytes() + storage.cache_size();
}

} // namespace

int main(int argc, char** argv)
{
    Benchmarks::start_libraries(&argc, &argv);
    TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor());
    std::optional<Benchmarks::Arguments> const arguments = Benchmarks::Arguments::read(
        argc, argv, "usage: corvane_pipeline_benchmark SCRIPT [--workers N] [--assertion K]...", false);
    if (!arguments)
        return 2;
    std::string const& script = arguments->script;
    std::string const& workers = arguments->workers;
    using ProcessCompiler::SessionFactory;

    Canceller canceller;
    return Benchmarks::run_then_stop_libraries(script, [&] {
        PhaseClock const load_clock;
        std::unique_ptr<ProcessCompiler::Session> session;
        std::tie(session, std::ignore) = SessionFactory::load_file_into_session(script);
        CALLGRIND_DUMP_STATS_AT("load");
        std::cout << "{\"script\": " << json_text(script) << ", ";
        write_phase("load", load_clock);
        std::cout << ", \"peak_resident_kib\": " << peak_resident_kib() << "}" << std::endl;

        auto const [first, last] = session->assertions();
        long index = 0;
        for (auto assertion = first; assertion != last; ++assertion, ++index) {
            if (!arguments->runs(index))
                continue;
            std::string const text = (*assertion)->to_string(PrettyPrinter::NullState{}, false);
            PhaseClock const compile_clock;
            boost::intrusive_ptr<Assertion> const compiled = (*assertion)->compile(nullptr, &canceller);
            std::string const compiled_label = "compile " + std::to_string(index);
            CALLGRIND_DUMP_STATS_AT(compiled_label.c_str());
            std::cout << "{\"assertion\": " << index << ", \"text\": " << json_text(text)
                      << ", \"workers\": " << workers << ", ";
            write_phase("compile", compile_clock);
            std::cout.flush();
            PhaseClock const check_clock;
            compiled->execute(nullptr, &canceller);
            std::string const checked_label = "check " + std::to_string(index);
            CALLGRIND_DUMP_STATS_AT(checked_label.c_str());
            std::cout << ", ";
            write_phase("check", check_clock);
            std::cout << ", \"passed\": " << compiled->passed();
            std::unique_ptr<Progress> const progress = compiled->progress();
            if (progress && progress->kind() == 0) {
                auto const& bfs = static_cast<BFSProgress const&>(*progress);
                std::cout << ", \"states\": " << bfs.visited_states()
                          << ", \"transitions\": " << bfs.visited_transitions()
                          << ", \"plys\": " << bfs.visited_plys().size() << ", \"stored_bytes\": " << stored_bytes(bfs);
            }
            std::cout << ", \"peak_resident_kib\": " << peak_resident_kib() << "}" << std::endl;
        }
    });
}
