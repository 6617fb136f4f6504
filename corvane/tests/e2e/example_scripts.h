#pragma once

// The example scripts of the project and the verdicts their comments state: each assertion line
// ends in "-- passes" or "-- fails".

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace Corvane::Testing {

inline std::array<char const*, 8> const example_names{
    "alternating_bit.csp",     "bounded_buffer.csp",   "compression_renaming.csp", "datatypes_functions.csp",
    "dining_philosophers.csp", "mutual_exclusion.csp", "token_ring.csp",           "towers_of_hanoi.csp"};

inline std::string example(std::string const& name)
{
    return std::string(CORVANE_EXAMPLES_DIR) + "/" + name;
}

// The verdicts the file's assertions state, in file order: "passed" or "failed".
inline std::vector<std::string> stated_verdicts(std::string const& file)
{
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> verdicts;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("assert"))
            continue;
        bool const passes = line.find("-- passes") != std::string::npos;
        EXPECT_NE(passes, line.find("-- fails") != std::string::npos) << file << ": " << line;
        verdicts.push_back(passes ? "passed" : "failed");
    }
    return verdicts;
}

} // namespace Corvane::Testing
