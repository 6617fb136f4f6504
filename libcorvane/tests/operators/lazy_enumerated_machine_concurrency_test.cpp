/*
 * Stress test for numbering nodes from many threads at once. Every thread encodes all nodes of one
 * shared lazy machine and decodes a share of them, and the numbers they got are compared after the
 * threads have run.
 */
#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "../support/run_together.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "operator_fixtures.h"

namespace Corvane::Testing {
namespace {

// Eight threads number the same nodes, each in its own order: every node gets
// one number, distinct nodes distinct numbers, and each number leads back.
TEST(LazyEnumeratedMachineConcurrency, ThreadsEncodingTheSameNodesAgree)
{
    constexpr unsigned int nodes = 100000;
    constexpr int threads = 8;
    auto inner = ring(nodes, nodes);
    boost::intrusive_ptr<LazyEnumeratedMachine> lazy(new LazyEnumeratedMachine(inner, IntNode(0), 4));
    // Sized in full beforehand: each thread writes only its own row, so the table needs no lock.
    std::vector<std::vector<unsigned int>> numbers(threads, std::vector<unsigned int>(nodes));
    run_together(threads, [&](int t) {
        std::vector<unsigned int> order(nodes);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), std::mt19937(t));
        IntNode node;
        for (unsigned int s : order) {
            node.set_state(s);
            numbers[t][s] = lazy->encode_node(node);
        }
        IntNode back;
        // Thread t takes the nodes t, t + 8, t + 16 and so on, so the eight together decode each
        // node once, while others may still be encoding.
        for (unsigned int s = t; s < nodes; s += threads) {
            lazy->unencode_node(numbers[t][s], back);
            ASSERT_EQ(back.state(), s);
        }
    });
    for (int t = 1; t < threads; ++t)
        ASSERT_EQ(numbers[t], numbers[0]) << t;
    EXPECT_EQ(std::set<unsigned int>(numbers[0].begin(), numbers[0].end()).size(), nodes);
    EXPECT_EQ(numbers[0][0], lazy->enumerated_root_node());
}

} // namespace
} // namespace Corvane::Testing
