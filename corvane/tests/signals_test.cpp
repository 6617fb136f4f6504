// Signals and the closure of standard output cancel a run of corvane in
// order, in tests that start the program and signal it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

std::string const wait_script = std::string(FIXTURES) + "/wait.csp";

RunningProgram::Settings waiting(std::vector<std::string> extra = {})
{
    std::vector<std::string> arguments{"--format", "plain", "--quiet"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(wait_script);
    return {arguments, {}, {}, {}};
}

TEST(Signals, AnInterruptCancelsTheCheckWithoutAResult)
{
    RunningProgram program(waiting());
    ASSERT_TRUE(program.read_output_until("    Log:\n"));
    program.send(SIGINT);
    // The check waits for ever: only the cancellation ends it (a run that does not end is killed at
    // its deadline, and the test fails).
    ProgramResult const result = program.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cancelling due to Unknown\n");
    EXPECT_EQ(result.out, "P [T= LOOP:\n    Log:\n");
}

TEST(Signals, ASecondInterruptRepeatsTheMessage)
{
    RunningProgram program(waiting());
    ASSERT_TRUE(program.read_output_until("    Log:\n"));
    // The first interrupt is read before the second is sent, so both reach the monitor.
    program.send(SIGTERM);
    ASSERT_TRUE(program.read_error_until("Cancelling due to Unknown\n"));
    program.send(SIGINT);
    ProgramResult const result = program.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.err.find("Cancelling due to Unknown\n"), std::string::npos);
}

TEST(Signals, AHangUpIgnoredAtStartDoesNotCancel)
{
    RunningProgram::Settings settings = waiting();
    settings.ignored_signals = {SIGHUP};
    RunningProgram program(settings);
    ASSERT_TRUE(program.read_output_until("    Log:\n"));
    program.send(SIGHUP);
    program.send(SIGQUIT);
    ProgramResult const result = program.finish();
    // Only the quit is reported: the hang-up was never seen.
    EXPECT_EQ(result.err, "Cancelling due to Unknown\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Signals, AReportIntoAPipeWithoutReaderDoesNotKillTheProgram)
{
    RunningProgram program({{"--format", "plain", "--quiet", std::string(FIXTURES) + "/pass.csp"}, {}, {}, {}});
    program.close_output();
    ProgramResult const result = program.finish();
    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.status, -1);
}

TEST(Signals, ClosingStandardOutputCancelsOnceWhenMonitored)
{
    RunningProgram program(waiting({"--monitor-stdout"}));
    ASSERT_TRUE(program.read_output_until("    Log:\n"));
    program.close_output();
    ProgramResult const result = program.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, "Cancelling due to stdout being closed.\n");
}

// Interrupts keep arriving while a run that ends on its own shuts down, until
// it has ended; 200 runs, four at a time.
TEST(Signals, SignalsDuringShutDownNeverCrash)
{
    for (int batch = 0; batch < 50; ++batch) {
        std::vector<std::unique_ptr<RunningProgram>> programs;
        for (int i = 0; i < 4; ++i) {
            programs.push_back(std::make_unique<RunningProgram>(
                RunningProgram::Settings{{"--quiet", "--brief", std::string(FIXTURES) + "/pass.csp"}, {}, {}, {}}));
        }
        for (auto& program : programs) {
            ASSERT_TRUE(program->read_output_until("Passed"));
            for (int sent = 0; sent < 100000 && !program->has_exited(); ++sent) {
                program->send(SIGINT);
                program->drain();
            }
            ProgramResult const result = program->finish();
            ASSERT_EQ(result.signal, 0) << "batch " << batch;
            ASSERT_EQ(result.status, 0) << "batch " << batch << ": " << result.err.substr(0, 200);
        }
    }
}

// Interrupts arrive in a tight loop while the report waits for a reader that
// reads slowly, and the check after it waits for the cancellation: every run
// still ends, with status 0 or 1 and no signal; 200 runs, four at a time.
TEST(Signals, InterruptsWhileTheReportWaitsForItsReaderNeverHang)
{
    std::string script;
    for (int i = 0; i < 100; ++i)
        script += "assert trace P [T= Q\n";
    script += "assert wait P [T= LOOP\n";
    ScratchFile const file("long_report.csp", script);
    Launch slowly_read;
    // A run takes a second or two, a few on two cores under a load of four a core: the deadline only
    // tells a hang from a loaded machine.
    slowly_read.deadline = std::chrono::minutes(5);
    slowly_read.output_pipe_size = 4096;
    auto runs = [&](int first) {
        for (int run = first; run < 200; run += 4) {
            RunningProgram program({{"--format", "plain", file.path()}, {}, {}, {}}, slowly_read);
            // The handlers are installed once the report has begun.
            if (!program.read_output_until("Log:\n")) {
                ADD_FAILURE() << "run " << run << " ended before its report: " << program.error_read();
                break;
            }
            for (unsigned sent = 0; !program.has_exited(); ++sent) {
                program.send(SIGINT);
                if (sent % 64 == 0)
                    program.drain(64);
            }
            ProgramResult const result = program.finish();
            EXPECT_EQ(result.signal, 0) << "run " << run;
            EXPECT_TRUE(result.status == 0 || result.status == 1) << "run " << run << ": " << result.status;
        }
    };
    std::vector<std::thread> threads;
    for (int first = 0; first < 4; ++first)
        threads.emplace_back(runs, first);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace
} // namespace Corvane::Testing
