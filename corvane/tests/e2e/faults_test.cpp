// The real program under faults and hostile input, one table: option values with trailing junk or
// out of bounds, a disk-store folder or a temporary folder that cannot take files, a temporary file
// that cannot be written, standard output that cannot be written, is closed or whose reader goes away,
// standard input closed, a signal at the program's first instruction, a source line of a megabyte, a
// file name that is not UTF-8. Each ends with the status and the message given, never by a signal,
// and its document, where one is asked for, parses and says what happened. Then the documents in
// locales that group digits or write a decimal comma.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "document_summary.h"
#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

std::string const scratch = (std::filesystem::temp_directory_path() / "corvane_faults").string();

// A script whose one assertion fails quickly.
std::string const small_script = "channel a\nP = a -> STOP\nassert P :[deadlock free]\n";

struct Fault {
    char const* name;
    // "<script>" stands for the script's path, "<scratch>" for a scratch folder.
    std::vector<std::string> arguments;
    int status;
    // A line that standard error holds ("<script>" as above); empty: nothing is asked of it.
    std::string error = {};
    // What python prints about the JSON document(s) of standard output, read from the file "{}" with
    // `docs` (each document) in scope, and what it must print ("<script>" and "<scratch>" as above in
    // both); empty: no document is looked at.
    std::string document = {};
    std::string document_shows = {};
    std::string script = small_script;
    std::string script_name = "fault.csp";
    std::map<std::string, std::optional<std::string>> environment = {};
    std::string input = {};
    // A command of /bin/sh that runs the program as "$0" "$@" (standard output to /dev/full, say); empty:
    // the program is run itself.
    std::string shell = {};
    // Pending when the program starts (raised in the child, blocked, before it becomes the program).
    int signal_at_start = 0;
    // The reader of standard output goes away once the document's results begin.
    bool reader_goes_away = false;
};

void PrintTo(Fault const& fault, std::ostream* out)
{
    *out << fault.name;
}

std::string with(std::string text, std::string const& placeholder, std::string const& value)
{
    for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
        text.replace(at, placeholder.size(), value);
    return text;
}

std::string const not_parsed = "Could not parse the value.";
std::string const full_output = "exec \"$0\" \"$@\" > /dev/full";
std::string const json = "--format=json";

// A line of a megabyte with a name that is not in scope in its middle.
std::string long_line_script()
{
    std::string line = "xs = <";
    for (int i = 0; i < 100000; ++i)
        line += "1000000,";
    line += "Z";
    for (int i = 0; i < 100000; ++i)
        line += ",1000000";
    return "channel a\n" + line + ">\nP = a -> STOP\nassert P :[deadlock free]\n";
}

std::string const print_script = "channel a\nP = a -> STOP\nassert P :[deadlock free]\nprint 1 + 1\nprint head(<>)\n";

