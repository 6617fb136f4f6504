// Loading a script through the bridge, as the CSPM session does it: a new session, the load (parsing,
// renaming, type checking, desugaring and evaluating the declarations), the assertions made through the
// callbacks and the print statements listed, the session freed. One benchmark per file of examples/ and
// one per size of a generated script of many datatypes, channels, functions, processes and assertions;
// and, for reference, a session made and freed without a load.
// Reports the time per load and, as "time_per_line", per source line (included files counted), from the
// CPU time of the whole process, since the front end works on threads of its own and the machine may be
// loaded. The CSPM session's callbacks are the tests' stand-ins, so the figures are the bridge's and the
// front end's.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "cspm/flat_interface.h"
#include "flat_texts.h"
#include "stand_ins.h"

namespace {

using namespace Corvane::CSPMBridge::Testing;

size_t lineCount(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
           (text.empty() || text.back() == '\n' ? 0 : 1);
}

size_t fileLineCount(const std::string& path)
{
    std::ifstream in(path);
    return lineCount(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Lists the loaded script's assertions and print statements as the CSPM session does, then frees them;
// the number of assertions.
uint32_t listAssertionsAndPrintStatements(cspm_handle session)
{
    void** assertions = nullptr;
    uint32_t count = 0;
    if (cspm_session_file_get_assertions(session, nullptr, &assertions, &count) != 0)
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        csp_assertion_free(assertions[i]);
    std::free(assertions);
    cspm_char** expressions = nullptr;
    cspm_char** locations = nullptr;
    uint32_t prints = 0;
    cspm_file_get_print_statements(session, &expressions, &locations, &prints);
    takeTexts(expressions, prints);
    takeTexts(locations, prints);
    return count;
}

// The stored error of a failed load.
std::string takeError(cspm_handle session)
{
    cspm_char* text = nullptr;
    cspm_session_get_error(session, &text);
    return text ? takeText(text) : "";
}

// Runs whole loads of a script of `lines` lines, `load` reading it into a new session (false when it
// failed).
template <class Load>
void loadScript(benchmark::State& state, size_t lines, Load load)
{
    uint32_t assertions = 0;
    for (auto _ : state) {
        cspm_handle session = cspm_new_session(0);
        if (!load(session)) {
            state.SkipWithError(takeError(session).c_str());
            cspm_free_session(session);
            break;
        }
        assertions = listAssertionsAndPrintStatements(session);
        cspm_free_session(session);
        StandIns::instance().reset(); // drops the log of callbacks
    }
    state.counters["lines"] = double(lines);
    state.counters["assertions"] = double(assertions);
    state.counters["time_per_line"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void loadExample(benchmark::State& state, const std::string& path)
{
    // The lines of the file and of every file it includes.
    uint32_t count = 0;
    cspm_char** names = nullptr;
    cspm_files_loaded_by_file(utf32(path).c_str(), &count, &names);
    size_t lines = 0;
    for (const std::string& file : takeTexts(names, count))
        lines += fileLineCount((std::filesystem::path(path).parent_path() / file).string());
    std::u32string wide = utf32(path);
    loadScript(state, lines, [&](cspm_handle session) {
        cspm_char** files = nullptr;
        if (cspm_session_load_file(session, wide.c_str(), &count, &files) != 0)
            return false;
        takeTexts(files, count);
        return true;
    });
}

// A script of `units` independent units, each a datatype, a nametype, three channels, a recursive
// function and one over it, two processes with two assertions over them, and every tenth unit a print
// statement.
std::string generatedScript(int units)
{
    std::string script;
    for (int i = 0; i < units; ++i) {
        std::string n = std::to_string(i);
        script += "datatype D" + n + " = A" + n + " | B" + n + ".{0..3} | C" + n + ".Bool\n";
        script += "nametype N" + n + " = {0.." + std::to_string(i % 7 + 1) + "}\n";
        script += "channel c" + n + " : D" + n + "\n";
        script += "channel d" + n + ", e" + n + " : N" + n + "\n";
        script += "f" + n + "(0) = " + n + "\n";
        script += "f" + n + "(k) = f" + n + "(k - 1) + 2 * k\n";
        script += "g" + n + "(x) = if member(x, {0..3}) then <x, f" + n + "(x)> else <>\n";
        script += "P" + n + " = c" + n + "?x -> d" + n + "!0 -> P" + n + " [] e" + n + "?y -> Q" + n + "(y)\n";
        script += "Q" + n + "(y) = if y == 0 then P" + n + " else d" + n + ".y -> Q" + n + "(y - 1)\n";
        script += "assert P" + n + " :[deadlock free [F]]\n";
        script += "assert P" + n + " [T= Q" + n + "(1)\n";
        if (i % 10 == 0)
            script += "print g" + n + "(2)\n";
    }
    return script;
}

void loadGenerated(benchmark::State& state)
{
    std::string script = generatedScript(static_cast<int>(state.range(0)));
    std::u32string wide = utf32(script);
    loadScript(state, lineCount(script), [&](cspm_handle session) {
        return cspm_session_load_file_from_string(session, U"generated.csp", wide.c_str()) == 0;
    });
}

// The part of every load above that is no script: a new session and its release.
void newSession(benchmark::State& state)
{
    for (auto _ : state)
        cspm_free_session(cspm_new_session(0));
}

} // namespace

int main(int argc, char** argv)
{
    // The evaluator as the CSPM session library configures it at start-up.
    cspm_configure_evaluator(std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u), 100000000, 0);
    benchmark::RegisterBenchmark("NewSession", newSession)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
    std::vector<std::filesystem::path> examples;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_EXAMPLES_DIR))
        if (entry.path().extension() == ".csp")
            examples.push_back(entry.path());
    std::sort(examples.begin(), examples.end());
    for (const std::filesystem::path& example : examples)
        benchmark::RegisterBenchmark(("LoadExample/" + example.stem().string()).c_str(), loadExample, example.string())
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("LoadGenerated", loadGenerated)
        ->Arg(10)
        ->Arg(100)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
