// The human-readable report against golden files written from its layout:
// one file per counterexample kind and mode, the brief and typecheck modes,
// colour marks and the user's digit grouping.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

// Reads in binary mode so that the comparison is byte for byte. A file that cannot be opened gives
// an empty string, which then differs from any report that has text.
std::string golden(std::string const& name)
{
    std::ifstream in(std::string(GOLDEN) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Plain and quiet, in the classic locale.
ProgramResult run_plain(std::vector<std::string> arguments)
{
    // The fixed options go in front of the caller's, so "--brief" and a script become "--format
    // plain --quiet --brief script".
    arguments.insert(arguments.begin(), {"--format", "plain", "--quiet"});
    // LC_ALL outranks LANG and the other locale variables, so the digits do not depend on the
    // machine's settings.
    return run_program({arguments, {{"LC_ALL", "C"}, {"LANG", std::nullopt}}, {}, {}});
}

TEST(HumanReport, MatchesTheGoldenFiles)
{
    struct Case {
        char const* script;
        char const* mode;
        char const* golden;
    };
    // hidden.csp appears twice because each of its two modes has a golden file of its own. A null
    // mode adds no option.
    std::vector<Case> const cases{
        {"pass.csp", nullptr, "pass.txt"},
        {"trace.csp", nullptr, "trace.txt"},
        {"failure.csp", nullptr, "failure.txt"},
        {"deadlock.csp", nullptr, "deadlock.txt"},
        {"divergence.csp", nullptr, "divergence.txt"},
        {"hidden.csp", "--reveal-taus", "hidden_reveal_taus.txt"},
        {"hidden.csp", "--divide", "hidden_divide.txt"},
        {"mixed.csp", "--brief", "mixed_brief.txt"},
    };
    for (Case const& c : cases) {
        std::vector<std::string> arguments{fixture(c.script)};
        if (c.mode)
            arguments.insert(arguments.begin(), c.mode);
        ProgramResult const result = run_plain(arguments);
        EXPECT_EQ(result.status, 0) << c.golden << "\n" << result.err;
        EXPECT_EQ(result.out, golden(c.golden)) << c.golden;
    }
}

// mixed.csp holds one passing and one failing assertion, so the empty standard output shows that
// neither was checked. The warnings appear although run_plain passes --quiet.
TEST(HumanReport, WarningsGoToStandardErrorAndTypecheckChecksNothing)
{
    ProgramResult const result = run_plain({"--typecheck", fixture("mixed.csp")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "mixed.csp:1:1-4: Pattern match is not exhaustive\nmixed.csp:3:1-2: Unused name X\n");
}

TEST(HumanReport, ColourWrapsTheVerdictsAndPlainWritesNoEscape)
{
    std::vector<std::string> const scripts{fixture("pass.csp"), fixture("trace.csp")};
    // No --format is given here, so colour is the default even though the output is captured.
    ProgramResult const coloured = run_program({"--quiet", scripts[0], scripts[1]});
    EXPECT_NE(coloured.out.find("Result: \x1b[32mPassed\x1b[m\n"), std::string::npos) << coloured.out;
    EXPECT_NE(coloured.out.find("Result: \x1b[31mFailed\x1b[m\n"), std::string::npos) << coloured.out;
    ProgramResult const plain = run_plain(scripts);
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    // The reports of two files follow each other with nothing between them, so the two golden
    // texts can simply be joined.
    EXPECT_EQ(plain.out, golden("pass.txt") + golden("trace.txt"));
}

TEST(HumanReport, VisitedStatesFollowTheUsersDigitGrouping)
{
    ProgramResult const result =
        run_program({{"--format", "plain", "--quiet", fixture("pass.csp")}, {{"LC_ALL", "en_US.UTF-8"}}, {}, {}});
    // Ungrouped digits mean that the program fell back to the classic locale, which says nothing
    // about grouping, so the test is skipped instead of failed.
    if (result.out.find("1234567") != std::string::npos)
        GTEST_SKIP() << "the en_US.UTF-8 locale is not installed (tools/setup generates it)";
    EXPECT_NE(result.out.find("Visited States: 1,234,567\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Visited Transitions: 2,469,134\n"), std::string::npos) << result.out;
}

// LC_ALL would outrank LANG, so it is given no value here and the unknown name in LANG is the one
// that counts.
TEST(HumanReport, AnUnknownLocaleFallsBackToTheClassicOne)
{
    ProgramResult const result = run_program({{"--format", "plain", "--quiet", fixture("pass.csp")},
                                              {{"LC_ALL", std::nullopt}, {"LANG", "xx_NOWHERE.UTF-8"}},
                                              {},
                                              {}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, golden("pass.txt"));
}

TEST(HumanReport, ProgressLinesFallUnderTheLogLineIndentedByEight)
{
    RunningProgram program({{"--format", "plain", fixture("busy.csp")}, {}, {}, {}});
    // The eight spaces in the awaited text are the indentation check itself. The wait also makes
    // sure that the check is running before the interrupt is sent.
    ASSERT_TRUE(program.read_output_until("        Still checking\n"));
    program.send(SIGINT);
    ProgramResult const result = program.finish();
    // Searching backwards from position 0 tests for a prefix. What follows depends on when the
    // signal arrives and is not compared.
    EXPECT_EQ(result.out.rfind("P [T= BUSY:\n    Log:\n", 0), 0u) << result.out;
}

} // namespace
} // namespace Corvane::Testing