std::vector<Fault> const faults{
    {.name = "workers_with_trailing_junk",
     .arguments = {"--refinement-bfs-workers", "1e1", "<script>"},
     .status = 1,
     .error = "refinement-bfs-workers: " + not_parsed},
    {.name = "more_workers_than_the_bound",
     .arguments = {"--refinement-bfs-workers", "257", "<script>"},
     .status = 1,
     .error = "refinement-bfs-workers: Must be at most 256: each worker keeps a buffer for every worker, so memory "
              "and set-up time grow with the square of the count."},
    {.name = "cache_size_that_is_no_quantity",
     .arguments = {"--refinement-storage-file-path", "<scratch>", "--refinement-storage-file-cache-size", "abc",
                   "<script>"},
     .status = 1,
     .error = "refinement-storage-file-cache-size: " + not_parsed},
    {.name = "missing_disk_folder",
     .arguments = {json, "--quiet", "--refinement-storage-file-path", "<scratch>/none", "<script>"},
     .status = 1,
     .error = "Could not use the folder <scratch>/none for disk storage: No such file or directory.",
     .document = "print(docs[0][\"results\"][0][\"errors\"])",
     .document_shows = "['Could not use the folder <scratch>/none for disk storage: No such file or directory.']"},
    {.name = "disk_folder_that_is_a_file",
     .arguments = {"--format=plain", "--quiet", "--refinement-storage-file-path", "<script>", "<script>"},
     .status = 1,
     .error = "Could not use the folder <script> for disk storage: Not a directory."},
    {.name = "temporary_folder_that_takes_no_file",
     .arguments = {json, "--quiet", "-"},
     .status = 1,
     .error = "Could not create a temporary file in /proc: ",
     .document = "print(docs[0][\"file_name\"], len(docs[0][\"errors\"]), \"results\" in docs[0])",
     .document_shows = "- 1 False",
     .environment = {{"TMPDIR", "/proc"}},
     .input = small_script},
    {.name = "temporary_folder_that_is_missing",
     .arguments = {"--format=plain", "--quiet", "-"},
     .status = 1,
     .error = "Could not create a temporary file: ",
     .environment = {{"TMPDIR", "<scratch>/none"}},
     .input = small_script},
    {.name = "full_output_json",
     .arguments = {json, "--quiet", "<script>"},
     .status = 1,
     .error = "Could not write to standard output: No space left on device.",
     .shell = full_output},
    {.name = "full_output_plain",
     .arguments = {"--format=plain", "--quiet", "<script>"},
     .status = 1,
     .error = "Could not write to standard output: No space left on device.",
     .shell = full_output},
    {.name = "full_output_help",
     .arguments = {"--help"},
     .status = 1,
     .error = "Could not write to standard output: No space left on device.",
     .shell = full_output},
    {.name = "closed_output",
     .arguments = {json, "--quiet", "<script>"},
     .status = 1,
     .error = "Could not write to standard output: Bad file descriptor.",
     .shell = "exec \"$0\" \"$@\" >&-"},
    // No input at all reads as an empty script, as one from /dev/null does.
    {.name = "closed_input",
     .arguments = {json, "--quiet", "-"},
     .status = 0,
     .document = "print(docs[0][\"results\"], docs[0][\"errors\"])",
     .document_shows = "[] []",
     .shell = "exec \"$0\" \"$@\" <&-"},
    {.name = "temporary_file_beyond_the_file_size_limit",
     .arguments = {json, "--quiet", "-"},
     .status = 1,
     .error = ": File too large.",
     .document = "import re\n"
                 "print(re.fullmatch(r\"Could not write the temporary file <scratch>/corvane\\.\\w+: File too large\\.\",\n"
                 "                   docs[0][\"errors\"][0]) is not None)",
     .document_shows = "True",
     .environment = {{"TMPDIR", "<scratch>"}},
     .input = small_script + std::string(4096, '\n'),
     // A limit of two blocks (1 or 2 KiB, by the shell) on the files the program writes; reaching it
     // fails the write, as the signal it would raise is ignored.
     .shell = "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\""},
    {.name = "reader_goes_away",
     .arguments = {json, "--quiet", "<script>"},
     .status = 1,
     .error = "Cancelling due to stdout being closed.",
     .script = "channel up\nCOUNT(n) = up -> COUNT(n + 1)\nassert COUNT(0) :[deadlock free]\n",
     .reader_goes_away = true},
    {.name = "signal_at_the_first_instruction",
     .arguments = {json, "--quiet", "<script>"},
     .status = 1,
     .error = "Cancelling due to Unknown",
     // The monitor thread cancels while the main thread goes on to its first
     // check: whether the results list was opened by then is timing.
     .document = "print(docs[0][\"errors\"], docs[0].get(\"results\") in (None, []))",
     .document_shows = "['The run was cancelled.'] True",
     .signal_at_start = SIGTERM},
    {.name = "error_in_a_line_of_a_megabyte_json",
     .arguments = {json, "--quiet", "<script>"},
     .status = 0,
     .document = "e=docs[0][\"errors\"][0]; l=e.split(\"\\n\")\n"
                 "print(len(e) < 1000, l[0], len(l), len(l[1]), l[2].strip())",
     .document_shows = "True <script>:2:800007-800007: Z is not in scope 3 306 ^",
     .script = long_line_script()},
    {.name = "error_in_a_line_of_a_megabyte_plain",
     .arguments = {"--format=plain", "--quiet", "<script>"},
     .status = 1,
     .error = "\xe2\x80\xa6"
              "000,1000000,1000000,",
     .script = long_line_script()},
    {.name = "file_name_that_is_not_utf8",
     .arguments = {json, "--quiet", "<script>"},
     .status = 0,
     .document = "d=docs[0]; p=d[\"print_statement_results\"]\n"
                 "print(d[\"file_name\"].endswith(\"/f\\ufffd.csp\"), p[0][\"location\"].endswith(\"f\\ufffd.csp:4:1-11\"),\n"
                 "      \"f\\ufffd.csp:5:7-14: head applied to the empty sequence\" in p[1][\"errors\"][0])",
     .document_shows = "True True True",
     .script = print_script,
     .script_name = "f\xe9.csp"},
    {.name = "file_name_with_two_bytes_that_are_not_utf8",
     .arguments = {json, "--quiet", "<script>"},
     .status = 0,
     .document = "print(docs[0][\"file_name\"].endswith(\"/m\\ufffd\\ufffd.csp\"))",
     .document_shows = "True",
     .script = print_script,
     .script_name = "m\xe9\xe9.csp"},
};

