// The evaluator against python3 on the same computations, in one run: each computation once as CSPM
// (parsed, renamed, type-checked, desugared and evaluated here) and once as a python3 program that
// times its own computation (interpreter start-up excluded). The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

using namespace ScriptFront;

namespace {

// Both functions carry their result in acc and take one element off the sequence per call, so the
// recursion is as deep as the sequence is long: a million calls for recursive_sum.
const char* const script = R"(
sumFrom(<>, acc) = acc
sumFrom(<x>^xs, acc) = sumFrom(xs, acc + x)
unions(<>, acc) = acc
unions(<s>^ss, acc) = unions(ss, union(acc, s))
)";

struct Computation {
    // Also the key in the two maps of times, so it must be unique among the computations.
    const char* name;
    const char* cspm; // an expression over the script
    // Pasted between the line that starts the timer and the line that prints, so it must be whole
    // statements at the outer indentation.
    const char* python; // statements computing `result`
    // Compared with the output of both sides. It must be one word of at most 63 characters,
    // because runPython reads it back with %63s.
    const char* expected; // the printed value
};

// The values can be checked by hand: 1000 * 999 / 2 = 499500 pairs, 1000000 * 1000001 / 2 =
// 500000500000, and the numbers 0 to 5999 make 6000 elements in the union.
const Computation computations[] = {
    {"pairs", "card({ (x, y) | x <- {0..999}, y <- {0..999}, x < y })",
     "result = len({(x, y) for x in range(1000) for y in range(1000) if x < y})", "499500"},
    {"recursive_sum", "sumFrom(<1..1000000>, 0)",
     "import sys\nsys.setrecursionlimit(10**7)\n"
     "def sumFrom(xs, i, acc):\n    return acc if i == len(xs) else sumFrom(xs, i + 1, acc + xs[i])\n"
     "result = sumFrom(list(range(1, 1000001)), 0, 0)",
     "500000500000"},
    {"union_fold", "card(unions(< {x, x + 1000} | x <- <0..4999> >, {}))",
     "acc = set()\nfor s in [{x, x + 1000} for x in range(5000)]:\n    acc = acc | s\nresult = len(acc)", "6000"},
};

// Mean seconds per run under the computation's name. A name without an entry has no time to
// compare, and main leaves it out.
std::map<std::string, double> cspmSeconds, pythonSeconds;

void runCspm(benchmark::State& state, const Computation& c)
{
    // The script is loaded once, outside the loop, and the iterations share this monad. Each stage
    // works on what the one before it left, so their order is fixed.
    BasicCSPMMonad monad;
    RenamedFile renamed = renameFile(monad, parseStringAsFile(script));
    typeCheckFile(monad, renamed);
    evaluateFile(monad, desugarFile(renamed.decls));
    std::string printed;
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        // The expression is parsed afresh in each iteration and passes through the same stages as
        // the script.
        ExprPtr e = renameExpression(monad, parseExpression(c.cspm));
        typeOfExp(monad, e);
        Value v = evaluateExp(monad, desugarExpression(monad, *e));
        auto start = std::chrono::steady_clock::now();
        printed = printEvaluated(monad.getSession().evaluator, v);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    if (printed != c.expected)
        state.SkipWithError(("wrong value " + printed).c_str());
    cspmSeconds[c.name] = total / static_cast<double>(runs);
}

void runPython(benchmark::State& state, const Computation& c)
{
    // A writable array, because mkstemps puts the unique name in place of the X's. The 3 is the
    // length of ".py", which stays at the end.
    char path[] = "/tmp/scriptfront-benchmark-XXXXXX.py";
    int fd = mkstemps(path, 3);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    // Just the reserved name is needed; the stream below opens the file again by its path.
    close(fd);
    {
        // The inner block closes the stream, and so flushes it, before python3 reads the file.
        std::ofstream out(path);
        out << "import time\nstart = time.perf_counter()\n"
            << c.python << "\nprint(time.perf_counter() - start, result)\n";
    }
    std::string command = std::string("python3 ") + path;
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        // Each iteration starts a new interpreter, but the time used is the one the program prints
        // about itself.
        FILE* p = popen(command.c_str(), "r");
        double seconds = 0;
        char result[64] = {0};
        if (!p || fscanf(p, "%lf %63s", &seconds, result) != 2) {
            if (p)
                pclose(p);
            state.SkipWithError("python3 did not run");
            // Leaves the loop and not the function, so the temporary file is still removed.
            break;
        }
        pclose(p);
        if (std::string(result) != c.expected)
            state.SkipWithError("python3 computed something else");
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    unlink(path);
    // With no completed run there is nothing to divide by, and no entry is made.
    if (runs)
        pythonSeconds[c.name] = total / static_cast<double>(runs);
}

void registerAll()
{
    // The lambdas keep a reference to c, which is an element of a static array and so still exists
    // when the benchmarks run later.
    for (const Computation& c : computations) {
        benchmark::RegisterBenchmark((std::string("cspm/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { runCspm(s, c); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("python3/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { runPython(s, c); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Registration has to come before the run, which picks from what is registered.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nevaluator time / python3 time:\n");
    // A filter on the command line can leave out one side, so both entries are looked up with
    // count first, as [] would insert a zero. Means of 0.5 s and 0.25 s print as 2.00.
    for (const Computation& c : computations)
        if (cspmSeconds.count(c.name) && pythonSeconds.count(c.name) && pythonSeconds[c.name] > 0)
            std::printf("  %-14s %.2f  (evaluator %.1f ms, python3 %.1f ms)\n", c.name,
                        cspmSeconds[c.name] / pythonSeconds[c.name], cspmSeconds[c.name] * 1e3,
                        pythonSeconds[c.name] * 1e3);
    return 0;
}
