// The program end to end: corvane loads every example script through the CSPM session, checks every
// assertion and reports each with the verdict its comment states ("-- passes" or "-- fails"), in every
// format; the documents of the machine-readable formats are read back by independent parsers. The
// print statements of the datatypes example give the values their comments state.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "document_summary.h"
#include "example_scripts.h"
#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

class ExampleScripts : public ::testing::TestWithParam<std::tuple<char const*, char const*>> {};

TEST_P(ExampleScripts, EveryAssertionGetsTheVerdictItsCommentStates)
{
    auto const [name, format] = GetParam();
    std::string const file = example(name);
    if (std::string(format) == "plain") {
        expect_stated_verdicts_printed(file);
        return;
    }
    std::vector<std::string> const stated = stated_verdicts(file);
    ASSERT_FALSE(stated.empty());
    // With counterexamples, so that every failed check's behaviours are written too; two workers, as on
    // the CI machine (the store matrix covers the other worker counts).
    ProgramResult const result = run_program({"--format", format, "--quiet", "--refinement-bfs-workers", "2", file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    DocumentSummary const summary = summarise_documents(format, result.out);
    ASSERT_TRUE(summary.parsed) << summary.problem << "\n" << result.out.substr(0, 2000);
    EXPECT_EQ(summary.outcomes("assertion"), stated);
    EXPECT_EQ(summary.of_kind("error").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Corvane, ExampleScripts,
                         ::testing::Combine(::testing::ValuesIn(example_names),
                                            ::testing::Values("plain", "json", "framed_json", "xml", "yaml")),
                         [](auto const& info) {
                             std::string const name = std::get<0>(info.param);
                             return name.substr(0, name.find('.')) + "_" + std::get<1>(info.param);
                         });

TEST(ExampleScripts, TheStatedVerdictsCountEveryAssertionOfTheExamples)
{
    std::size_t assertions = 0;
    for (char const* name : example_names)
        assertions += stated_verdicts(example(name)).size();
    EXPECT_EQ(assertions, 89u);
}

// The value a print statement's comment states: the comment may go on after the value (", the
// sequence ..." or ": why"), so a stated text that starts with the value and a comma or colon matches.
bool matches_comment(std::string const& value, std::string const& comment)
{
    return comment == value ||
           (comment.starts_with(value) && (comment[value.size()] == ',' || comment[value.size()] == ':'));
}

TEST(ExampleScripts, PrintStatementsGiveTheValuesTheirCommentsState)
{
    std::string const file = example("datatypes_functions.csp");
    std::vector<std::string> comments;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("print "))
            comments.push_back(line.substr(line.find("-- ") + 3));
    for (char const* format : {"json", "framed_json", "xml", "yaml"}) {
        ProgramResult const result = run_program({"--format", format, "--quiet", "--brief", file});
        EXPECT_EQ(result.status, 0) << result.err;
        DocumentSummary const summary = summarise_documents(format, result.out);
        ASSERT_TRUE(summary.parsed) << summary.problem;
        std::vector<std::string> const values = summary.outcomes("print");
        ASSERT_EQ(values.size(), comments.size()) << format;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_TRUE(matches_comment(values[i], comments[i]))
                << format << ": " << summary.of_kind("print")[i][1] << " = " << values[i] << ", stated " << comments[i];
        }
    }
}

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
