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

using Table = StateProcess::Table;
// Up to 30 states over tau and three visible events. Memoisation is random,
// except that every cycle has a memoised state (the target of each back edge
// of a search from the root), so that exploration ends.
std::shared_ptr<Table> random_table(std::mt19937& random)
{
    auto table = std::make_shared<Table>();
    unsigned int const states = std::uniform_int_distribution<unsigned int>(1, 30)(random);
    table->transitions.resize(states);
    table->memoise.resize(states);
    std::uniform_int_distribution<unsigned int> state(0, states - 1), event(1, 4), degree(0, 3);
    for (unsigned int s = 0; s < states; ++s) {
        // Without repeated transitions: the built table keeps one of each.
        std::set<std::pair<unsigned int, unsigned int>> transitions;
        for (unsigned int n = degree(random); n > 0; --n)
            transitions.emplace(event(random), state(random));
        table->transitions[s].assign(transitions.begin(), transitions.end());
        table->memoise[s] = random() % 2 == 0;
    }
    std::vector<int> colour(states, 0);
    std::vector<std::pair<unsigned int, unsigned int>> stack{{0, 0}};
    colour[0] = 1;
    while (!stack.empty()) {
        auto& [s, next] = stack.back();
        if (next == table->transitions[s].size()) {
            colour[s] = 2;
            stack.pop_back();
            continue;
        }
        unsigned int const target = table->transitions[s][next++].second;
        if (colour[target] == 1)
            table->memoise[target] = true;
        else if (colour[target] == 0) {
            colour[target] = 1;
            stack.emplace_back(target, 0);
        }
    }
    return table;
}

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
        std::shared_ptr<Table> const table = random_table(random);
        CompilerFixture fixture;
        MachineConstructorPtr const constructor = StandardMachineConstructorFactory::instance()
            .new_low_level_constructor(fixture.compiler(), 0, new StateProcess(table, 0));
        constructor->execute();
        TabularEnumeratedMachine const& built = *constructor->constructed_machine()->view_as_tabular_enumerated_machine();
        Lts const result = lts_of(built);
        Lts const source{table->transitions};
        EXPECT_TRUE(fd_equivalent(source, 0, result, built.enumerated_root_node())) << "round " << round;
        EXPECT_TRUE(single_taus_only_on_cycles(result, built.enumerated_root_node())) << "round " << round;
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
