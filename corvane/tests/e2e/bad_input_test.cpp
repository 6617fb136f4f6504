// Bad input to the real program, one table: scripts that do not parse, type-check, include or
// evaluate, models and recursions the engine does not decide, files that cannot be read. In the
// human formats each gives its message (at its span when it has one) on standard error and status
// 1, and the next file is still checked; in every machine-readable format the document still parses
// and records the error where it belongs, and the status is 0. Nothing crashes. Then the unbounded
// check that an interrupt cancels.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "document_summary.h"
#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

// Where the machine-readable document records the problem.
enum class Where {
    nowhere, // no problem at all
    file, // the file's "errors"; no results
    assertion, // the first assertion's "errors"; the second assertion still passes
    print, // the print statement's "errors"
};

struct BadInput {
    char const* name;
    // The script, written to "<name>.csp"; null when `path` names the input as it is.
    char const* script;
    // The lines that the human report's standard error holds (each the start of a line), with
    // "<file>" standing for the input's path; none when the human formats see no problem.
    std::vector<std::string> messages;
    Where where;
    // The text the recorded error holds ("<file>" as above); when empty, the first message.
    std::string recorded = {};
    std::string path = {};
    // Options given before the file.
    std::vector<std::string> options = {};
};

std::string const scratch_folder = (std::filesystem::temp_directory_path() / "corvane_bad_input").string();

// Each bad assertion is followed by one that passes.
std::vector<BadInput> const bad_inputs{
    {"syntax_error",
     "channel a\nP = a -> \nassert P [T= P\n",
     {"<file>:3:1-6: unexpected `assert`: expected an expression", "    assert P [T= P"},
     Where::file},
    {"name_not_in_scope", "P = Q\nassert P [T= P\n", {"<file>:1:5-5: Q is not in scope"}, Where::file},
    {"type_error",
     "channel a\nP = a -> 1\nassert P [T= P\n",
     {"<file>:2:10-10: Couldn't match the expected type Proc with the actual type Int"},
     Where::file},
    {"missing_include",
     "include \"absent.csp\"\n",
     {"<file>:1:1-20: cannot find the included file \"absent.csp\" (looked for "},
     Where::file},
    {"unknown_file",
     nullptr,
     {"cannot read <file>: No such file or directory"},
     Where::file,
     "",
     scratch_folder + "/absent.csp"},
    {"directory", nullptr, {"cannot read <file>: is a directory"}, Where::file, "", scratch_folder},
    // A read that fails part way is an error, not the end of a shorter script.
    {"read_error", nullptr, {"cannot read <file>: Input/output error"}, Where::file, "", "/proc/self/mem"},
    {"empty_file", "", {}, Where::nowhere},
    // Bytes that are not UTF-8 are read as Latin-1.
    {"not_utf8",
     "channel a\nP = a -> \xff\xfe\nassert P [T= P\n",
     {"<file>:2:10-11: \u00ff\u00fe is not in scope"},
     Where::file},
    // The message shows the character, which XML cannot hold: the document must still parse.
    {"control_character",
     "channel a\nP = a -> \x01\nassert P [T= P\n",
     {"<file>:2:10-10: unexpected character `"},
     Where::file},
    {"damaged_archive",
     "PORTABLE/\\ORVEL/\\ARCHIVE\x01\x02\x03",
     {"Could not open <file> as it was corrupt."},
     Where::file},
    {"head_of_empty",
     "channel a : {0..2}\nP = a!head(<>) -> STOP\nassert P [T= P\nassert STOP [T= STOP\n",
     {"<file>:2:7-14: head applied to the empty sequence", "    P = a!head(<>) -> STOP"},
     Where::assertion},
    {"field_out_of_range",
     "channel c : {0..2}\nP = c!5 -> STOP\nassert P [T= P\nassert STOP [T= STOP\n",
     {"<file>:2:6-7: The value 5 is not in the set of values of field 1 of channel c: {0, 1, 2}"},
     Where::assertion},
    {"enumerating_int",
     "channel d : Int\nP = d?x -> STOP\nassert P [T= P\nassert STOP [T= STOP\n",
     {"<file>:2:6-7: Cannot enumerate the infinite set Int"},
     Where::assertion},
    {"model_not_decided",
     "assert STOP [R= STOP\nassert STOP [T= STOP\n",
     {"<file>:1:8-20\n    The semantic model R is not supported for the assertion:\n        STOP [R= STOP"},
     Where::assertion},
    {"recursion_through_interleaving",
     "channel a\nP = a -> (P ||| P)\nassert P [T= P\nassert STOP [T= STOP\n",
     {"An operator that cannot be recursed through was recursed through. In particular, the process:",
      "contains a recursion through the process:\n    P ||| P\n"},
     Where::assertion},
    // With the check off, the recursion is found as the process's transitions are; it is refused at its
    // definition, not left to exhaust the stack.
    {"unguarded_recursion_check_off",
     "channel a\nP = a -> STOP [] P\nassert P :[deadlock free]\nassert STOP [T= STOP\n",
     {"<file>:2:1-18", "    A diallowed immediate recursion was detected. In particular, the process:",
      "    can recurse through only on arguments of operators by the following chain of calls:\n"
      "        P:\n"
      "            a -> STOP [] P\n"
      "        P\n"},
     Where::assertion,
     "",
     "",
     {"--compiler-check-for-immediate-recursions", "off"}},
    // The human formats do not evaluate print statements; the error is located in the file.
    {"print_of_head_of_empty",
     "print head(<>)\n",
     {},
     Where::print,
     "<file>:1:7-14: head applied to the empty sequence"},
};

