#pragma once

// What the result documents of a run of corvane hold, read back by parsers that
// are independent of the program: python3's json and xml.etree for JSON,
// framed JSON and XML (document_summary.py), yaml-cpp's parser for YAML. Each
// gives the same lines, so a test compares runs in different formats directly.

#include <string>
#include <vector>

namespace Corvane::Testing {

// One item of the documents, as tab-separated fields:
//   "assertion", the assertion text, "Passed" | "Failed" (as the plain report writes them) |
//       "error: <text>", the visited states or "-"
//   "print", the statement, the value | "error: <text>"
//   "error", the file's error
//   "document", its keys in order, separated by spaces (first of each document's lines; only when asked)
// Line ends and backslashes within texts are written as \n and \\.
using SummaryLine = std::vector<std::string>;

struct DocumentSummary {
    // False when a document does not parse; `problem` then says why.
    bool parsed = false;
    std::string problem;
    std::vector<SummaryLine> lines;

    // The lines whose first field is `kind`.
    std::vector<SummaryLine> of_kind(std::string const& kind) const;
    // The third field of each line of that kind: the verdicts, or the values of print statements.
    std::vector<std::string> outcomes(std::string const& kind) const;
};

struct PythonResult {
    std::string output; // standard output and standard error
    int status = -1;
};
// Runs python3 with the arguments, where "{}" stands for a file that holds `output`.
PythonResult run_python(std::string const& arguments, std::string const& output);

// The text as a summary line writes it.
std::string one_line(std::string const& text);

// Reads what a run wrote to standard output in `format` ("json", "framed_json", "xml" or "yaml"),
// with a "document" line for each document when `keys` is set.
DocumentSummary summarise_documents(std::string const& format, std::string const& output, bool keys = false);

} // namespace Corvane::Testing
