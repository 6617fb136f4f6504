#pragma once

// The verdicts an end-to-end script states and the verdicts corvane prints for it: a script marks each
// assertion line with "-- passes" or "-- fails", and the plain report ends each assertion with ": Passed"
// or ": Failed". Shared by the end-to-end test programs; it runs nothing itself.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

} // namespace Corvane::Testing
