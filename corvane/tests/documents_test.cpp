// The result documents as the program writes them for the test sessions: keys
// and their order, numbers, what each mode holds, framed documents with their
// own event maps, load errors, and documents of a cancelled run that still
// parse. JSON and XML are read back by python3, YAML by yaml-cpp.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

ProgramResult run_quiet(std::vector<std::string> arguments)
{
    // The vector was passed by value, so the insertion changes this function's copy and the caller
    // can use its own again.
    arguments.insert(arguments.begin(), "--quiet");
    return run_program(arguments);
}

// What the python program prints about the text, which it reads as the file sys.argv[1].
std::string python(std::string const& text, std::string const& program)
{
    // The process id keeps test processes that run side by side apart. Calls within one process
    // share the name, which works because each removes its file before it returns.
    std::string const path = testing::TempDir() + "documents_test_" + std::to_string(::getpid());
    // The stream is a temporary, destroyed at the end of this statement. The text is therefore
    // flushed and the file closed before python3 opens it.
    std::ofstream(path, std::ios::binary) << text;
    // The shell takes the program between single quotes, so a program must not contain one; those
    // below write their Python strings with double quotes. Standard error joins the output, so a
    // parse error shows up as a traceback in the failed comparison.
    std::string const command = "python3 -c '" + program + "' " + path + " 2>&1";
    std::string output;
    // When no pipe can be opened the result stays empty, which matches none of the expected texts.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        // An int holds EOF apart from the byte 255, which a char could confuse with it.
        for (int c; (c = std::fgetc(pipe)) != EOF;)
            output += static_cast<char>(c);
        pclose(pipe);
    }
    std::remove(path.c_str());
    return output;
}

// The python program's prelude: each JSON document of the file (one a line when
// framed) as `docs`, and `events(d)`, the event numbers written outside the map.
std::string const json_prelude =
    "import json,sys\n"
    "docs=[json.loads(l) for l in open(sys.argv[1]).read().splitlines() if l]\n"
    "def walk(v,key=None):\n"
    "  if isinstance(v,dict):\n"
    "    for k,x in v.items():\n"
    "      if k!=\"event_map\": yield from walk(x,k)\n"
    "  elif isinstance(v,list):\n"
    "    for x in v: yield from walk(x,key)\n"
    "  elif isinstance(v,int) and key in (\"trace\",\"error_event\",\"acceptance\",\"initials\",\"acceptances\","
    "\"revealed_trace\"): yield v\n"
    "def events(d): return sorted(set(walk(d)))\n";

TEST(Documents, AFailedAssertionInJSON)
{
    ProgramResult const result = run_quiet({"--format", "json", fixture("trace.csp")});
    // A failed assertion is a result, not an error of the run, so the status stays 0.
    EXPECT_EQ(result.status, 0) << result.err;
    // Python's dicts keep the order of the document, so list(d) checks the order of the keys as
    // well as their names. The map's keys are strings in JSON and become ints before they are
    // compared with the events used: "True" means that none is missing and none is superfluous. "0
    // 0 int" would read "False False bool" if the two values were written as booleans.
    EXPECT_EQ(python(result.out, json_prelude +
                                     "d=docs[0]; r=d[\"results\"][0]; c=r[\"counterexamples\"][0]\n"
                                     "print(list(d), list(r), c[\"type\"], list(c))\n"
                                     "print(r[\"is_negated\"], r[\"result\"], type(r[\"result\"]).__name__)\n"
                                     "print(sorted(int(k) for k in d[\"event_map\"])==events(d))\n"
                                     "print(list(c[\"implementation_behaviour\"]))"),
              "['results', 'print_statement_results', 'file_name', 'event_map', 'warnings', 'errors'] "
              "['assertion_string', 'errors', 'is_negated', 'result', 'visited_states', 'visited_transitions', "
              "'visited_plys', 'counterexamples'] trace ['type', 'specification_behaviour', "
              "'implementation_behaviour']\n"
              "0 0 int\n"
              "True\n"
              "['type', 'error_event', 'trace', 'states']\n");
}

