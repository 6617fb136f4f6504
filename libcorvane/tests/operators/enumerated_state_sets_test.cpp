/*
 * Checks the functions that work on sets of states (tau closure, afters, initials, divergence,
 * minimal acceptances) on two small hand-made machines. Each function reads the machine through an
 * accessor; the second test asks for minimal acceptances in its accessor as well as transitions.
 */
#include <vector>

#include <gtest/gtest.h>

#include "lts/operators/enumerated_state_sets.h"
#include "operator_fixtures.h"

namespace Corvane::Testing {
namespace {

using States = std::vector<unsigned int>;

TEST(EnumeratedStateSets, ClosuresAftersAndInitialsOfSets)
{
    auto machine = finalised({{0, TAU, 1}, {1, TAU, 2}, {2, TAU, 0}, {1, a, 3}, {3, b, 4}, {4, a, 0}, {5, b, 5}});
    auto accessor = machine->new_enumerated_accessor(Machine::transitions_property);
    struct Case {
        States set;
        States closure;
        States afters_on_a;
    };
    // States 0, 1 and 2 form a tau cycle, so {2} closes to {0, 1, 2}, and the a of state 1 gives
    // {3}. Closures come back sorted and without repeats. Afters are not closed in turn: {3, 4}
    // gives {0}, not {0, 1, 2}.
    Case const cases[] = {
        {{}, {}, {}},          {{4, 3, 4}, {3, 4}, {0}},    {{3}, {3}, {}},
        {{2}, {0, 1, 2}, {3}}, {{5, 0}, {0, 1, 2, 5}, {3}}, {{5}, {5}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.set));
        EXPECT_EQ(*enumerated_tau_closure_of_set(c.set, *accessor), c.closure);
        EXPECT_EQ(*enumerated_afters_of_set(c.closure, a, *accessor), c.afters_on_a);
    }
    BitSet initials = enumerated_initials_of_set({3, 4}, *accessor);
    EXPECT_TRUE(initials.member(a) && initials.member(b) && initials.size() == 2);
    EXPECT_FALSE(enumerated_is_divergent({}, *accessor));
}

TEST(EnumeratedStateSets, MinimalAcceptancesOfASetAreMinimised)
{
    using Sets = EnumeratedMachineWithAcceptances::AcceptanceSets;
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> machine(new EnumeratedMachineWithAcceptances(
        {std::vector<EnumeratedMachine::Transition>{{0, a, 1}, {0, b, 1}, {1, a, 2}, {2, c, 2}}, Sets{0, {{a, b}}},
         Sets{1, {{a}}}, Sets{2, {{c}, {a, c}}}}));
    machine->finalise();
    auto accessor = machine->new_enumerated_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    auto acceptances = enumerated_min_acceptances({0, 1, 2}, *accessor);
    // The count is checked first, since the std::set below would hide a repeated acceptance. {a}
    // removes {a, b} and {a, c}, which leaves {a} and {c}.
    ASSERT_EQ(acceptances->size(), 2u);
    std::set<BitSet> sets;
    for (auto const& set : *acceptances)
        sets.insert(*set);
    BitSet just_a;
    just_a.insert(a);
    BitSet just_c;
    just_c.insert(c);
    EXPECT_EQ(sets, (std::set<BitSet>{just_a, just_c}));
}

} // namespace
} // namespace Corvane::Testing
