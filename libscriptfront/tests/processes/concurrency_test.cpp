// Several threads evaluate one script's processes at once, as the checker's workers do: every thread sees
// the same process graph.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "process_fixture.h"

using namespace ScriptFront;
using ScriptFront::Testing::Script;

namespace {

TEST(ProcessConcurrency, ThreadsWalkingOneGraphAgree)
{
    Script s(R"(
N = 4
channel left, right : {0..N}
channel c : {0..N}.{0..N}
CELL(i) = left?x -> c.i.x -> right!x -> CELL(i)
CHAIN = [right <-> left] i : <0..N> @ CELL(i)
RING(n) = let S = c?x.y -> (if x == n then S else RING((n + 1) % (N + 1))) within S
SYSTEM = CHAIN [| {| c |} |] (||| n : {0..N} @ RING(n))
)");
    Value root = s.value("SYSTEM");
    std::vector<size_t> counts(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < counts.size(); ++t)
        threads.emplace_back([&, t] { runEvaluation(s.environment(), [&] { counts[t] = Testing::walk(root); }); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(counts[0], 10u);
    for (size_t count : counts)
        EXPECT_EQ(count, counts[0]);
}

TEST(ProcessConcurrency, LetFramesHeldByValuesAreFreedOnAnyThread)
{
    // Every call's let block returns a pair holding its binding, so its frame waits on the list of frames
    // to look at again, which the threads share and any of them looks at.
    Script s(R"(
channel a
first((x, _)) = x
pair(n) = let Q = a -> STOP within (n, Q)
total(0, acc) = acc
total(n, acc) = let sum = acc + first(pair(n)) within if sum < 0 then 0 else total(n - 1, sum)
)");
    std::vector<Value> totals;
    for (int t = 0; t < 4; ++t)
        totals.push_back(s.value("total(3000, " + std::to_string(t) + ")"));
    std::vector<int64_t> results(totals.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < totals.size(); ++t)
        threads.emplace_back(
            [&, t] { runEvaluation(s.environment(), [&] { results[t] = totals[t].forced().asInt(); }); });
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < results.size(); ++t)
        EXPECT_EQ(results[t], 4501500 + static_cast<int64_t>(t));
}

TEST(ProcessConcurrency, ProcessesThatCallThemselvesAreLookedAtWhileOthersWalkThem)
{
    // Each thread walks processes of its own, some held all along and some dropped, while the names
    // they make fill the list of objects looked at again, which any of them looks at.
    Script s(R"(
channel a : Int
L(n) = let S = a.n -> S within S
W(n) = let S = a.n -> T
           T = a.(n + 1) -> (S [] T) within S
)");
    std::vector<Value> held;
    std::vector<std::vector<Value>> dropped(4);
    for (int t = 0; t < 4; ++t) {
        held.push_back(s.value("W(" + std::to_string(t) + ") [] L(" + std::to_string(t) + ")"));
        for (int round = 0; round < 3; ++round) {
            int const from = 1000 * (3 * t + round) + 10;
            dropped[t].push_back(s.value("||| n : {" + std::to_string(from) + ".." + std::to_string(from + 299) +
                                         "} @ (L(n) ||| W(n))"));
        }
    }
    std::vector<size_t> counts(held.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < held.size(); ++t)
        threads.emplace_back([&, t] {
            runEvaluation(s.environment(), [&] {
                for (Value& v : dropped[t]) {
                    Testing::walk(v);
                    v = Value();
                }
                counts[t] = Testing::walk(held[t]);
            });
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t count : counts)
        EXPECT_EQ(count, 3u);
}

} // namespace
