#pragma once

// The verdicts an end-to-end script states and the verdicts corvane prints for it: a script marks each
// assertion line with "-- passes" or "-- fails", and the plain report ends each assertion with ": Passed"
// or ": Failed". Shared by the end-to-end tests, with the check that runs the real program on a script.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace Corvane::Testing {

// The verdicts the file's assertions state, in file order ("Passed" or "Failed").
inline std::vector<std::string> stated_verdicts(std::string const& file)
{
    std::ifstream in(file);
    std::vector<std::string> verdicts;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("assert", 0) != 0)
            continue;
        bool const passes = line.find("-- passes") != std::string::npos;
        EXPECT_NE(passes, line.find("-- fails") != std::string::npos) << file << ": " << line;
        verdicts.push_back(passes ? "Passed" : "Failed");
    }
    return verdicts;
}

// The verdicts of the plain report, in order: each assertion ends in ": Passed" or ": Failed" (a long
// assertion text is wrapped over several lines).
inline std::vector<std::string> printed_verdicts(std::string const& output)
{
    std::istringstream in(output);
    std::vector<std::string> verdicts;
    for (std::string line; std::getline(in, line);)
        for (char const* verdict : {"Passed", "Failed"})
            if (line.ends_with(std::string(": ") + verdict))
                verdicts.push_back(verdict);
    return verdicts;
}

// Runs the real program on the script and expects each assertion to be printed with its stated verdict,
// nothing on standard error and exit status 0.
inline void expect_stated_verdicts_printed(std::string const& file)
{
    std::vector<std::string> const stated = stated_verdicts(file);
    ASSERT_FALSE(stated.empty());
    ProgramResult const result = run_program({"--format", "plain", "--quiet", "--brief", file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(printed_verdicts(result.out), stated) << result.out;
}

} // namespace Corvane::Testing
