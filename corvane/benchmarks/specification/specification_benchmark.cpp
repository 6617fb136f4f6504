// The left-hand process of a refinement check (the one refined), timed
// operator by operator: the script is loaded, then each chosen assertion is
// compiled (its left-hand process enumerated and normalised) and, with
// --check, checked. A task monitor times every task of the compilation, and
// the figures of the ones that build the left-hand process's machine
// (enumeration, normalisation and the strong bisimulation inside it) are
// written with their last status lines, as one JSON object per assertion on
// standard output, for
// run_specification_benchmark.py (which runs this program once per
// configuration, so that the peak resident memory is the run's own).
//
// Under callgrind every phase ends with a dump of its instruction counts
// ("load", "compile <k>", "check <k>"), which are repeatable on a loaded machine.
//
//     corvane_specification_benchmark SCRIPT [--workers N] [--assertion K]... [--check]

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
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
#include "runtime/task.h"
#include "runtime/task_monitor.h"
#include "sessions/session_factory.h"

using namespace Corvane;
using Benchmarks::json_text;
using Benchmarks::peak_resident_kib;

namespace {

using Clock = std::chrono::steady_clock;

double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times every task from its creation to its end, and keeps the name and the
// last status line of each finished one, in the order they finished.
class TimingTaskMonitor : public TaskMonitor {
public:
    // The CPU time is the whole process's over the task's life, every thread's.
    struct Record {
        std::string name;
        std::string status_line;
        double seconds;
        double cpu_seconds;
    };

    void task_added(Task* task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_[task] = {Clock::now(), process_cpu_seconds()};
    }
    void task_finished(Task* task) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto start = started_.find(task);
            Record record{task->get_name(), task->get_status_line(), 0.0, 0.0};
            if (start != started_.end()) {
                record.seconds = std::chrono::duration<double>(Clock::now() - start->second.first).count();
                record.cpu_seconds = process_cpu_seconds() - start->second.second;
                started_.erase(start);
            }
            finished_.push_back(record);
        }
        delete task;
    }
    void task_message_output(Task*, std::string const&) override {}
    void task_progress_updated(Task*) override {}
    void task_status_line_updated(Task*) override {}

    std::vector<Record> take_finished()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(finished_, {});
    }

private:
    std::mutex mutex_;
    std::map<Task*, std::pair<Clock::time_point, double>> started_;
    std::vector<Record> finished_;
};

bool starts_with(std::string const& text, char const* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The operator tasks that build a left-hand process's machine.
bool is_operator_task(std::string const& name)
{
    // The bisimulation inside a normalisation is the one without a machine name.
    return starts_with(name, "Enumerating ") || starts_with(name, "Normalising ") || name == "Strongly bisimulating ";
}

} // namespace

int main(int argc, char** argv)
{
    Benchmarks::start_libraries(&argc, &argv);
    auto* monitor = new TimingTaskMonitor();
    TaskMonitor::set_shared_task_monitor(monitor);
    std::optional<Benchmarks::Arguments> const arguments = Benchmarks::Arguments::read(
        argc, argv, "usage: corvane_specification_benchmark SCRIPT [--workers N] [--assertion K]... [--check]", true);
    if (!arguments)
        return 2;
    std::string const& script = arguments->script;
    std::string const& workers = arguments->workers;
    bool const check = arguments->check;
    using ProcessCompiler::SessionFactory;

    Canceller canceller;
    return Benchmarks::run_then_stop_libraries(script, [&] {
        std::unique_ptr<ProcessCompiler::Session> session;
        std::tie(session, std::ignore) = SessionFactory::load_file_into_session(script);
        CALLGRIND_DUMP_STATS_AT("load");
        monitor->take_finished();

        auto const [first, last] = session->assertions();
        long index = 0;
        for (auto assertion = first; assertion != last; ++assertion, ++index) {
            if (!arguments->runs(index))
                continue;
            std::string const text = (*assertion)->to_string(PrettyPrinter::NullState{}, false);
            auto const compile_start = Clock::now();
            double const compile_cpu_start = process_cpu_seconds();
            boost::intrusive_ptr<Assertion> const compiled = (*assertion)->compile(nullptr, &canceller);
            std::string const compiled_label = "compile " + std::to_string(index);
            CALLGRIND_DUMP_STATS_AT(compiled_label.c_str());
            std::cout << "{\"script\": " << json_text(script) << ", \"assertion\": " << index
                      << ", \"text\": " << json_text(text) << ", \"workers\": " << workers
                      << ", \"compile_seconds\": " << std::chrono::duration<double>(Clock::now() - compile_start).count()
                      << ", \"compile_cpu_seconds\": " << process_cpu_seconds() - compile_cpu_start
                      << ", \"compile_peak_resident_kib\": " << peak_resident_kib() << ", \"operators\": [";
            bool separate = false;
            for (auto const& record : monitor->take_finished()) {
                if (!is_operator_task(record.name))
                    continue;
                std::cout << (separate ? ", " : "") << "{\"name\": " << json_text(record.name)
                          << ", \"seconds\": " << record.seconds << ", \"cpu_seconds\": " << record.cpu_seconds
                          << ", \"status\": " << json_text(record.status_line)
                          << "}";
                separate = true;
            }
            std::cout << "]";
            if (check) {
                auto const check_start = Clock::now();
                double const check_cpu_start = process_cpu_seconds();
                compiled->execute(nullptr, &canceller);
                std::string const checked_label = "check " + std::to_string(index);
                CALLGRIND_DUMP_STATS_AT(checked_label.c_str());
                std::cout << ", \"check_seconds\": " << std::chrono::duration<double>(Clock::now() - check_start).count()
                          << ", \"check_cpu_seconds\": " << process_cpu_seconds() - check_cpu_start
                          << ", \"passed\": " << compiled->passed();
                std::unique_ptr<Progress> const progress = compiled->progress();
                if (progress && progress->kind() == 0) {
                    auto const& bfs = static_cast<BFSProgress const&>(*progress);
                    std::cout << ", \"pairs\": " << bfs.visited_states()
                              << ", \"transitions\": " << bfs.visited_transitions();
                }
                monitor->take_finished();
            }
            std::cout << ", \"peak_resident_kib\": " << peak_resident_kib() << "}" << std::endl;
        }
    });
}