TEST(Documents, WhatEachModeHolds)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string program;
        std::string expected;
    };
    // Prints the keys of both sides of the first counterexample, so that the cases sharing it
    // differ just in what their option adds.
    std::string const behaviours = "c=docs[0][\"results\"][0][\"counterexamples\"][0]\n"
                                   "print(list(c[\"specification_behaviour\"]), list(c[\"implementation_behaviour\"]))";
    // --brief drops the counterexamples key. --reveal-taus adds revealed_trace on both sides, but
    // initials and acceptances on the specification's alone; --divide adds child_behaviours on
    // both and initials on the specification's. A script that is just typechecked or does not load
    // has no results key at all.
    std::vector<Case> const cases{
        {{"--brief", fixture("trace.csp")},
         "print(list(docs[0][\"results\"][0]))",
         "['assertion_string', 'errors', 'is_negated', 'result', 'visited_states', 'visited_transitions', "
         "'visited_plys']\n"},
        {{fixture("failure.csp")},
         behaviours,
         "['type', 'error_event', 'trace', 'states'] ['type', 'acceptance', 'trace', 'states']\n"},
        {{"--reveal-taus", fixture("failure.csp")},
         behaviours,
         "['type', 'error_event', 'trace', 'states', 'revealed_trace', 'initials', 'acceptances'] "
         "['type', 'acceptance', 'trace', 'states', 'revealed_trace']\n"},
        {{"--divide", fixture("hidden.csp")},
         behaviours,
         "['type', 'error_event', 'trace', 'states', 'child_behaviours', 'initials'] "
         "['type', 'error_event', 'trace', 'states', 'child_behaviours']\n"},
        {{"--typecheck", fixture("mixed.csp")},
         "print(docs[0])",
         "{'file_name': '" + fixture("mixed.csp") +
             "', 'event_map': {}, 'warnings': ['mixed.csp:1:1-4: Pattern match is not exhaustive', "
             "'mixed.csp:3:1-2: Unused name X'], 'errors': []}\n"},
        {{fixture("broken.csp")},
         "print(list(docs[0]), docs[0][\"errors\"])",
         "['file_name', 'event_map', 'warnings', 'errors'] ['" + fixture("broken.csp") +
             ":3:5-9: X is not in scope']\n"},
        // An engine exception while loading is recorded like a compiler error.
        {{fixture("failing.csp")},
         "print(list(docs[0]), docs[0][\"errors\"])",
         "['file_name', 'event_map', 'warnings', 'errors'] ['The input could not be read']\n"},
    };
    for (Case const& c : cases) {
        std::vector<std::string> arguments{"--format", "json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult const result = run_quiet(arguments);
        // This holds for the broken and failing scripts too: a load error is reported inside the
        // document and leaves the status at 0.
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(python(result.out, json_prelude + c.program), c.expected) << c.arguments.front();
    }
}

TEST(Documents, FramedDocumentsEachHaveTheirOwnEventMap)
{
    ProgramResult const result = run_quiet({"--format", "framed_json", fixture("mixed.csp")});
    EXPECT_EQ(result.status, 0) << result.err;
    // One line is printed for each document. The first holds the passed assertion, both warnings
    // and an empty map; the second holds the failed one, no warnings and the 2 events of its
    // counterexample. Warnings are thus not repeated, and a map covers its own document's events.
    EXPECT_EQ(python(result.out, json_prelude +
                                     "for d in docs: print(len(d[\"results\"]), len(d[\"warnings\"]), "
                                     "sorted(int(k) for k in d[\"event_map\"])==events(d), len(d[\"event_map\"]))"),
              "1 2 True 0\n1 0 True 2\n");
}

TEST(Documents, TheSameResultsInXMLAndYAML)
{
    ProgramResult const xml = run_quiet({"--format", "xml", fixture("mixed.csp")});
    EXPECT_EQ(xml.status, 0) << xml.err;
    // Element text is a string, hence '1' and '0' in quotes. len of an element counts its
    // children, here the two entries of the event map.
    EXPECT_EQ(python(xml.out, "import sys,xml.etree.ElementTree as E\n"
                              "r=E.parse(sys.argv[1]).getroot()\n"
                              "print(r.tag,[a.find(\"result\").text for a in r.find(\"results\")],"
                              "len(r.find(\"event_map\")))"),
              "file ['1', '0'] 2\n");
    ProgramResult const yaml = run_quiet({"--format", "yaml", fixture("mixed.csp")});
    EXPECT_EQ(yaml.status, 0) << yaml.err;
    // Load throws on text that is not YAML, which gtest reports as a failure of this test.
    YAML::Node const document = YAML::Load(yaml.out);
    // Stops here if the results are no sequence, as the indexing below relies on it.
    ASSERT_TRUE(document["results"].IsSequence()) << yaml.out;
    EXPECT_EQ(document["results"][0]["result"].as<int>(), 1);
    EXPECT_EQ(document["results"][1]["result"].as<int>(), 0);
    EXPECT_EQ(document["warnings"].size(), 2u);
}

