// One compilation from end to end: processes built in code are graphed,
// decided and constructed on the job scheduler; the progress of the
// "Constructing machines" task; machines shared between processes to compile.

#include <algorithm>

#include <gtest/gtest.h>

#include "compiler/task_observer.h"
#include "compressions/compression.h"
#include "lts/tabular_enumerated_machine.h"
#include "processes/compressed_process.h"
#include "runtime/task.h"
#include "support/compiler_fixtures.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// P = a -> Q, Q = b -> P, events interned in the fixture's session.
class RunTest : public CompilerFixture {
public:
    // The events come first because the transitions hold their ids. P refers to Q before Q is
    // defined, which works because named() refers to a process by name; the recursion closes
    // through the names and not through pointers.
    RunTest()
    {
        a_ = session().compile_event(word_event("a"));
        b_ = session().compile_event(word_event("b"));
        define("P", new TestProcess("a -> Q", Shape(), {}, {{a_, named("Q")}}));
        define("Q", new TestProcess("b -> P", Shape(), {}, {{b_, named("P")}}));
    }

    // Ids given by the session in the constructor; tests use them to build further processes over
    // the same events.
    unsigned int a_ = 0, b_ = 0;
};

long count_of(std::vector<std::string> const& names, std::string const& name)
{
    return std::count(names.begin(), names.end(), name);
}

TEST(CompilerRun, WithNothingToCompileTheConstructionTaskIsMadeAndNoMachine)
{
    // Declared outside the inner block so that it outlives the compiler, whose destruction
    // finishes the task checked at the end.
    MonitorScope scope;
    {
        CompilerFixture fixture;
        fixture.compiler().run();
        ASSERT_NE(fixture.compiler().machine_construction_task(), nullptr);
        // With no jobs there is no share to compute, so the progress stays at its starting value
        // of 0.
        EXPECT_EQ(fixture.compiler().machine_construction_task()->get_progress(), 0.0);
        EXPECT_FALSE(fixture.compiler().machine_for_process(leaf("P")));
    }
    EXPECT_EQ(scope.monitor.task_names(), std::vector<std::string>{"Constructing machines"});
    // The compiler finished the task when it was destroyed.
    EXPECT_TRUE(scope.monitor.record("Constructing machines").finished);
}

// The count asked for is raised to 2 when it is lower, so 0 and 1 both give 2, while 2 and 24 pass
// unchanged.
TEST(CompilerRun, TheSchedulerHasAtLeastTwoWorkers)
{
    EXPECT_EQ(compilation_worker_count(0), 2u);
    EXPECT_EQ(compilation_worker_count(1), 2u);
    EXPECT_EQ(compilation_worker_count(2), 2u);
    EXPECT_EQ(compilation_worker_count(24), 24u);
}

// Progress is completed / (completed + outstanding), so 3 and 1 give 3 / 4 = 0.75. The rows with
// large counts check that the status line shows plain digits, where a double printed with stream
// defaults would turn into 1.23457e+06.
TEST(CompilerRun, ProgressIsTheShareOfFinishedJobsAndTheCountsPrintAsIntegers)
{
    MonitorScope scope;
    struct Row {
        unsigned int completed, outstanding;
        double progress;
        char const* status;
    };
    for (Row const& row : {Row{3, 1, 0.75, "Constructed 3 of 4 machines"},
                           Row{1234567, 1, 1234567.0 / 1234568.0, "Constructed 1234567 of 1234568 machines"},
                           Row{4294967295u, 4294967295u, 0.5, "Constructed 4294967295 of 8589934590 machines"}}) {
        Task task("progress", nullptr, true);
        TaskObserver observer(&task);
        observer.job_scheduler_progress_updated(row.completed, row.outstanding);
        EXPECT_DOUBLE_EQ(task.get_progress(), row.progress) << row.status;
        EXPECT_EQ(task.get_status_line(), row.status);
    }
}

