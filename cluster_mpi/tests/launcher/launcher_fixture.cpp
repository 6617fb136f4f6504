/*
 * Builds command lines for MPI jobs, runs them and cuts their output into pieces that tests can
 * compare. Jobs and direct runs go through the same timeout prefix, so a hang ends with a status
 * instead of blocking the test. A finished job is read back from per-rank error files in a
 * temporary folder, while the killing check watches a running job's error stream and acts on it
 * midway.
 */
#include "launcher_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Corvane::Testing {

std::string contents_of(std::filesystem::path const& file)
{
    // A file that cannot be opened yields no characters, so the result is an empty string.
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

TemporaryFolder::TemporaryFolder()
{
    // The process id separates concurrent test programs and the counter separates folders within
    // one; a leftover of the same name is cleared below.
    static std::atomic<int> folders{0};
    path_ = std::filesystem::temp_directory_path() /
            ("corvane_cluster_job_" + std::to_string(getpid()) + "_" + std::to_string(folders++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder()
{
    std::filesystem::remove_all(path_);
}

bool document_parses(std::string const& document)
{
    // timeout passes on python3's exit status, which is nonzero when json.loads raises.
    ProgramResult const result = run_program(
        {{"-k", "10", job_time_out, "python3", "-c", "import json, sys; json.loads(sys.stdin.read())"}, {}, {}, document});
    return result.status == 0;
}

std::vector<std::string> job_arguments(int ranks, std::vector<std::string> const& launcher_options,
                                       std::vector<std::string> const& command)
{
    // Order matters: timeout's options, the launcher, its options, then the program, whose own
    // arguments must come last.
    std::vector<std::string> arguments{"-k", "10", job_time_out, MPIEXEC, "-n", std::to_string(ranks)};
    arguments.insert(arguments.end(), launcher_options.begin(), launcher_options.end());
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

JobResult run_job(int ranks, std::vector<std::string> const& command, Environment const& environment,
                  std::vector<std::string> const& launcher_options)
{
    TemporaryFolder const folder;
    // The launcher replaces %r with the rank, giving err.0, err.1 and so on, the names read back
    // below.
    std::vector<std::string> options{"-errfile-pattern=" + (folder.path() / "err.%r").string()};
    options.insert(options.end(), launcher_options.begin(), launcher_options.end());
    JobResult job;
    auto const start = std::chrono::steady_clock::now();
    job.launcher = run_program({job_arguments(ranks, options, command), environment, {}, {}});
    job.elapsed = std::chrono::steady_clock::now() - start;
    for (int rank = 0; rank < ranks; ++rank)
        job.rank_errors.push_back(contents_of(folder.path() / ("err." + std::to_string(rank))));
    return job;
}

ProgramResult run_alone(std::vector<std::string> const& command, Environment const& environment)
{
    std::vector<std::string> arguments{"-k", "10", job_time_out};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return run_program({arguments, environment, {}, {}});
}

std::vector<std::string> lines_starting_with(std::string const& text, std::vector<std::string> const& prefixes)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        for (std::string const& prefix : prefixes) {
            if (line.starts_with(prefix)) {
                lines.push_back(line);
                // A line matching several prefixes is kept once.
                break;
            }
        }
    }
    return lines;
}

std::string results_of(std::string const& document)
{
    // The slice stops before the comma: {"results": [],"print_statement_results" gives "results":
    // [] with its quotes.
    std::size_t const start = document.find("\"results\": ");
    std::size_t const end = document.find(",\"print_statement_results\"");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "no results in: " + document;
    return document.substr(start, end - start);
}

void expect_killing_rank_1_ends_the_job(std::vector<std::string> const& command, Environment const& environment,
                                        std::string const& line)
{
    RunningProgram job({job_arguments(2, {}, command), environment, {}, {}});
    ASSERT_TRUE(job.read_error_until(line)) << job.error_read();
    std::smatch pid;
    // The match holds iterators into this string, so pid[1] is used before finish() is called.
    std::string const& trace = job.error_read();
    ASSERT_TRUE(std::regex_search(trace, pid, std::regex("rank 1 pid ([0-9]+)\n"))) << trace;
    // Timing starts at the kill, leaving out start-up and the wait for the line.
    auto const killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(std::stoi(pid[1]), SIGKILL), 0);
    ProgramResult const result = job.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, job_ends_within);
    EXPECT_NE(result.status, 0);
    // timeout exits with 124 when time runs out, which the nonzero check alone would accept.
    EXPECT_NE(result.status, 124) << "the job timed out";
}

} // namespace Corvane::Testing
