// Parsing speed: a generated script of about 50,000 lines mixing every kind of declaration.
#include <benchmark/benchmark.h>

#include <string>

#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/names/session.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/syntax/printer.h"
#include "scriptfront/types/type_checker.h"

using namespace ScriptFront;

namespace {

// Names carry the block number, so blocks do not clash, while P and Q of one block refer to each
// other. Only whole blocks are written, so the text can run slightly over the request: 50000 gives
// 5000 blocks and 50003 lines.
std::string generatedScript(int lines)
{
    std::string text = "channel a, b : {0..9}\nchannel c : {0..9}.Bool\ndatatype T = X | Y.{0..3} | Z.T\n";
    // The three declarations already in the text.
    int count = 3;
    for (int i = 0; count < lines; ++i) {
        std::string n = std::to_string(i);
        text += "-- block " + n + "\n";
        text += "f" + n + "(0) = 1\n";
        text += "f" + n + "(k) = k * f" + n + "(k - 1) + #<x | x <- <1..k>, x % 2 == 0>\n";
        text += "P" + n + " = a?x:{0..3} -> b!x -> P" + n + "\n";
        text += "    [] c.1?y -> (if y then STOP else SKIP)\n";
        text += "    |~| ([] i:{0..2} @ a.i -> P" + n + ") ||| Q" + n + " \\ {| b |}\n";
        text +=
            "Q" + n + " = let\n        g(z) = {z, z + 1}\n    within b.0 -> Q" + n + "[[b <- a]] [| {| a |} |] STOP\n";
        text += "assert P" + n + " [FD= Q" + n + " :[tau priority]: {a.0}\n";
        // Must match the newlines a block adds: the let definition of Q takes three lines and the
        // other seven pieces one each.
        count += 10;
    }
    return text;
}

void BM_ParseScript(benchmark::State& state)
{
    // Built before the loop, so generating the text is not timed.
    std::string text = generatedScript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ParsedScript script = parseStringAsFile(text);
        benchmark::DoNotOptimize(script.decls.data());
    }
    // The total over all iterations, from which the library works out bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParseScript)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_PrintScript(benchmark::State& state)
{
    // Parsed once outside the loop, so only printing is measured.
    ParsedScript script = parseStringAsFile(generatedScript(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(printDecls(script.decls));
}
BENCHMARK(BM_PrintScript)->Arg(50000)->Unit(benchmark::kMillisecond);

// The stages after parsing, as a load runs them: each must grow linearly with the script.
void BM_LoadParsedScript(benchmark::State& state)
{
    ParsedScript script = parseStringAsFile(generatedScript(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // A new monad per iteration, so no session state carries over; building it is part of the
        // measured time.
        BasicCSPMMonad monad;
        RenamedFile renamed = renameFile(monad, script);
        typeCheckFile(monad, renamed);
        evaluateFile(monad, desugarFile(renamed.decls));
        benchmark::DoNotOptimize(renamed.decls.data());
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
}
// Two sizes a factor of five apart: linear stages should take about five times as long on the
// larger.
BENCHMARK(BM_LoadParsedScript)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
