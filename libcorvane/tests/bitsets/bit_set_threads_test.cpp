#include "lts/bit_set.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Corvane {
namespace {

// Read-only queries may store the member count they find; threads reading one
// set at once must agree and stay race free.
TEST(BitSetThreads, ConcurrentReadersOfOneSetAgree)
{
    for (int round = 0; round < 50; ++round) {
        BitSet shared{1, 64, 300, 301};
        shared.remove(2); // the count is unknown again
        BitSet const other{1, 64, 300, 302};
        std::vector<std::thread> readers;
        std::vector<int> answers(4, -1);
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&, t] {
                answers[t] = static_cast<int>(shared.size()) * 100 + (shared == other) * 10 + (shared < other) +
                             (shared.smallest_member() == 1 ? 1000 : 0);
            });
        for (auto& reader : readers)
            reader.join();
        for (int answer : answers)
            EXPECT_EQ(answer, 1400 + 1) << "size 4, not equal, less (302 > 301 in the last word)";
    }
}

} // namespace
} // namespace Corvane
