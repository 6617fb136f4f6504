/*
 * Has eight threads ask one finalised machine concurrently for its divergence checker or its node
 * packer, and expects a single shared object back. Each thread writes its own slot of vectors
 * sized beforehand, so the results need no lock, and they are compared only after run_together
 * returns.
 */
#include <vector>

#include <gtest/gtest.h>

#include "../support/run_together.h"
#include "machine_fixtures.h"
#include "lts/node_packer.h"
#include "refinement/parallel_divergence_checker.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;

constexpr int threads = 8;

TEST(MachineConcurrency, OneCheckerPerMachineAndWorkersAgree)
{
    // A ring of tau transitions through 64 states, entered from a chain of 64 stable ones.
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (int i = 0; i < 128; ++i)
        machine->create_node();
    for (unsigned int s = 0; s < 64; ++s) {
        machine->add_transition(s, TAU, s + 1);
        machine->add_transition(64 + s, TAU, 64 + (s + 1) % 64);
        machine->add_transition(s, a, 0);
    }
    machine->finalise();

    std::vector<ParallelDivergenceChecker*> checkers(threads);
    std::vector<int> divergent(threads, 0);
    run_together(threads, [&](int t) {
        checkers[t] = &machine->divergence_checker();
        auto accessor = machine->new_accessor(Machine::divergences_property);
        for (unsigned int s = 0; s < 128; ++s) {
            // Thread t starts 16 * t states along, so the eight threads begin at 0, 16 and so on
            // up to 112, wrap round at 128 and still visit every state.
            IntNode node((s + 16 * t) % 128);
            accessor->setup_for_node(node);
            divergent[t] += accessor->is_divergent(nullptr) ? 1 : 0;
        }
    });
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(checkers[t], checkers[0]);
        // Ring states cycle by tau, and state 63 steps by tau to 64, so states 0 to 63 reach the
        // ring as well and all 128 diverge.
        EXPECT_EQ(divergent[t], 128);
    }
}

TEST(MachineConcurrency, OnePackerPerMachine)
{
    auto machine = finalised({{0, a, 1}});
    std::vector<NodePacker const*> packers(threads);
    run_together(threads, [&](int t) { packers[t] = &machine->node_packer(); });
    for (int t = 1; t < threads; ++t)
        EXPECT_EQ(packers[t], packers[0]);
}

} // namespace
} // namespace Corvane
