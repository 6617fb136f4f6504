// The examples end to end: each file loads through the session factory into a CSPM session, and every
// assertion, compiled and checked, gives the verdict its comment states ("-- passes" or "-- fails").
#include <algorithm>
#include <typeinfo>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assertions/assertion.h"
#include "cspm/csp_session.h"
#include "example_files.h"
#include "errors/compiler_error.h"
#include "refinement/assertion.h"
#include "sessions/session_factory.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

using Testing::example_files;

// The verdicts the file's assertions state, in file order (true: passes).
std::vector<bool> stated_verdicts(std::filesystem::path const& file)
{
    std::ifstream in(file);
    std::vector<bool> verdicts;
    for (std::string line; std::getline(in, line);) {
        // Only a line that has the keyword at its very start counts; an indented or commented-out
        // assertion is skipped.
        if (line.rfind("assert", 0) != 0)
            continue;
        bool passes = line.find("-- passes") != std::string::npos;
        bool fails = line.find("-- fails") != std::string::npos;
        // Exactly one of the two markers must be there. With neither or both the test fails but a
        // verdict is still added, so later verdicts stay in step with their assertions.
        EXPECT_NE(passes, fails) << file << ": " << line;
        verdicts.push_back(passes);
    }
    return verdicts;
}

// Gives a failure message some text for any compiler error: the error's own when it is
// preformatted, otherwise the name of its dynamic type.
std::string describe(CompilerError const& error)
{
    if (auto const* text = dynamic_cast<PreFormattedError const*>(&error))
        return text->text();
    return typeid(error).name();
}

// The lines of `file` that open with `keyword`, numbered from 1.
std::vector<int> lines_opening_with(std::filesystem::path const& file, std::string const& keyword)
{
    std::ifstream in(file);
    std::vector<int> lines;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // The added space keeps longer words out: with "print", a line starting "printer" does not
        // count.
        if (line.rfind(keyword + " ", 0) == 0)
            lines.push_back(number);
    }
    return lines;
}

// The line of a location "file:line:col-col" (or "file:line:col-line:col").
int line_of(std::string const& location)
{
    std::smatch match;
    // For "a.csp:12:1-5" the first group is 12. The path part may not contain a colon.
    EXPECT_TRUE(std::regex_search(location, match, std::regex(R"(^[^:]*:(\d+):)"))) << location;
    // The expectation above does not stop the test, so a location that did not match comes here
    // and gives 0, which equals no real line number.
    return match.empty() ? 0 : std::stoi(match[1]);
}