// Counts are numbers in every format, whatever locale the program runs in (CTest runs these tests in
// one that groups digits as well).
TEST(Documents, CountsAreNumbersInEveryFormat)
{
    // The list holds character pointers. Making each a std::string lets the comparison with "xml"
    // below compare text, not addresses.
    for (std::string const format : {"json", "framed_json", "xml"}) {
        ProgramResult const result = run_quiet({"--format", format, fixture("thousands.csp")});
        EXPECT_EQ(result.status, 0) << result.err;
        // int() refuses "1,234,567", so grouped digits in the XML end in a traceback instead of
        // the number.
        std::string const read =
            format == "xml" ? "import sys,xml.etree.ElementTree as E\n"
                              "print(int(E.parse(sys.argv[1]).getroot().find(\"results\")[0].find(\"visited_states\").text))" :
                              json_prelude + "print(docs[0][\"results\"][0][\"visited_states\"])";
        EXPECT_EQ(python(result.out, read), "1234567\n") << format << ": " << result.out;
    }
    ProgramResult const yaml = run_quiet({"--format", "yaml", fixture("thousands.csp")});
    // Read as a string, so the digits are compared just as they were written.
    EXPECT_EQ(YAML::Load(yaml.out)["results"][0]["visited_states"].as<std::string>(), "1234567") << yaml.out;
}

TEST(Documents, AnEscapingFailureStillCompletesTheDocument)
{
    ProgramResult const result = run_quiet({"--format", "json", fixture("throw.csp")});
    EXPECT_EQ(result.status, 1);
    // That json.loads succeeds shows that the open brackets were closed. Compared with a finished
    // run, print_statement_results is absent, while the keys after it are still written.
    EXPECT_EQ(python(result.out, json_prelude + "print(list(docs[0]))"),
              "['results', 'file_name', 'event_map', 'warnings', 'errors']\n")
        << result.err;
}

TEST(Documents, ACancelledDocumentStillParses)
{
    for (int const signal : {SIGINT, SIGTERM}) {
        for (std::string const format : {"json", "framed_json", "xml", "yaml"}) {
            std::string const where = format + ", signal " + std::to_string(signal);
            RunningProgram program({{"--quiet", "--format", format, fixture("wait.csp")}, {}, {}, {}});
            // Waits until the results have been opened, each format in its own notation, so that
            // the signal arrives in the middle of a document and not before its start.
            ASSERT_TRUE(program.read_output_until(format == "xml"  ? "<results>" :
                                                  format == "yaml" ? "results:" :
                                                                     "\"results\": ["))
                << where;
            program.send(signal);
            ProgramResult const result = program.finish();
            EXPECT_EQ(result.status, 1) << where;
            // The same text is expected for both signals, and as the whole of standard error.
            EXPECT_EQ(result.err, "Cancelling due to Unknown\n") << where;
            if (format == "yaml") {
                YAML::Node const document = YAML::Load(result.out);
                // In the key lists above file_name comes after results, so its presence shows that
                // the rest of the document was written after the cancellation.
                EXPECT_TRUE(document["file_name"].IsScalar()) << where << ": " << result.out;
                continue;
            }
            std::string const parsed =
                format == "xml" ? python(result.out, "import sys,xml.etree.ElementTree as E\n"
                                                     "print([c.tag for c in E.parse(sys.argv[1]).getroot()])") :
                                  python(result.out, json_prelude + "print([list(d) for d in docs])");
            // A search is enough here, since a text that does not parse gives a traceback instead
            // of the list of keys.
            EXPECT_NE(parsed.find("file_name"), std::string::npos) << where << ": " << parsed << "\n" << result.out;
        }
    }
}

TEST(Documents, ClosingStandardOutputCancelsAMachineReadableRunInOrder)
{
    RunningProgram program({{"--quiet", "--format", "json", "--monitor-stdout", fixture("wait.csp")}, {}, {}, {}});
    // The document must be under way before the output is closed, so that the closure meets a
    // running check.
    ASSERT_TRUE(program.read_output_until("\"results\": ["));
    program.close_output();
    ProgramResult const result = program.finish();
    // No signal may end the run: SIGPIPE is ignored, and the closure has to lead to an ordinary
    // exit with status 1.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    // Equality also shows that the reason is given once, with no complaint about failed writes
    // after it. The document itself cannot be read back, as its reader is gone.
    EXPECT_EQ(result.err, "Cancelling due to stdout being closed.\n");
}

} // namespace
} // namespace Corvane::Testing
