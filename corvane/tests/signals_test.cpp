// Signals and the closure of standard output cancel a run of corvane in
// order, in tests that start the program and signal it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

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
    auto const sent = std::chrono::steady_clock::now();
    program.send(SIGINT);
    ProgramResult const result = program.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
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
    slowly_read.deadline = std::chrono::seconds(60);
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

// Waits until the program's main thread waits in a read of standard input, as far as /proc tells
// (at most a few seconds; the signal that follows must cancel the run at any moment anyway).
void wait_until_reading_standard_input(pid_t pid)
{
    std::string const syscall_file = "/proc/" + std::to_string(pid) + "/syscall";
    for (int attempt = 0; attempt < 500; ++attempt) {
        // The number of read, then its descriptor.
        if (read_file(syscall_file).starts_with("0 0x0 "))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A signal while the program waits for more of standard input (the input file "-") cancels the run: the
// status is 1 and a document says so; what was read so far is not checked (a script that a signal cut
// short would pass, as an empty one does).
TEST(Signals, ASignalWhileStandardInputIsReadCancelsTheRun)
{
    std::string const empty_document =
        "{ \"file_name\": \"-\",\"event_map\": {},\"warnings\": [],\"errors\": [\"The run was cancelled.\"]}";
    for (std::string const format : {"plain", "json"}) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(format + ", run " + std::to_string(run));
            RunningProgram::Settings settings{{"--quiet", "--format", format, "-"}, {}, {}, "channel a\n"};
            settings.input_left_open = true;
            RunningProgram program(settings);
            wait_until_reading_standard_input(program.pid());
            program.send(SIGINT);
            ProgramResult const result = program.finish();
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "Cancelling due to Unknown\n");
            EXPECT_EQ(result.out, format == "json" ? empty_document : "");
        }
    }
}

#ifndef CORVANE_SIGNAL_RUNS
// Runs in CI; the long test program runs 600.
#define CORVANE_SIGNAL_RUNS 24
#endif

// What python3 makes of each JSON document (one file each): "cancelled" for a document whose errors say
// that the run was cancelled, "results N" for a finished one with N assertions, else what was wrong.
std::vector<std::string> read_documents(std::vector<std::string> const& paths)
{
    std::string command = "python3 -c '\n"
                          "import json,sys\n"
                          "for p in sys.argv[1:]:\n"
                          "  try:\n"
                          "    d=json.load(open(p))\n"
                          "    print(\"cancelled\" if \"The run was cancelled.\" in d[\"errors\"] else "
                          "\"results %d\" % len(d[\"results\"]))\n"
                          "  except Exception as e: print(\"unreadable: %s\" % repr(e)[:200])\n"
                          "'";
    for (std::string const& path : paths)
        command += " " + path;
    std::vector<std::string> lines;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string line;
        for (int c; (c = std::fgetc(pipe)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
        pclose(pipe);
    }
    return lines;
}

// An interrupt, termination or hang-up at a random moment from the process's start (the program's
// first instruction: a signal sent before it is held back until then) to after the end of its run:
// every run ends with status 0 or 1, never by the signal, and its JSON document parses; a run that
// ended with status 1 says in its document that it was cancelled, and a check that waits for the
// cancellation always does. Half the runs check a script that passes, half one that waits. Prints the
// median and largest time from the signal to the end of the run.
TEST(Signals, ASignalAtAnyMomentFromTheStartEndsTheRunInOrder)
{
    auto arguments = [](std::string const& script) {
        return std::vector<std::string>{"--quiet", "--format", "json", script};
    };
    // The moments span a whole run that is left alone, start-up and shut-down included, and a quarter more.
    auto const alone_start = std::chrono::steady_clock::now();
    ProgramResult const alone = run_program(arguments(pass_script));
    ASSERT_EQ(alone.status, 0) << alone.err;
    auto const span = std::chrono::duration_cast<std::chrono::microseconds>(
        (std::chrono::steady_clock::now() - alone_start) * 5 / 4);
    int const signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct Run {
        bool waits = false;
        int status = -1;
        std::string document;
        double latency = 0; // seconds from the signal to the end
    };
    std::vector<Run> runs(CORVANE_SIGNAL_RUNS);
    std::string const folder = testing::TempDir() + "signals_" + std::to_string(getpid()) + "_";
    auto run_some = [&](int first) {
        std::minstd_rand random(static_cast<unsigned>(std::random_device{}()) + static_cast<unsigned>(first));
        for (int index = first; index < CORVANE_SIGNAL_RUNS; index += 4) {
            Run& run = runs[static_cast<std::size_t>(index)];
            run.waits = index % 2 == 0;
            RunningProgram::Settings settings{arguments(run.waits ? wait_script : pass_script), {}, {}, {}};
            settings.blocked_signals = {SIGINT, SIGTERM, SIGHUP};
            auto const moment = std::chrono::microseconds(
                std::uniform_int_distribution<std::int64_t>(0, span.count())(random));
            auto const start = std::chrono::steady_clock::now();
            RunningProgram program(settings);
            std::this_thread::sleep_until(start + moment);
            program.send(signals[index % 3]);
            auto const sent = std::chrono::steady_clock::now();
            ProgramResult const result = program.finish();
            run.latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
            EXPECT_EQ(result.signal, 0) << "run " << index;
            run.status = result.status;
            run.document = folder + std::to_string(index) + ".json";
            std::ofstream(run.document, std::ios::binary) << result.out;
        }
    };
    std::vector<std::thread> threads;
    for (int first = 0; first < 4; ++first)
        threads.emplace_back(run_some, first);
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::string> paths;
    std::vector<double> latencies;
    for (Run const& run : runs) {
        paths.push_back(run.document);
        latencies.push_back(run.latency);
    }
    std::vector<std::string> const documents = read_documents(paths);
    ASSERT_EQ(documents.size(), runs.size());
    for (std::size_t index = 0; index < runs.size(); ++index) {
        Run const& run = runs[index];
        std::remove(run.document.c_str());
        std::string const where = "run " + std::to_string(index) + (run.waits ? " (waiting)" : " (passing)");
        EXPECT_TRUE(run.status == 0 || run.status == 1) << where << ": status " << run.status;
        if (run.status == 1 || run.waits)
            EXPECT_EQ(documents[index], "cancelled") << where << ", status " << run.status;
        else
            EXPECT_EQ(documents[index], "results 1") << where;
    }
    std::sort(latencies.begin(), latencies.end());
    std::cout << runs.size() << " runs, signals within " << std::chrono::duration<double>(span).count()
              << " s of the start; from the signal to the end: median " << latencies[latencies.size() / 2]
              << " s, largest " << latencies.back() << " s" << std::endl;
}

} // namespace
} // namespace Corvane::Testing
