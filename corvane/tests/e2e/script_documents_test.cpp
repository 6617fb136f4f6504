// The result documents of small real scripts: where print statements land when a script has no
// assertion, how the states of a counterexample's behaviours are named, files whose names are not
// UTF-8, and where the errors of print statements are located.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "document_summary.h"
#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

std::vector<SummaryLine> summary_lines(std::string const& format, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"--quiet", "--format", format});
    ProgramResult const result = run_program(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    DocumentSummary const summary = summarise_documents(format, result.out, true);
    EXPECT_TRUE(summary.parsed) << summary.problem;
    return summary.lines;
}

TEST(ScriptDocuments, WithoutAssertionsTheFirstPrintStatementIsInTheFirstDocument)
{
    ScratchFile const script("prints_only.csp", "x = 20\nprint x + 1\nprint x * 2\n");
    std::string const all = "results print_statement_results file_name event_map warnings errors";
    EXPECT_EQ(summary_lines("framed_json", {script.path()}),
              (std::vector<SummaryLine>{{"document", all},
                                        {"print", "x + 1", "21"},
                                        {"document", "print_statement_results file_name event_map warnings errors"},
                                        {"print", "x * 2", "40"}}));
    for (char const* format : {"json", "xml", "yaml"})
        EXPECT_EQ(summary_lines(format, {script.path()}),
                  (std::vector<SummaryLine>{{"document", all}, {"print", "x + 1", "21"}, {"print", "x * 2", "40"}}))
            << format;
}

// "states" names each state of a behaviour of a tabular machine: by its process, "<unnamed>" for a
// state no process names, "<unchanged>" where a component of a divided behaviour does not move. The
// interleaving is not tabular: its behaviour has no "states", while its components' do (in either
// order: which component moved depends on the search).
TEST(ScriptDocuments, StatesAreNamedOnlyForTabularMachines)
{
    ScratchFile const script("states.csp", "channel a, b\nP = a -> Q\nQ = b -> STOP\nR = a -> STOP\n"
                                           "assert R [T= P\nassert R ||| R [T= P ||| P\n");
    ProgramResult const result = run_program({"--quiet", "--format", "json", "--divide", script.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    PythonResult const read = run_python(
        "-c 'import json,sys\n"
        "for r in json.load(open(sys.argv[1]))[\"results\"]:\n"
        "  c=r[\"counterexamples\"][0]\n"
        "  s,i=c[\"specification_behaviour\"],c[\"implementation_behaviour\"]\n"
        "  print(s[\"states\"][-1], i.get(\"states\"), sorted(b[\"states\"] for b in i[\"child_behaviours\"]))' {}",
        result.out);
    EXPECT_EQ(read.output, "<unnamed> [\'P\', \'Q\'] []\n"
                           "<unnamed> None [[\'P\', \'<unchanged>\'], [\'P\', \'Q\']]\n");
}

// The "file_name" of the one document a run wrote, read back by python3 (JSON, XML) or yaml-cpp.
std::string file_name_in(std::string const& format, std::string const& output)
{
    if (format == "yaml")
        return YAML::Load(output)["file_name"].as<std::string>();
    // Framed JSON: the first document's line.
    std::string const read =
        format == "xml" ? "import sys,xml.etree.ElementTree as E\n"
                          "print(E.parse(sys.argv[1]).getroot().findtext(\"file_name\"),end=\"\")" :
                          "import json,sys\n"
                          "print(json.loads(open(sys.argv[1],encoding=\"utf-8\").readline())[\"file_name\"],end=\"\")";
    PythonResult const result = run_python("-c '" + read + "' {}", output);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// A script in a folder whose name is not UTF-8 loads with everything it includes and is checked; the
// documents (which must be UTF-8) show each byte that is no character as U+FFFD, in every format.
TEST(ScriptDocuments, AFileNameThatIsNotUtf8LoadsAndIsShownWithReplacementCharacters)
{
    std::string const leaf = "corvane_names_\xff\xfe_" + std::to_string(::getpid());
    std::filesystem::path const folder = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "lib.csp") << "channel a\nP = a -> P\n";
    std::ofstream(folder / "main.csp") << "include \"lib.csp\"\nassert P :[deadlock free]\nprint head(<>)\n";
    std::string const path = (folder / "main.csp").string();
    std::string const shown = (std::filesystem::temp_directory_path() /
                               ("corvane_names_\uFFFD\uFFFD_" + std::to_string(::getpid())) / "main.csp")
                                  .string();

    ProgramResult const plain = run_program({"--quiet", "--format", "plain", "--brief", path});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "P :[deadlock free]: Passed\n");
    for (char const* format : {"json", "framed_json", "xml", "yaml"}) {
        SCOPED_TRACE(format);
        ProgramResult const result = run_program({"--quiet", "--format", format, path});
        EXPECT_EQ(result.status, 0) << result.err;
        DocumentSummary const summary = summarise_documents(format, result.out);
        ASSERT_TRUE(summary.parsed) << summary.problem;
        EXPECT_EQ(summary.outcomes("assertion"), std::vector<std::string>{"Passed"});
        std::vector<std::string> const printed = summary.outcomes("print");
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].rfind("error: " + shown + ":3:", 0), 0u) << printed[0];
        EXPECT_EQ(file_name_in(format, result.out), shown);
    }
    std::filesystem::remove_all(folder);
}