TEST(Examples, EachLoadsThroughTheFactoryIntoACSPSessionWithItsAssertionsAndPrintStatementsInFileOrder)
{
    struct Case {
        char const* file;
        size_t assertions;
        size_t print_statements;
    };
    // The counts are written out rather than taken from the files: if the session and the line
    // scan both missed the same assertion, comparing them with each other would not show it.
    Case const cases[] = {
        {"alternating_bit.csp", 6, 0},      {"bounded_buffer.csp", 11, 0},     {"compression_renaming.csp", 41, 0},
        {"datatypes_functions.csp", 5, 45}, {"dining_philosophers.csp", 9, 0}, {"mutual_exclusion.csp", 5, 0},
        {"token_ring.csp", 7, 0},           {"towers_of_hanoi.csp", 5, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::path const file = std::filesystem::path(CORVANE_EXAMPLES_DIR) / c.file;
        std::unique_ptr<Session> session = SessionFactory::load_file_into_session(file.string()).first;
        // The factory returns a general Session, so the cast checks that it chose the CSPM kind.
        // The test stops here otherwise.
        ASSERT_NE(dynamic_cast<CSPSession*>(session.get()), nullptr);

        std::vector<int> assertion_lines;
        auto [first, last] = session->assertions();
        for (auto it = first; it != last; ++it)
            assertion_lines.push_back(line_of((*it)->source_location()));
        EXPECT_EQ(assertion_lines.size(), c.assertions);
        // Comparing whole vectors checks order as well as content: the same lines in another order
        // fail.
        EXPECT_EQ(assertion_lines, lines_opening_with(file, "assert"));

        std::vector<int> print_lines;
        auto [first_print, last_print] = session->print_statements();
        for (auto it = first_print; it != last_print; ++it) {
            print_lines.push_back(line_of(it->location));
            EXPECT_FALSE(it->expression.empty()) << it->location;
        }
        EXPECT_EQ(print_lines.size(), c.print_statements);
        EXPECT_EQ(print_lines, lines_opening_with(file, "print"));
    }
}

TEST(Examples, EveryAssertionGivesTheVerdictItsCommentStates)
{
    size_t checked = 0;
    for (std::filesystem::path const& file : example_files()) {
        SCOPED_TRACE(file.filename().string());
        std::unique_ptr<Session> session;
        try {
            session = SessionFactory::load_file_into_session(file.string()).first;
        } catch (PreFormattedError const& e) {
            // FAIL leaves the test function, so the first example that does not load ends the test
            // and later files are not tried.
            FAIL() << e.text();
        }
        std::vector<bool> verdicts = stated_verdicts(file);
        // Pairs the assertions with the stated verdicts by position, so it has to advance exactly
        // once for each assertion, whatever its outcome.
        size_t index = 0;
        auto [first, last] = session->assertions();
        for (auto it = first; it != last; ++it) {
            Assertion& assertion = **it;
            // Stops before verdicts[index] would be read past its end, when the session has more
            // assertions than the file states.
            ASSERT_LT(index, verdicts.size());
            boost::intrusive_ptr<Corvane::Assertion> compiled;
            try {
                compiled = assertion.compile(nullptr, nullptr);
            } catch (CompilerError const& e) {
                ADD_FAILURE() << assertion.source_location() << ": " << describe(e);
                // An assertion that fails to compile still uses up its verdict; otherwise each
                // later one would be held against its predecessor's.
                ++index;
                continue;
            }
            compiled->execute(nullptr, nullptr);
            // A check that did not run has no verdict to compare, so this comes before passed() is
            // read.
            ASSERT_TRUE(compiled->executed());
            EXPECT_EQ(compiled->passed(), verdicts[index]) << assertion.source_location();
            ++index;
        }
        // The opposite case to the bound in the loop: verdicts left over mean that the session
        // lost assertions.
        EXPECT_EQ(index, verdicts.size());
        checked += index;
    }
    // The sum of the assertion counts in the table of the test above: 6 + 11 + 41 + 5 + 9 + 5 + 7
    // + 5. It also keeps the test from passing on an empty folder, where the loop would check
    // nothing.
    EXPECT_EQ(checked, 89u);
}

// A has-trace check follows hidden steps between the trace's events; without a model it is checked in FD,
// where a divergence after a proper prefix of the trace fails it.
TEST(Examples, HasTraceFollowsHiddenStepsAndFailsInFDOnADivergenceBeforeTheTraceEnds)
{
    CSPSession session;
    session.load_string_as_file("hidden.csp", R"(channel a, b, c
P = (a -> b -> a -> c -> STOP) \ {a}
LOOP = a -> LOOP [] b -> c -> STOP
Q = LOOP \ {a}
assert P :[has trace [T]]: <b, c>
assert P :[has trace [F]]: <b, c>
assert P :[has trace]: <b, c>
assert Q :[has trace [T]]: <b, c>
assert Q :[has trace [F]]: <b, c>
assert Q :[has trace]: <b, c>
assert Q :[has trace]: <>
)");
    // In script order. P does b and c with hidden steps around them, so its three checks pass. Q
    // can repeat the hidden a forever before b, a divergence after the empty trace. T and F do not
    // count it, but FD does, so the sixth check fails. The last passes because the empty trace has
    // no proper prefix.
    std::vector<bool> const expected = {true, true, true, true, true, false, true};
    std::vector<bool> verdicts;
    auto [first, last] = session.assertions();
    for (auto it = first; it != last; ++it) {
        boost::intrusive_ptr<Corvane::Assertion> compiled = (*it)->compile(nullptr, nullptr);
        compiled->execute(nullptr, nullptr);
        verdicts.push_back(compiled->passed());
    }
    EXPECT_EQ(verdicts, expected);
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
