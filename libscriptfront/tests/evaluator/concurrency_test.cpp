// Several threads evaluating one session's values at once; cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "evaluator_fixture.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/syntax/error.h"

using namespace ScriptFront;
using ScriptFront::Testing::Script;

namespace {

const char* const script = R"(
big = { (x, y) | x <- {0..299}, y <- {0..299}, x < y }
n = card(big)
fib(0) = 0
fib(1) = 1
fib(k) = fib(k - 1) + fib(k - 2)
fibs = < fib(k) | k <- <0..15> >
a = b + 1
b = a + 1
)";

TEST(EvaluatorConcurrency, EightThreadsForceOneLargeSetOnce)
{
    Script s(script);
    Value big = s.value("big");
    Value n = s.value("n");
    std::atomic<int> ready{0};
    std::vector<const HeapObject*> seen(8);
    std::vector<std::string> counts(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < 8) {}
            runEvaluation(s.environment(), [&] {
                Value v = big.forced();
                seen[i] = v.heap();
                counts[i] = std::to_string(setElements(v, {}).size());
            });
            counts[i] += " " + printEvaluated(s.environment(), n);
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[i], seen[0]); // one value, computed once
        EXPECT_EQ(counts[i], "44850 44850");
    }
}

TEST(EvaluatorConcurrency, ThreadsShareLazyStructuresAndLoopsFailEverywhere)
{
    Script s(script);
    Value fibs = s.value("fibs");
    Value a = s.value("a");
    std::vector<std::string> printed(8), loops(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            printed[i] = printEvaluated(s.environment(), fibs);
            try {
                printEvaluated(s.environment(), a);
            } catch (const FrontEndError& e) {
                loops[i] = e.messages().front().text;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(printed[i], "<0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610>");
        EXPECT_EQ(loops[i], "This value depends on itself (an infinite loop)");
    }
}

TEST(EvaluatorCancellation, CancelledEvaluationLeavesTheValueUnevaluated)
{
    Script s(script);
    Value n = s.value("n");
    CancellationFlag flag;
    flag.cancel();
    EXPECT_THROW(printEvaluated(s.environment(), n, &flag), EvaluationCancelled);
    EXPECT_THROW(s.print("fib(25)", &flag), EvaluationCancelled);
    // The same values evaluate normally afterwards: nothing was memoised by the cancelled run.
    EXPECT_EQ(printEvaluated(s.environment(), n), "44850");
    EXPECT_EQ(s.print("fib(15)"), "610");
}

TEST(EvaluatorCancellation, CancellingFromAnotherThreadStopsALongEvaluation)
{
    Script s(script + std::string("spin(k) = if k < 0 then 0 else spin(k + 1)\n"));
    Value spin = s.value("spin(0)");
    CancellationFlag flag;
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        // Raise the flag once the evaluation is under way (it never ends by itself).
        while (!done.load())
            flag.cancel();
    });
    EXPECT_THROW(printEvaluated(s.environment(), spin, &flag), EvaluationCancelled);
    done = true;
    canceller.join();
}

// Long generator loops (ranges, comprehensions over a built sequence or set, a lazy comprehension that
// never yields), and the enumerations and sorts that build a large set, evaluate few expressions per
// element, so they must poll the flag themselves: with the flag already raised (by another thread) each
// is abandoned instead of running to its end.
TEST(EvaluatorCancellation, LongGeneratorLoopsNoticeTheFlag)
{
    Script s("s = <0..1000000>\nt = {0..1000000}\nchannel c : {0..999}.{0..999}\ne = {| c |}\n");
    ASSERT_EQ(s.print("length(s) + card(t) + card(e)"), "3000002");
    const char* const loops[] = {
        "length(<x | x <- <0..10000000>>)",
        "length(<x | x <- s>)",
        "card({x | x <- t})",
        "head(<x | x <- <0..>, x < 0>)",
        "card({| c |})",
        "card(set(s ^ s))",
        "card(diff(e, {c.0.0}))",
    };
    for (const char* expression : loops) {
        SCOPED_TRACE(expression);
        Value value = s.value(expression);
        CancellationFlag flag;
        std::thread([&] { flag.cancel(); }).join();
        EXPECT_THROW(printEvaluated(s.environment(), value, &flag), EvaluationCancelled);
    }
}

} // namespace
