// The program end to end: corvane loads example scripts through the CSPM session, checks every
// assertion and prints each with the verdict its comment states ("-- passes" or "-- fails").

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/verdicts.h"
#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

std::string example(std::string const& name)
{
    return std::string(CORVANE_EXAMPLES_DIR) + "/" + name;
}

class ExampleScripts : public ::testing::TestWithParam<char const*> {};

TEST_P(ExampleScripts, EveryAssertionIsPrintedWithTheVerdictItsCommentStates)
{
    expect_stated_verdicts_printed(example(GetParam()));
}

// The faster examples; the example test of the CSPM session library covers every file.
INSTANTIATE_TEST_SUITE_P(Corvane, ExampleScripts,
                         ::testing::Values("alternating_bit.csp", "datatypes_functions.csp", "dining_philosophers.csp",
                                           "mutual_exclusion.csp", "token_ring.csp"),
                         [](auto const& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// The default, coloured report of the README's example: a result line per assertion.
TEST(DefaultReport, GivesEachAssertionOfTheREADMEsExampleItsResult)
{
    std::string const file = example("dining_philosophers.csp");
    ProgramResult const result = run_program({file});
    EXPECT_EQ(result.status, 0) << result.err;
    std::size_t results = 0;
    for (std::size_t at = result.out.find("Result: "); at != std::string::npos;
         at = result.out.find("Result: ", at + 1))
        ++results;
    EXPECT_EQ(results, stated_verdicts(file).size()) << result.out;
}

} // namespace
} // namespace Corvane::Testing
