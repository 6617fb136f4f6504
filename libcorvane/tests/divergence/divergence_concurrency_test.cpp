#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../machines/machine_fixtures.h"
#include "../support/random_tau_machine.h"
#include "../support/run_together.h"
#include "lts/machine_accessor.h"
#include "refinement/parallel_divergence_checker.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;

constexpr int threads = 8;

// Eight accessors, one per thread, each with its own worker of the machine's
// one checker, ask about the states of a random tau graph in their own orders
// at once; every fiftieth answer is asked for with its path.
TEST(DivergenceConcurrency, EightWorkersAgreeWithStronglyConnectedComponents)
{
    std::mt19937 random(5);
    TauGraph graph = random_tau_graph(random, {100000, 1.1, 0.001, 0.0005});
    std::vector<bool> const expected = reference_divergent_states(graph);
    auto const divergent_count = std::count(expected.begin(), expected.end(), true);
    ASSERT_GT(divergent_count, 10000);
    ASSERT_LT(divergent_count, 90000);

    std::vector<int> wrong_verdicts(threads, 0);
    std::vector<int> wrong_paths(threads, 0);
    run_together(threads, [&](int t) {
        // A quarter of the states for each thread: every state is asked by two threads.
        std::vector<unsigned int> order;
        for (unsigned int s = t % 4; s < expected.size(); s += 4)
            order.push_back(s);
        std::mt19937 shuffle(t);
        std::shuffle(order.begin(), order.end(), shuffle);
        auto accessor = graph.machine->new_accessor(Machine::divergences_property);
        for (std::size_t i = 0; i < order.size(); ++i) {
            unsigned int s = order[i];
            IntNode node(s);
            accessor->setup_for_node(node);
            if (i % 50 != 0) {
                wrong_verdicts[t] += accessor->is_divergent(nullptr) == expected[s] ? 0 : 1;
                continue;
            }
            auto path = accessor->divergence_path(nullptr);
            if ((path != nullptr) != expected[s])
                ++wrong_verdicts[t];
            else if (path != nullptr && !is_divergence_path(graph, s, states_of(*path)))
                ++wrong_paths[t];
        }
    });
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(wrong_verdicts[t], 0) << "thread " << t;
        EXPECT_EQ(wrong_paths[t], 0) << "thread " << t;
    }
}

} // namespace
} // namespace Corvane
