// Start-up, shut-down and the version text.

#include <cstdlib>
#include <iostream>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "api/machine.h"
#include "api/precondition.h"
#include "api/progress.h"
#include "lts/mutable_enumerated_machine.h"
#include "orvel/library.h"
#include "runtime/build_identifier.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"

namespace Orvel {
namespace {

using Testing::precondition_text;
using Testing::Thrown;
using Testing::thrown_by;

TEST(Library, VersionIsTheProgramsVersionText)
{
    EXPECT_EQ(version(), Corvane::version_text());
    // regex_match has to match the whole text: three numbers joined by dots, a space, then exactly
    // 40 lower-case hex digits in brackets.
    EXPECT_TRUE(std::regex_match(version(), std::regex(R"(\d+\.\d+\.\d+ \([0-9a-f]{40}\))"))) << version();
}

// The id the proxy monitor gives the next task.
TaskId next_task_id()
{
    auto* task = new Corvane::Task("probe", nullptr, false);
    // The id is read before the task is marked as finished, after which the pointer is not used
    // again. A call uses up one id, so two calls in a row differ by one.
    TaskId const id = ProxyTaskMonitor::instance().task_id(task);
    task->mark_as_finished(false);
    return id;
}

TEST(Library, StartingTwiceKeepsTheProxyMonitorAndItsCount)
{
    // The test program has started the library once already.
    TaskId const before = next_task_id();
    library_init();
    int argc = 1;
    char program[] = "orvel_library_tests";
    // Shaped like the arguments of main: a writable program name and a null at the end, with argc
    // 1.
    char* arguments[] = {program, nullptr};
    char** argv = arguments;
    library_init(&argc, &argv);
    EXPECT_EQ(Corvane::TaskMonitor::shared_task_monitor(), &ProxyTaskMonitor::instance());
    // The first probe took the id before, so the next must be exactly one higher. A start that
    // replaced the monitor or reset its count would give another number.
    EXPECT_EQ(next_task_id(), before + 1);
    EXPECT_EQ(argc, 1);
}

using LibraryDeathTest = ::testing::Test;

// After library_exit, whatever would reach the stopped run-time is refused;
// options and reporters, which do not, go on working.
void exit_and_try_again()
{
    // The machine and its root node are made while the library still runs, because root_node() is
    // itself one of the calls refused after library_exit.
    boost::intrusive_ptr<Corvane::Machine> engine(new Corvane::MutableEnumeratedMachine({{0, 2, 1}}));
    static_cast<Corvane::MutableEnumeratedMachine&>(*engine).finalise();
    std::shared_ptr<LTS::Machine> const machine = LTS::MachineImplementation::construct(engine);
    std::shared_ptr<LTS::Node> const root = machine->root_node();
    library_exit();

    std::string const exited = library_exited_message;
    struct Case {
        char const* name;
        std::function<void()> action;
        // An empty Thrown means that the action must raise nothing, as in the rows for node
        // comparison and for the reporter.
        Thrown expected;
    };
    // The two forms of library_init have different function texts, so each has a row of its own.
    std::vector<Case> const cases = {
        {"library_init",
         [] { library_init(); },
         {"PreconditionError", precondition_text(FunctionText::library_init, exited)}},
        {"library_init with arguments",
         [] { library_init(nullptr, nullptr); },
         {"PreconditionError", precondition_text(FunctionText::library_init_arguments, exited)}},
        {"library_exit",
         [] { library_exit(); },
         {"PreconditionError", precondition_text(FunctionText::library_exit, exited)}},
        {"root_node",
         [&] { machine->root_node(); },
         {"PreconditionError", precondition_text(FunctionText::machine_root_node, exited)}},
        {"transitions",
         [&] { machine->transitions(*root); },
         {"PreconditionError", precondition_text(FunctionText::machine_transitions, exited)}},
        {"node comparison", [&] { (void)(*root == *root); }, {}},
        {"activate and deactivate",
         [] {
             ProgressReporter reporter;
             reporter.activate();
             reporter.deactivate();
         },
         {}},
    };
    // Mismatches are counted and printed, not checked with EXPECT, because this runs in a child
    // process whose result reaches the test through its exit status.
    int failures = 0;
    for (Case const& c : cases) {
        Thrown const seen = thrown_by(c.action);
        if (!(seen == c.expected)) {
            std::cerr << c.name << ": " << seen << " in place of " << c.expected << "\n";
            ++failures;
        }
    }
    // Ends the process here in either case: status 0 if the rows agreed, 1 after one or more
    // mismatches.
    std::exit(failures == 0 ? 0 : 1);
}

TEST_F(LibraryDeathTest, AfterExitOperationsThatReachTheRunTimeRaisePreconditionErrors)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches any output, so the exit status alone decides.
    EXPECT_EXIT(exit_and_try_again(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Orvel
