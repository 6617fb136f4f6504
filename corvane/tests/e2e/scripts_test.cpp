// The program end to end over scripts written as users write them (course exercises, protocols, puzzles,
// concurrency algorithms, and every operator, compression and assertion form of the language): each
// assertion must be printed with the verdict its comment states. Every script of the scripts folder is a
// case of its own, so CTest may run them side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/verdicts.h"

namespace Corvane::Testing {
namespace {

// The file names of the scripts folder's ".csp" files, sorted.
std::vector<std::string> script_names()
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(CORVANE_SCRIPTS_DIR))
        if (entry.path().extension() == ".csp")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UserScripts : public ::testing::TestWithParam<std::string> {};

TEST_P(UserScripts, EveryAssertionIsPrintedWithTheVerdictItsCommentStates)
{
    expect_stated_verdicts_printed(std::string(CORVANE_SCRIPTS_DIR) + "/" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Corvane, UserScripts, ::testing::ValuesIn(script_names()), [](auto const& info) {
    std::string name = info.param;
    return name.substr(0, name.find('.'));
});

} // namespace
} // namespace Corvane::Testing
