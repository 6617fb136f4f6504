// A compilation cancelled in each of its phases ends with CancelledException,
// its scheduler joined and every task it made finished (the sanitizer stages
// show nothing leaks); compilations of one session on eight threads at once.

#include <thread>

#include <gtest/gtest.h>

#include "compressions/compression.h"
#include "processes/compressed_process.h"
#include "runtime/cancellation.h"
#include "support/compiler_fixtures.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// Records tasks, and fires the canceller when a task whose name starts with the prefix is added.
class CancellingMonitor : public RecordingTaskMonitor {
public:
    // The canceller is held by reference and must outlive the monitor's time as the shared one.
    CancellingMonitor(std::string prefix, Canceller& canceller) : prefix_(std::move(prefix)), canceller_(canceller) {}

    void task_added(Task* task) override
    {
        // Recorded before cancelling, so the task that triggers the cancellation is itself among
        // those later checked to be finished.
        RecordingTaskMonitor::task_added(task);
        // Searching backwards from position 0 can match only at the start of the name.
        // "Constructing R" thus matches a task for one of the ring's processes but not
        // "Constructing machines".
        if (task->get_name().rfind(prefix_, 0) == 0)
            canceller_.cancel();
    }

private:
    std::string prefix_;
    Canceller& canceller_;
};

TEST(CompilerCancellation, ACancellerFiredInAnyPhaseEndsTheRunWithEveryTaskFinished)
{
    for (char const* phase :
         {"Graphing ", "Constructing machines", "Generating machine constructors for ", "Constructing R"}) {
        // Each round needs a new canceller, as the last round's has already fired.
        Canceller canceller;
        auto* monitor = new CancellingMonitor(phase, canceller);
        // Installed before the session and the compiler exist, so that the tasks they create are
        // recorded.
        TaskMonitor::set_shared_task_monitor(monitor);
        {
            TestSession session;
            Compiler compiler(session, FD, nullptr, &canceller);
            // R0 = e0 -> R1, ..., R2999 = e2999 -> R0.
            for (unsigned int i = 0; i < 3000; ++i) {
                unsigned int const event = session.compile_event(word_event("e" + std::to_string(i)));
                unsigned int const name = session.compile_proc_name(word_name("R" + std::to_string(i)));
                // The modulo closes the ring: for 2999 the next name is R0. Names are numbered
                // here before they are defined, and the following round gets the same number for
                // the same word.
                unsigned int const next = session.compile_proc_name(word_name("R" + std::to_string((i + 1) % 3000)));
                // The successor is referred to by its number through a NamedProcess, not by
                // pointer, so the ring does not make the processes own each other in a circle.
                compiler.add_named_process(name, new TestProcess("R step " + std::to_string(i), Shape(), {},
                                                                 {{event, new NamedProcess(next)}}));
            }
            ProcessPtr const ring = new NamedProcess(session.compile_proc_name(word_name("R0")));
            compiler.add_process_to_compile(ring);
            // The compressed process shares the ring as its argument, so the run has a compression
            // to build as well as the plain machine.
            compiler.add_process_to_compile(new CompressedProcess(Normalise(), ring));
            EXPECT_THROW(compiler.run(), CancelledException) << phase;
            EXPECT_TRUE(canceller.cancelled()) << phase;
            // A cancelled run must not leave a machine for the process behind.
            EXPECT_FALSE(compiler.machine_for_process(ring)) << phase;
        }
        // Checked after the block has destroyed the compiler and the session, so a task they left
        // open would show up here.
        for (std::string const& name : monitor->task_names())
            EXPECT_TRUE(monitor->record(name).finished) << phase << ": " << name;
        // The monitor refers to this round's canceller, so it is replaced before that goes out of
        // scope.
        TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor());
    }
}

TEST(CompilerCancellation, EightThreadsCompileProcessesOfOneSessionAtOnce)
{
    TestSession session;
    // Sized in advance: each thread writes just its own element and the vector does not grow, so
    // no lock is needed.
    std::vector<MachinePtr> machines(8);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < 8; ++t) {
        // The thread's number is captured by value because the loop variable changes while the
        // threads run. The session and the vector are shared by reference and outlive the joins.
        threads.emplace_back([&session, &machines, t] {
            Compiler compiler(session, t % 2 == 0 ? FD : T, nullptr, nullptr);
            // The prefix keeps the process names of the threads apart, so no thread redefines
            // another's process.
            std::string const prefix = "T" + std::to_string(t) + "_";
            std::vector<unsigned int> names;
            // Names are all numbered first, since the definition at index 199 refers back to index
            // 0 and the others refer one ahead.
            for (unsigned int i = 0; i < 200; ++i)
                names.push_back(session.compile_proc_name(word_name(prefix + std::to_string(i))));
            for (unsigned int i = 0; i < 200; ++i) {
                // Events shared between the threads, interned by all of them.
                unsigned int const event = session.compile_event(word_event("e" + std::to_string(i % 50)));
                compiler.add_named_process(names[i],
                                           new TestProcess(prefix + std::to_string(i), Shape(), {},
                                                           {{event, new NamedProcess(names[(i + 1) % 200])}}));
            }
            ProcessPtr const ring = new NamedProcess(names[0]);
            ProcessPtr const compressed = new CompressedProcess(StrongBisimulate(), ring);
            compiler.add_process_to_compile(ring);
            compiler.add_process_to_compile(compressed);
            compiler.run();
            machines[t] = compiler.machine_for_process(compressed);
        });
    }
    // The results may be read only after the joins, which make the threads' writes visible here.
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned int t = 0; t < 8; ++t) {
        ASSERT_TRUE(machines[t]) << t;
        // The lookup needs the model its thread compiled with. Events repeat every 50 states, so
        // states 0, 50, 100 and 150 are bisimilar; the full 200 states show that the machine kept
        // under the name is the ring before compression.
        EXPECT_EQ(session
                      .machine_for_name(session.compile_proc_name(word_name("T" + std::to_string(t) + "_0")),
                                        t % 2 == 0 ? FD : T, 0)
                      ->view_as_tabular_enumerated_machine()
                      ->state_count(),
                  200u)
            << t;
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