// Names the case in test names and messages.
void PrintTo(BadInput const& input, std::ostream* out)
{
    *out << input.name;
}

std::string with_file(std::string text, std::string const& path)
{
    for (std::size_t at; (at = text.find("<file>")) != std::string::npos;)
        text.replace(at, 6, path);
    return text;
}

bool holds_line_starting(std::string const& text, std::string const& start)
{
    return text.starts_with(start) || text.find("\n" + start) != std::string::npos;
}

class BadInputs : public ::testing::TestWithParam<BadInput> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(scratch_folder);
        BadInput const& input = GetParam();
        if (input.script == nullptr) {
            path_ = input.path;
            return;
        }
        script_.emplace(std::string(input.name) + (std::string(input.name) == "damaged_archive" ? ".arc" : ".csp"),
                        input.script);
        path_ = script_->path();
    }

    std::string path_;
    std::optional<ScratchFile> script_;
};

// A script checked after the bad one: its one assertion passes.
std::string const good_script = "channel a\nP = a -> P\nassert P [T= a -> P\n";

TEST_P(BadInputs, HumanFormatsGiveTheMessageAndStatusOneAndCheckTheNextFile)
{
    BadInput const& input = GetParam();
    ScratchFile const good("good.csp", good_script);
    std::vector<std::string> arguments{"--format", "plain", "--quiet", "--brief"};
    arguments.insert(arguments.end(), input.options.begin(), input.options.end());
    arguments.insert(arguments.end(), {path_, good.path()});
    ProgramResult const result = run_program(arguments);
    EXPECT_EQ(result.signal, 0);
    for (std::string const& message : input.messages)
        EXPECT_TRUE(holds_line_starting(result.err, with_file(message, path_)))
            << "wanted: " << with_file(message, path_) << "\nstandard error:\n"
            << result.err;
    EXPECT_EQ(result.status, input.messages.empty() ? 0 : 1) << result.err;
    if (input.messages.empty()) {
        EXPECT_EQ(result.err, "");
    }
    EXPECT_TRUE(result.out.ends_with("P [T= a -> P: Passed\n")) << result.out;
}

