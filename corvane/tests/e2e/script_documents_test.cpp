// The result documents of small real scripts: where print statements land when a script has no
// assertion, and how the states of a counterexample's behaviours are named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

} // namespace
} // namespace Corvane::Testing