class Faults : public ::testing::TestWithParam<Fault> {};

TEST_P(Faults, EndWithTheirStatusAndMessageAndADocumentThatParses)
{
    Fault const& fault = GetParam();
    std::filesystem::create_directories(scratch);
    ScratchFile const script(fault.script_name, fault.script);
    auto expand = [&](std::string text) { return with(with(text, "<script>", script.path()), "<scratch>", scratch); };
    RunningProgram::Settings settings{{}, {}, {}, fault.input};
    for (std::string const& argument : fault.arguments)
        settings.arguments.push_back(expand(argument));
    for (auto const& [name, value] : fault.environment)
        settings.environment[name] = value ? std::optional<std::string>(expand(*value)) : std::nullopt;
    Launch launch;
    if (!fault.shell.empty()) {
        // The shell only sets up the streams and limits before it becomes the program.
        launch.program = "/bin/sh";
        settings.arguments.insert(settings.arguments.begin(), {"-c", expand(fault.shell), CORVANE_UNDER_TEST});
    }
    if (fault.signal_at_start != 0)
        settings.pending_signals = {fault.signal_at_start};
    RunningProgram program(settings, launch);
    if (fault.reader_goes_away) {
        ASSERT_TRUE(program.read_output_until("\"results\": ["));
        program.close_output();
    }
    ProgramResult const result = program.finish();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, fault.status) << result.err.substr(0, 2000);
    if (!fault.error.empty()) {
        EXPECT_NE(result.err.find(expand(fault.error)), std::string::npos)
            << "wanted: " << expand(fault.error) << "\nstandard error:\n"
            << result.err.substr(0, 2000);
    }
    EXPECT_LT(result.err.size(), 5000u);
    if (fault.document.empty())
        return;
    PythonResult const read = run_python(
        "-c 'import json,sys\n"
        "text=open(sys.argv[1],encoding=\"utf-8\").read(); decoder=json.JSONDecoder(); at=0; docs=[]\n"
        "while at < len(text):\n"
        "  d,at=decoder.raw_decode(text,at); docs.append(d)\n" +
            expand(fault.document) + "' {}",
        result.out);
    EXPECT_EQ(read.output, expand(fault.document_shows) + "\n") << result.out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Corvane, Faults, ::testing::ValuesIn(faults),
                         [](auto const& info) { return std::string(info.param.name); });

// A script of 2,001 states and 4,001 transitions, whose counts have a digit group.
std::string const thousands_script = "channel c : {0..1999}\n"
                                     "P = c?x -> Q(x)\n"
                                     "Q(x) = c.x -> P\n"
                                     "assert P :[deadlock free]\n";

// The machine-readable documents are the same bytes in the C locale, in one that groups digits with
// a comma and in one that groups them with a full stop and writes a decimal comma; the human report
// groups its counts as each locale does.
TEST(Locales, DocumentsAreTheSameBytesInEveryLocaleAndTheReportGroupsAsTheLocaleDoes)
{
    ScratchFile const script("thousands.csp", thousands_script);
    std::vector<std::string> const locales{"C", "en_US.UTF-8", "de_DE.UTF-8"};
    for (char const* format : {"json", "framed_json", "xml", "yaml"}) {
        std::string first;
        for (std::string const& locale : locales) {
            ProgramResult const result =
                run_program({{"--quiet", "--format", format, script.path()}, {{"LC_ALL", locale}}, {}, {}});
            ASSERT_EQ(result.status, 0) << format << ", " << locale << ": " << result.err;
            if (locale == "C") {
                first = result.out;
                DocumentSummary const summary = summarise_documents(format, result.out);
                ASSERT_TRUE(summary.parsed) << format << ": " << summary.problem;
                ASSERT_EQ(summary.of_kind("assertion").size(), 1u) << format;
                EXPECT_EQ(summary.of_kind("assertion")[0][3], "2001") << format;
                continue;
            }
            EXPECT_EQ(result.out, first) << format << " in " << locale;
        }
    }
    std::vector<std::string> const shown{"Visited States: 2001", "Visited States: 2,001", "Visited States: 2.001"};
    for (std::size_t i = 0; i < locales.size(); ++i) {
        ProgramResult const result =
            run_program({{"--quiet", "--format", "plain", script.path()}, {{"LC_ALL", locales[i]}}, {}, {}});
        EXPECT_EQ(result.status, 0) << locales[i];
        EXPECT_NE(result.out.find(shown[i] + "\n"), std::string::npos) << locales[i] << ":\n" << result.out;
    }
}

} // namespace
} // namespace Corvane::Testing