TEST_P(BadInputs, MachineReadableDocumentsRecordTheErrorWhereItBelongs)
{
    BadInput const& input = GetParam();
    std::string const recorded = one_line(
        with_file(input.recorded.empty() && !input.messages.empty() ? input.messages.front() : input.recorded, path_));
    for (char const* format : {"json", "framed_json", "xml", "yaml"}) {
        std::vector<std::string> arguments{"--format", format, "--quiet"};
        arguments.insert(arguments.end(), input.options.begin(), input.options.end());
        arguments.push_back(path_);
        ProgramResult const result = run_program(arguments);
        EXPECT_EQ(result.signal, 0) << format;
        EXPECT_EQ(result.status, 0) << format << ": " << result.err;
        EXPECT_EQ(result.err, "") << format;
        DocumentSummary const summary = summarise_documents(format, result.out);
        ASSERT_TRUE(summary.parsed) << format << ": " << summary.problem << "\n" << result.out;
        std::vector<std::string> const errors = summary.outcomes("error");
        std::vector<std::string> const assertions = summary.outcomes("assertion");
        std::vector<std::string> const prints = summary.outcomes("print");
        switch (input.where) {
        case Where::nowhere: EXPECT_TRUE(summary.lines.empty()) << format; break;
        case Where::file: {
            EXPECT_TRUE(assertions.empty() && prints.empty()) << format;
            std::vector<SummaryLine> const file_errors = summary.of_kind("error");
            ASSERT_EQ(file_errors.size(), 1u) << format;
            EXPECT_NE(file_errors[0][1].find(recorded), std::string::npos)
                << format << ": wanted " << recorded << " in " << file_errors[0][1];
            break;
        }
        case Where::assertion:
            EXPECT_TRUE(summary.of_kind("error").empty()) << format;
            ASSERT_EQ(assertions.size(), 2u) << format;
            EXPECT_NE(assertions[0].find(recorded), std::string::npos)
                << format << ": wanted " << recorded << " in " << assertions[0];
            EXPECT_EQ(assertions[1], "Passed") << format;
            break;
        case Where::print:
            EXPECT_TRUE(summary.of_kind("error").empty() && assertions.empty()) << format;
            ASSERT_EQ(prints.size(), 1u) << format;
            EXPECT_TRUE(prints[0].starts_with("error: ")) << format << ": " << prints[0];
            EXPECT_NE(prints[0].find(recorded), std::string::npos)
                << format << ": wanted " << recorded << " in " << prints[0];
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corvane, BadInputs, ::testing::ValuesIn(bad_inputs),
                         [](auto const& info) { return std::string(info.param.name); });

// An unbounded check runs until it is interrupted: the run ends within a few seconds of processor time
// with status 1 and no result; a document written so far is completed and still parses.
TEST(UnboundedCheck, AnInterruptCancelsItAndTheDocumentStillParses)
{
    ScratchFile const script("unbounded.csp",
                             "channel up\nCOUNT(n) = up -> COUNT(n + 1)\nassert COUNT(0) :[deadlock free]\n");
    for (char const* format : {"plain", "json", "framed_json", "xml", "yaml"}) {
        bool const human = std::string(format) == "plain";
        RunningProgram program({{"--format", format, script.path()}, {}, {}, {}});
        // The check has begun once the report shows the assertion's log, or the document its results.
        std::string const begun = human                         ? "Log:\n" :
                                  std::string(format) == "xml"  ? "<results>" :
                                  std::string(format) == "yaml" ? "results:" :
                                                                  "\"results\": [";
        ASSERT_TRUE(program.read_output_until(begun)) << format;
        auto const before = program.cpu_time();
        program.send(SIGINT);
        ProgramResult const result = program.finish();
        // Processor time, which a loaded machine does not stretch; a cancellation that is not heard
        // takes for ever (and the run's deadline ends it).
        EXPECT_LT(result.cpu_time - before, std::chrono::seconds(10)) << format;
        EXPECT_EQ(result.signal, 0) << format;
        EXPECT_EQ(result.status, 1) << format;
        EXPECT_TRUE(holds_line_starting(result.err, "Cancelling due to Unknown\n")) << format << ": " << result.err;
        if (human) {
            EXPECT_EQ(result.out.find("Result:"), std::string::npos) << result.out;
            continue;
        }
        DocumentSummary const summary = summarise_documents(format, result.out);
        EXPECT_TRUE(summary.parsed) << format << ": " << summary.problem << "\n" << result.out;
        EXPECT_TRUE(summary.of_kind("assertion").empty()) << format;
    }
}

} // namespace
} // namespace Corvane::Testing
