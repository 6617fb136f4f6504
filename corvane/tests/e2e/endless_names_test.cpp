// A process with endlessly many names, as a script that asserts it deadlock free has it: while its
// names are found the run shows how many, every second, and a cancellation after millions of them
// ends the run at once with a complete report.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "document_summary.h"
#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

std::string const endless_script = "channel tick\n"
                                   "Count(n) = tick -> Count(n + 1)\n"
                                   "assert Count(0) :[deadlock free]\n";

// The process counts of the status lines "Found N processes including M names" in the text, in order;
// each line's names are at most its processes.
std::vector<unsigned long> processes_found(std::string const& text)
{
    static std::regex const status(R"( *Found (\d+) processes including (\d+) names)");
    std::vector<unsigned long> counts;
    std::istringstream lines(text);
    std::smatch found;
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, found, status))
            continue;
        counts.push_back(std::stoul(found[1]));
        EXPECT_LE(std::stoul(found[2]), counts.back()) << line;
    }
    return counts;
}

std::size_t occurrences(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// SIGTERM once the status lines show more than a million processes, in JSON (status lines on standard
// error) and in the human format (on standard output), one run after the other: each ends with status 1
// within a few seconds of processor time (freeing what it built piece by piece took far longer; the
// processor time, unlike the time on the clock, does not grow on a loaded machine), the document
// parses, and the human report says once why it stopped.
TEST(EndlessNames, ACancelAfterAMillionProcessesEndsTheRunAtOnce)
{
    ScratchFile const script("endless.csp", endless_script);
    struct Run {
        std::string format;
        std::unique_ptr<RunningProgram> program;
    };
    // Generous: a loaded machine finds a million processes in well under a minute.
    Launch launch;
    launch.deadline = std::chrono::minutes(4);
    for (char const* format : {"json", "plain"}) {
        RunningProgram::Settings const settings{{"--format", format, script.path()}, {}, {}, {}};
        Run run{format, std::make_unique<RunningProgram>(settings, launch)};
        RunningProgram& program = *run.program;
        bool const human = run.format == "plain";
        auto const& status_lines = human ? program.output_read() : program.error_read();
        ASSERT_TRUE(program.read_until([&] {
            std::vector<unsigned long> const counts = processes_found(status_lines);
            return !counts.empty() && counts.back() > 1000000;
        })) << run.format;
        auto const before = program.cpu_time();
        program.send(SIGTERM);
        ProgramResult const result = program.finish();
        EXPECT_LT(result.cpu_time - before, std::chrono::seconds(5)) << run.format;
        EXPECT_EQ(result.signal, 0) << run.format;
        EXPECT_EQ(result.status, 1) << run.format;
        EXPECT_EQ(occurrences(result.err, "Cancelling due to Unknown\n"), 1u) << run.format << ": " << result.err;
        if (human) {
            EXPECT_EQ(result.out.find("Result:"), std::string::npos) << result.out;
        } else {
            DocumentSummary const summary = summarise_documents(run.format, result.out);
            EXPECT_TRUE(summary.parsed) << summary.problem << "\n" << result.out;
            EXPECT_TRUE(summary.of_kind("assertion").empty()) << result.out;
        }
    }
}

// Cancelled at 5 seconds, the plain report has shown at least three status lines by then, each with
// more processes than the one before.
TEST(EndlessNames, StatusLinesShowTheProcessesFoundWhileTheyAreFound)
{
    ScratchFile const script("endless.csp", endless_script);
    RunningProgram program({{"--format", "plain", script.path()}, {}, {}, {}});
    ASSERT_TRUE(program.read_output_until("    Log:\n"));
    program.read_for(std::chrono::seconds(5));
    std::string const shown = program.output_read();
    program.send(SIGTERM);
    ProgramResult const result = program.finish();
    EXPECT_EQ(result.status, 1);
    std::vector<unsigned long> const counts = processes_found(shown);
    ASSERT_GE(counts.size(), 3u) << shown;
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_GT(counts[i], counts[i - 1]) << shown;
}

} // namespace
} // namespace Corvane::Testing
