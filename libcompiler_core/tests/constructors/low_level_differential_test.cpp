// The low-level constructor against the machine it explores: random explicit
// machines, presented as processes one per state, must come out
// failures-divergences equivalent to themselves, without states whose only
// move is a single tau outside a tau cycle. The equivalence is decided by a
// plain subset construction over both machines at once.

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "support/compiler_fixtures.h"
#include "support/fd_reference.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// States other than the root whose only move is one tau must lie on a tau cycle.
bool single_taus_only_on_cycles(Lts const& lts, unsigned int root)
{
    for (unsigned int s = 0; s < lts.out.size(); ++s)
        if (s != root && lts.out[s].size() == 1 && lts.out[s][0].first == TAU &&
            lts.tau_closure({lts.out[s][0].second}).count(s) == 0)
            return false;
    return true;
}

TEST(LowLevelDifferential, RandomMachinesComeOutEquivalentWithoutSingleTauStates)
{
    std::mt19937 random(20261214);
    for (unsigned int round = 0; round < 400; ++round) {
        std::shared_ptr<StateProcess::Table const> const table = random_state_table(random, 30);
        CompilerFixture fixture;
        MachineConstructorPtr const constructor =
            StandardMachineConstructorFactory::instance().new_low_level_constructor(fixture.compiler(), 0,
                                                                                    new StateProcess(table, 0));
        constructor->execute();
        TabularEnumeratedMachine const& built =
            *constructor->constructed_machine()->view_as_tabular_enumerated_machine();
        Lts const result = lts_of(built);
        Lts const source{table->transitions};
        EXPECT_TRUE(fd_equivalent(source, 0, result, built.enumerated_root_node())) << "round " << round;
        EXPECT_TRUE(single_taus_only_on_cycles(result, built.enumerated_root_node())) << "round " << round;
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