// P and Q refer to each other by name, and the run has to recognise P when it comes round again
// instead of unfolding for ever. The result is one machine with two states and two transitions, a
// from P to Q and b from Q back.
TEST(CompilerRun, ARecursiveLowLevelSystemBecomesOneExplicitMachine)
{
    MonitorScope scope;
    {
        RunTest test;
        ProcessPtr const root = test.named("P");
        test.compiler().add_process_to_compile(root);
        test.compiler().run();
        MachinePtr const machine = test.compiler().machine_for_process(root);
        ASSERT_TRUE(machine);
        // The view is null for a machine held in another form, so it is asserted before the counts
        // are read through it.
        TabularEnumeratedMachine const* tabular = machine->view_as_tabular_enumerated_machine();
        ASSERT_NE(tabular, nullptr);
        EXPECT_EQ(tabular->state_count(), 2u);
        EXPECT_EQ(tabular->transition_count(), 2u);
        // Registered under the name while "compiler.reuse_machines" is on.
        EXPECT_EQ(test.session().machine_for_name(test.id("P"), FD, 0), machine);
    }
    // Read after the block, when the compiler is gone and the record is complete. One process was
    // added and its whole system became one machine, so the last status is 1 of 1 and the last
    // progress 1.
    EXPECT_EQ(scope.monitor.record("Constructing machines").status_lines.back(), "Constructed 1 of 1 machines");
    EXPECT_EQ(scope.monitor.record("Constructing machines").progress.back(), 1.0);
    EXPECT_TRUE(scope.monitor.record("Constructing P").finished);
}

// The queue does not merge duplicates, so the generating task appears once for each add, yet the
// lookup by process still yields a usable machine.
TEST(CompilerRun, AProcessAddedTwiceIsGeneratedTwice)
{
    MonitorScope scope;
    RunTest test;
    ProcessPtr const root = new TestProcess("a -> P", Shape(), {}, {{test.a_, test.named("P")}});
    test.compiler().add_process_to_compile(root);
    test.compiler().add_process_to_compile(root);
    test.compiler().run();
    EXPECT_EQ(count_of(scope.monitor.task_names(), "Generating machine constructors for a -> P"), 2);
    MachinePtr const machine = test.compiler().machine_for_process(root);
    ASSERT_TRUE(machine);
    // The states are the root, P and Q: the root goes to P by a, P to Q by a and Q back to P by b.
    // The root is an unnamed process of its own and is not merged with Q.
    EXPECT_EQ(machine->view_as_tabular_enumerated_machine()->state_count(), 3u);
}

// The four processes are separate objects, so sharing must come from what they denote: the same
// name P, or the same compression over the same argument.
TEST(CompilerRun, ProcessesSharingANameOrACompressionReceiveOneMachine)
{
    RunTest test;
    ProcessPtr const first = test.named("P"), second = test.named("P");
    ProcessPtr const normal_first = new CompressedProcess(Normalise(), test.named("Q"));
    ProcessPtr const normal_second = new CompressedProcess(Normalise(), test.named("Q"));
    for (ProcessPtr const& process : {first, second, normal_first, normal_second})
        test.compiler().add_process_to_compile(process);
    test.compiler().run();
    // Asserted first because two missing machines would both be null and pass the comparison that
    // follows.
    ASSERT_TRUE(test.compiler().machine_for_process(first));
    EXPECT_EQ(test.compiler().machine_for_process(first), test.compiler().machine_for_process(second));
    ASSERT_TRUE(test.compiler().machine_for_process(normal_first));
    EXPECT_EQ(test.compiler().machine_for_process(normal_first), test.compiler().machine_for_process(normal_second));
    // P and the normalised Q are different processes, and sharing must not go so far as to give
    // them one machine.
    EXPECT_NE(test.compiler().machine_for_process(first), test.compiler().machine_for_process(normal_first));
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
