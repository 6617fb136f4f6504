/*
 * Turns the documents a run wrote into one flat list of summary lines, whatever their format. YAML
 * is walked in-process through yaml-cpp; the other formats go through a temporary file to a
 * python3 script whose tab-separated output is split into the same fields. Both routes end in a
 * DocumentSummary, whose lines the query methods then filter by their first field. A failure to
 * parse is reported in the summary, not thrown.
 */
#include "document_summary.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <yaml-cpp/yaml.h>

namespace Corvane::Testing {

namespace {

// Joins the errors into one field: two errors a and b give "error: a | b".
std::string error_text(YAML::Node const& errors)
{
    std::string text = "error: ";
    for (std::size_t i = 0; i < errors.size(); ++i)
        text += (i == 0 ? "" : " | ") + one_line(errors[i].as<std::string>());
    return text;
}

// A key that may be missing; an empty sequence is written by the emitter as an empty node.
YAML::Node sequence(YAML::Node const& dictionary, char const* key)
{
    // The dictionary is const, so looking up a missing key gives an invalid node and adds nothing;
    // callers can loop over the result or take its size without a check.
    YAML::Node const node = dictionary[key];
    return node && node.IsSequence() ? node : YAML::Node(YAML::NodeType::Sequence);
}

void summarise_yaml(std::string const& output, bool keys, DocumentSummary& summary)
{
    // LoadAll parses the whole text first, so a syntax error in a later document leaves no lines
    // at all. A missing or mistyped value throws later, in the loops, and lines added before it
    // stay.
    for (YAML::Node const& document : YAML::LoadAll(output)) {
        if (!document.IsMap())
            throw YAML::Exception(YAML::Mark::null_mark(), "a document is not a dictionary");
        if (keys) {
            std::string names;
            for (auto const& entry : document)
                names += (names.empty() ? "" : " ") + entry.first.as<std::string>();
            summary.lines.push_back({"document", names});
        }
        for (YAML::Node const& assertion : sequence(document, "results")) {
            YAML::Node const errors = sequence(assertion, "errors");
            // Errors come first: "result" is read only when there are none.
            std::string const verdict = errors.size() > 0                  ? error_text(errors) :
                                        assertion["result"].as<int>() == 1 ? "Passed" :
                                                                             "Failed";
            YAML::Node const states = assertion["visited_states"];
            summary.lines.push_back({"assertion", one_line(assertion["assertion_string"].as<std::string>()), verdict,
                                     states ? states.as<std::string>() : "-"});
        }
        for (YAML::Node const& statement : sequence(document, "print_statement_results")) {
            YAML::Node const errors = sequence(statement, "errors");
            summary.lines.push_back(
                {"print", one_line(statement["print_statement"].as<std::string>()),
                 errors.size() > 0 ? error_text(errors) : one_line(statement["result"].as<std::string>())});
        }
        for (YAML::Node const& error : sequence(document, "errors"))
            summary.lines.push_back({"error", one_line(error.as<std::string>())});
    }
}

} // namespace

// Doubling backslashes keeps the two cases apart: a real line end becomes \n, while a backslash
// followed by n in the text becomes \\n.
std::string one_line(std::string const& text)
{
    std::string out;
    for (char const c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

PythonResult run_python(std::string const& arguments, std::string const& output)
{
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, and the counter separates calls
    // within one.
    std::filesystem::path const path =
        std::filesystem::temp_directory_path() /
        ("corvane_documents_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // python3 opens it.
    std::ofstream(path, std::ios::binary) << output;
    std::string command = "python3 " + arguments + " 2>&1";
    // The arguments must contain "{}", or replace throws std::out_of_range; only the first is
    // replaced.
    command.replace(command.find("{}"), 2, "'" + path.string() + "'");
    PythonResult result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        for (int c; (c = std::fgetc(pipe)) != EOF;)
            result.output += static_cast<char>(c);
        // This is the wait status from pclose, not a plain exit code; zero still means success,
        // and -1 remains when popen fails.
        result.status = pclose(pipe);
    }
    std::filesystem::remove(path);
    return result;
}

std::vector<SummaryLine> DocumentSummary::of_kind(std::string const& kind) const
{
    std::vector<SummaryLine> found;
    for (SummaryLine const& line : lines)
        if (line.front() == kind)
            found.push_back(line);
    return found;
}

std::vector<std::string> DocumentSummary::outcomes(std::string const& kind) const
{
    std::vector<std::string> found;
    for (SummaryLine const& line : of_kind(kind))
        found.push_back(line.size() > 2 ? line[2] : "");
    return found;
}

DocumentSummary summarise_documents(std::string const& format, std::string const& output, bool keys)
{
    DocumentSummary summary;
    if (format == "yaml") {
        try {
            summarise_yaml(output, keys, summary);
            summary.parsed = true;
        } catch (YAML::Exception const& error) {
            summary.problem = error.what();
        }
        return summary;
    }
    std::string const command = "'" + std::string(SUMMARY_SCRIPT) + "' " + format + " {}" + (keys ? " --keys" : "");
    auto const [text, status] = run_python(command, output);
    if (status != 0) {
        // Standard error was merged into the output, so this holds the script's own error message.
        summary.problem = text;
        return summary;
    }
    summary.parsed = true;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        SummaryLine fields;
        std::istringstream split(line);
        // A trailing empty field is dropped: "print", a statement and an empty value give two
        // fields, which outcomes reads back as "".
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        summary.lines.push_back(fields);
    }
    return summary;
}

} // namespace Corvane::Testing
