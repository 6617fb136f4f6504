// The runner of the program's tests bounds every run: a child that hangs is
// killed at its deadline and the test fails with what the child wrote last.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

TEST(ProgramRunner, AHangingChildIsKilledAtItsDeadlineAndTheFailureShowsItsLastOutput)
{
    // The check of wait.csp runs until it is cancelled, which nobody does.
    Launch launch;
    launch.deadline = std::chrono::seconds(2);
    auto const started = std::chrono::steady_clock::now();
    ProgramResult result;
    EXPECT_NONFATAL_FAILURE(result = run_program({{"--format", "plain", fixture("wait.csp")}, {}, {}, {}}, launch),
                            "Its last output:\nP [T= LOOP:\n    Log:\n");
    EXPECT_GE(std::chrono::steady_clock::now() - started, launch.deadline);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.out, "P [T= LOOP:\n    Log:\n");
}

TEST(ProgramRunner, AWaitForOutputEndsAtTheDeadline)
{
    Launch launch;
    launch.deadline = std::chrono::seconds(1);
    RunningProgram program({{"--format", "plain", fixture("wait.csp")}, {}, {}, {}}, launch);
    bool found = true;
    EXPECT_NONFATAL_FAILURE(found = program.read_output_until("Result:"), "was killed at its deadline of 1 s");
    EXPECT_FALSE(found);
    EXPECT_TRUE(program.has_exited());
    EXPECT_TRUE(program.finish().timed_out);
}

} // namespace
} // namespace Corvane::Testing
