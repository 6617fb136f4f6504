// Several threads evaluate one script's processes at once, as the checker's workers do: every thread sees
// the same process graph.
#include <gtest/gtest.h>

#include <thread>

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

} // namespace
