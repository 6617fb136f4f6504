// The command line of corvane: help, version, the refusals in their order,
// the format texts and what is left to a remote run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

// Runs of blanks and line ends become one space: the option library wraps
// descriptions at its line length.
std::string words(std::string const& text)
{
    // Blanks at the start are dropped because nothing is joined yet, and a run at the end leaves
    // one space: "  a \n  b\n" becomes "a b ". Callers pass both the output and the wanted text
    // through here, so the two stay comparable.
    std::string joined;
    for (char c : text) {
        bool const blank = c == ' ' || c == '\n';
        if (!blank)
            joined += c;
        else if (!joined.empty() && joined.back() != ' ')
            joined += ' ';
    }
    return joined;
}

TEST(CommandLine, HelpShowsTheVisibleGroupsAndNothingElseRuns)
{
    // Help wins over every refusal that would follow the parse.
    ProgramResult const result =
        run_program({"--help", "--brief", "--divide", "--remote", "host", "--archive", "a.arc"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Used twice below: joined into one entry of the ordered search, where the indents vanish, and
    // line by line for the layout check, where they count.
    std::vector<std::string> const format_lines{
        "The format. This should be either:",
        "  colour for human-readable colour output.",
        "  plain for human-readable non-colour output.",
        "  json for machine-readable JSON output.",
        "  framed_json for machine-readable JSON output,",
        "    with one JSON object per assertion.",
        "  xml for machine-readable XML output.",
        "  yaml for machine-readable YAML output.",
        "Format specifications for the machine-readable formats can be found in the manual."};
    std::string format_text;
    // The space after the last line stays in the wanted text as a single one. It matches the line
    // end that follows "manual." in the output.
    for (std::string const& line : format_lines)
        format_text += line + " ";
    // The order of the entries is part of the test, since each is searched for from the end of the
    // one before.
    std::vector<std::string> const in_order{
        "General Options:",
        "--archive arg Creates an archive of the input files.",
        "-b [ --brief ] Only outputs the result of each assertion and does not include the counterexample.",
        "-d [ --divide ] Divide counterexamples.",
        "-f [ --format ] arg (=colour) " + format_text,
        "-h [ --help ] Print this help message.",
        "--remote arg Runs corvane on a remote server via ssh.",
        "--remote-path arg (=corvane) The path to corvane on the remote server.",
        "--reveal-taus Unhides taus in the top-level counterexamples.",
        "-q [ --quiet ] Supresses output logging.",
        "-t [ --typecheck ] Typechecks the file and then exits without checking refinements.",
        "-v [ --version ] Prints the version of Orvel being used.",
        "Refinement Options:",
        "--refinement-desired-counterexample-count",
    };
    std::string const out = words(result.out);
    std::size_t at = 0;
    for (std::string const& text : in_order) {
        std::size_t const found = out.find(words(text), at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << result.out;
        // Moving past the match keeps a later entry from being found in text that an earlier one
        // has used up.
        at = found + words(text).size();
    }
    // Each line of the format's text starts a line of its own, indented as written.
    std::string const column(40, ' ');
    // Starts at 1 because the first line follows "-f [ --format ] arg (=colour)" on the same line.
    // Twenty characters, such as "  colour for human-r", are enough to recognise a line, wherever
    // the rest of it wraps.
    for (std::size_t i = 1; i < format_lines.size(); ++i)
        EXPECT_NE(result.out.find("\n" + column + format_lines[i].substr(0, 20)), std::string::npos) << format_lines[i];
    // These searches use the raw output. The program does take --monitor-stdout, as the document
    // tests pass it, yet help must not list it.
    EXPECT_EQ(result.out.find("input-file"), std::string::npos);
    EXPECT_EQ(result.out.find("monitor-stdout"), std::string::npos);
    EXPECT_EQ(result.out.find("Hidden Options"), std::string::npos);
}

TEST(CommandLine, VersionNamesTheBuild)
{
    ProgramResult const result = run_program({"--version", pass_script});
    ASSERT_EQ(result.status, 0);
    // rfind from position 0 tries that position alone, so this is a prefix test. It asserts
    // because the substr below would throw on an output shorter than two characters.
    ASSERT_EQ(result.out.rfind("4.2.7 (", 0), 0u) << result.out;
    // 7 characters up to the bracket, 40 inside it and 2 for ")\n" make 49. An exact length also
    // shows that the script given as well printed nothing.
    EXPECT_EQ(result.out.size(), std::string("4.2.7 (").size() + 40 + 2) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - 2), ")\n");
}

TEST(CommandLine, RefusalsEndWithStatusOneAndTheirMessage)
{
    struct Case {
        char const* name;
        std::vector<std::string> arguments;
        std::string message;
    };
    // Every case but the first names a script that could be checked, so the missing input cannot
    // be what ends the run.
    std::vector<Case> const cases{
        {"no input files", {"--quiet"}, "No input files were specified\n"},
        {"remote with archive",
         {"--remote", "host", "--archive", "a.arc", pass_script},
         "--remote and --archive may not be specified at the same time.\n"},
        {"brief and divide",
         {"--brief", "--divide", pass_script},
         "Only one of --brief, --divide, and --reveal-taus may be specified.\n"},
        {"divide and reveal-taus",
         {"-d", "--reveal-taus", pass_script},
         "Only one of --brief, --divide, and --reveal-taus may be specified.\n"},
        {"engine option refused",
         {"--refinement-desired-counterexample-count", "0", pass_script},
         "refinement-desired-counterexample-count: Must be greater than 0.\n"},
        {"unknown option", {"--frobnicate", pass_script}, "unrecognised option '--frobnicate'\n"},
        {"format in other letter case",
         {"--format", "Colour", pass_script},
         "the argument ('Colour') for option '--format' is invalid\n"},
    };
    for (Case const& c : cases) {
        ProgramResult const result = run_program(c.arguments);
        EXPECT_EQ(result.status, 1) << c.name;
        // Equality, not a search: the message has to be the whole of standard error, with no usage
        // text or second refusal around it.
        EXPECT_EQ(result.err, c.message) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
    }
}

TEST(CommandLine, ColorIsAcceptedAsColour)
{
    ProgramResult const result = run_program({"--format", "color", "--quiet", "--brief", pass_script});
    EXPECT_EQ(result.status, 0) << result.err;
    // With --quiet and --brief the assertion's line is the whole output. "\x1b[32m" switches to
    // green and "\x1b[m" resets; each hex escape ends at the "[", which is no hex digit.
    EXPECT_EQ(result.out, "P [T= Q: \x1b[32mPassed\x1b[m\n");
}

TEST(CommandLine, WithRemoteTheCounterexampleOptionsAreLeftToTheRemoteSide)
{
    // Without --remote, both the --brief and --divide pair and the count of 0 would be refused, as
    // the cases above show. The status is not compared, because it depends on what ssh makes of
    // the name "host".
    ProgramResult const result = run_program(
        {"--remote", "host", "--brief", "--divide", "--refinement-desired-counterexample-count", "0", pass_script});
    EXPECT_EQ(result.err.find("Only one of"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Must be greater than 0."), std::string::npos) << result.err;
}

} // namespace
} // namespace Corvane::Testing