// A print statement's error names the file and line of the statement, as the file's own errors do,
// in whichever file and on whichever line the statement stands.
TEST(ScriptDocuments, PrintStatementErrorsAreLocatedInTheScript)
{
    ScratchFile const script("print_errors.csp", "f(xs) = head(xs)\n\nprint 1 + 1\nprint   f(<>)\nprint\n  head(<>)\n");
    for (char const* format : {"json", "xml", "yaml"}) {
        SCOPED_TRACE(format);
        ProgramResult const result = run_program({"--quiet", "--format", format, script.path()});
        DocumentSummary const summary = summarise_documents(format, result.out);
        ASSERT_TRUE(summary.parsed) << summary.problem;
        std::vector<std::string> const printed = summary.outcomes("print");
        ASSERT_EQ(printed.size(), 3u);
        EXPECT_EQ(printed[0], "2");
        for (std::string const& error : {printed[1], printed[2]}) {
            EXPECT_EQ(error.rfind("error: " + script.path() + ":", 0), 0u) << error;
            EXPECT_EQ(error.find("<interactive>"), std::string::npos) << error;
        }
        EXPECT_NE(printed[2].find(script.path() + ":6:"), std::string::npos) << printed[2];
    }
}

// Division floors and % takes the divisor's sign, over the four sign combinations; a zero dividend gives
// zero and a zero divisor is an error of its print statement, located in the script.
TEST(ScriptDocuments, ArithmeticFloorsAndDivisionByZeroIsAnError)
{
    ScratchFile const script("arithmetic.csp", "print 7 / 2\nprint -7 / 2\nprint 7 / -2\nprint -7 / -2\n"
                                               "print 7 % 2\nprint -7 % 2\nprint 7 % -2\nprint -7 % -2\n"
                                               "print 0 / -2\nprint 0 % -2\nprint (0 - 1) % 3\n"
                                               "print 7 / 0\nprint -7 % 0\n");
    ProgramResult const result = run_program({"--quiet", "--format", "json", script.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    DocumentSummary const summary = summarise_documents("json", result.out);
    ASSERT_TRUE(summary.parsed) << summary.problem;
    std::vector<std::string> printed = summary.outcomes("print");
    ASSERT_EQ(printed.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 11),
              (std::vector<std::string>{"3", "-4", "-4", "3", "1", "1", "-1", "-1", "0", "0", "2"}));
    EXPECT_EQ(printed[11].rfind("error: " + script.path() + ":12:7-11: Division by zero", 0), 0u) << printed[11];
    EXPECT_EQ(printed[12].rfind("error: " + script.path() + ":13:7-12: Division by zero (in %)", 0), 0u) << printed[12];
}

} // namespace
} // namespace Corvane::Testing
