/*
 * Checks what an accessor reports for one node of a high-level machine: its successors, its
 * initial events and its minimal acceptances. Each test builds leaf machines, joins them with
 * formats and rules, compiles the result, creates an accessor and sets it up for a node before
 * asking anything. Small helpers drain the accessor's cursors into vectors, and ElementsAre then
 * compares order as well as content. Several tests repeat the same expectations with tabulated and
 * with lazy leaves, because the way a leaf stores its transitions must not change the answers.
 */
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "high_level_fixtures.h"
#include "lts/high_level_machine_accessor.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;
using States = std::vector<unsigned int>;

// Builds a node by hand, so that a test can start from a state other than the root. The states are
// listed in the order of the format's components, and the format is set with their count before
// they are filled in. Callers pass a capacity equal to the number of states.
HighLevelNode node_of(unsigned int capacity, unsigned int format, States const& states)
{
    HighLevelNode node(capacity);
    node.set_format(format, static_cast<unsigned int>(states.size()));
    for (unsigned int i = 0; i < states.size(); ++i)
        node.set_state(i, states[i]);
    return node;
}

// Copies the states out, so the result stays valid when the accessor moves on. The cast is
// unchecked, so the node must come from a high-level machine. The format number is dropped, and
// expectations built on this do not show which format a successor is in.
States states_of(Node const& node)
{
    auto const& high_level_node = static_cast<HighLevelNode const&>(node);
    return States(high_level_node.states(), high_level_node.states() + high_level_node.format_on_component_count());
}

// Reads from the accessor's current position to the end and leaves it exhausted. A second call
// gives an empty list unless reset_after or a setup call comes in between.
std::vector<std::pair<unsigned int, States>> successors(MachineAccessor& accessor)
{
    std::vector<std::pair<unsigned int, States>> afters;
    for (; accessor.has_current_after(); accessor.advance_after())
        afters.emplace_back(accessor.current_after_event(), states_of(accessor.current_after()));
    return afters;
}

// Builds an enumerated machine whose acceptances are given by the test instead of being derived
// from its transitions. An empty outer list gives a state with no acceptance at all, while a list
// holding one empty set gives it the acceptance {}. The tests below depend on that difference.
boost::intrusive_ptr<EnumeratedMachineWithAcceptances> with_acceptances(
    std::vector<EnumeratedMachine::Transition> const& transitions,
    std::vector<MutableEnumeratedMachine::AcceptanceSets> const& sets)
{
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> machine(new EnumeratedMachineWithAcceptances());
    for (auto const& [state, lists] : sets) {
        std::vector<boost::shared_ptr<BitSet>> shared;
        // Each list gets its own BitSet, since the loop after this fills them one by one through
        // the shared pointers.
        for (auto const& list : lists)
            shared.push_back(boost::shared_ptr<BitSet>(new BitSet()));
        for (std::size_t i = 0; i < lists.size(); ++i)
            for (unsigned int event : lists[i])
                shared[i]->insert(event);
        machine->add_min_acceptances(state, shared);
    }
    // Starting at 1 gives state 0 a node even when there are no transitions. Otherwise the count
    // is the highest source or target plus one: 0-5->0 and 0-6->1 give two nodes. States named
    // just in the acceptance sets are not counted.
    unsigned int states = 1;
    for (auto const& t : transitions)
        states = std::max({states, t.source + 1, t.target + 1});
    for (unsigned int s = 0; s < states; ++s)
        machine->create_node();
    for (auto const& t : transitions)
        machine->add_transition(t.source, t.event, t.target);
    machine->finalise();
    return machine;
}

std::vector<BitSet> acceptances(MachineAccessor& accessor)
{
    return acceptances_of(accessor);
}

// Leaf a has three targets for 2 and leaf b has two, and the single rule needs both, so 3 x 2 = 6
// successors are expected. The last leaf changes first: {1, 1}, {1, 2}, then {2, 1}.
TEST(HighLevelAccessor, SuccessorsOfOneRuleFormAProductWithTheLaterLeafFastest)
{
    for (bool lazy_leaves : {false, true}) {
        SCOPED_TRACE(lazy_leaves ? "lazy" : "tabulated");
        auto a = finalised({{0, 2, 1}, {0, 2, 2}, {0, 2, 3}});
        auto b = finalised({{0, 2, 1}, {0, 2, 2}});
        HighLevelMachinePtr machine =
            high_level({lazy_leaves ? lazy(a) : a, lazy_leaves ? lazy(b) : b},
                       {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}})})});
        machine->compile(nullptr, nullptr);
        auto accessor = machine->new_accessor(Machine::transitions_property);
        auto root = machine->root_node();
        accessor->setup_for_node(*root);
        EXPECT_THAT(successors(*accessor),
                    ElementsAre(std::pair{2u, States{1, 1}}, std::pair{2u, States{1, 2}}, std::pair{2u, States{2, 1}},
                                std::pair{2u, States{2, 2}}, std::pair{2u, States{3, 1}}, std::pair{2u, States{3, 2}}));
    }
}

// From state 0 the leaf can do 2 to state 1 and 3 to state 0. The test narrows the successors to
// one event and then checks which calls keep that filter and which drop it.
TEST(HighLevelAccessor, EventFilterLastsUntilTheNextNode)
{
    auto p = finalised({{0, 2, 1}, {0, 3, 0}, {1, 2, 1}});
    HighLevelMachinePtr machine = on_its_own(p);
    machine->compile(nullptr, nullptr);
    auto accessor = machine->new_accessor(Machine::transitions_property);
    auto root = machine->root_node();
    accessor->setup_for_node(*root);
    accessor->setup_for_event(3);
    EXPECT_THAT(successors(*accessor), ElementsAre(std::pair{3u, States{0}}));
    // Rewinding goes back to the first successor that passes the filter, so 2 stays hidden.
    accessor->reset_after();
    EXPECT_THAT(successors(*accessor), ElementsAre(std::pair{3u, States{0}}));
    // The initials describe the whole node and are not narrowed by the event filter.
    EXPECT_EQ(accessor->initials(), BitSet({2, 3}));
    // Setting up a node again clears the filter, even though it is the same node.
    accessor->setup_for_node(*root);
    EXPECT_THAT(successors(*accessor), ElementsAre(std::pair{2u, States{1}}, std::pair{3u, States{0}}));
    // No rule has event 4, so the filter leaves an empty range and not an error.
    accessor->setup_for_event(4);
    EXPECT_FALSE(accessor->has_current_after());
}

// Uses the hook through which a derived accessor can take rules away. The set is passed by
// reference and edited in place, so clearing it disables whatever the node would have enabled.
class EverythingRemoved : public HighLevelMachineAccessor {
public:
    using HighLevelMachineAccessor::HighLevelMachineAccessor;
    void modify_active_rule_set(BitSet& active_rules) override { active_rules.clear(); }
};

TEST(HighLevelAccessor, OverrideThatRemovesEveryRuleLeavesNothing)
{
    HighLevelMachinePtr machine = on_its_own(finalised({{0, 2, 0}, {0, 3, 0}}));
    machine->compile(nullptr, nullptr);
    // Constructed directly, because the test needs its own accessor type and not the one that
    // new_accessor picks. The machine still has to be compiled first.
    EverythingRemoved accessor(*machine, *machine, Machine::transitions_property | Machine::min_acceptances_property);
    auto root = machine->root_node();
    accessor.setup_for_node(*root);
    // The leaf could do both 2 and 3 here, so an empty result shows that successors and initials
    // are taken from the set after the hook has changed it.
    EXPECT_FALSE(accessor.has_current_after());
    EXPECT_TRUE(accessor.initials().empty());
    // Minimal acceptances come from the leaves and are not reduced.
    EXPECT_THAT(acceptances(accessor), ElementsAre(BitSet()));
}

// A leaf that a rule switches on or restarts must begin at its own root, which need not be state
// 0. Leaf b therefore has root 1, so that a start at state 0 by mistake would show up in the
// expected states.
TEST(HighLevelAccessor, ChangedComponentsStartAtTheirRootState)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> b(new MutableEnumeratedMachine({{0, 3, 1}, {1, 3, 0}}));
    b->set_enumerated_root(1);
    b->finalise();
    auto a = finalised({{0, 2, 1}, {1, 2, 0}});
    // Format 0 runs a alone; a's 2 switches b on; in format 1 event 4 restarts a.
    HighLevelMachinePtr machine =
        high_level({a, b}, {uncompiled_format({0}, {uncompiled_rule(2, 1, {{0, 2}})}),
                            uncompiled_format({0, 1}, {uncompiled_rule(2, 1, {{0, 2}}), uncompiled_rule(3, 1, {{1, 3}}),
                                                       uncompiled_rule(4, 1, {}, {0})})});
    machine->compile(nullptr, nullptr);
    auto accessor = machine->new_accessor(Machine::transitions_property);
    auto root = machine->root_node();
    accessor->setup_for_node(*root);
    // Event 2 moves a from 0 to 1 and enters format 1, where b appears at its root 1.
    EXPECT_THAT(successors(*accessor), ElementsAre(std::pair{2u, States{1, 1}}));
    // Neither leaf is at its root here, which makes each effect visible. Event 2 moves a to 0,
    // event 3 moves b to 1, and event 4 puts a back to 0 while b keeps its state 0 and is not
    // restarted.
    HighLevelNode node = node_of(2, 1, {1, 0});
    accessor->setup_for_node(node);
    EXPECT_THAT(successors(*accessor),
                ElementsAre(std::pair{2u, States{0, 0}}, std::pair{3u, States{1, 1}}, std::pair{4u, States{0, 0}}));
}

// A rule that names no leaf has nothing to wait for, so it is enabled whenever its format is
// current. Format 0 offers 2 and 3 and is stable, with the one acceptance {2, 3}. Format 1 has a
// TAU rule, which makes it unstable and leaves it without acceptances.
TEST(HighLevelAccessor, FormatWithoutLeavesOffersEveryRule)
{
    HighLevelMachinePtr machine =
        high_level({}, {uncompiled_format({}, {uncompiled_rule(2, 0, {}), uncompiled_rule(3, 1, {})}),
                        uncompiled_format({}, {uncompiled_rule(4, 1, {}), uncompiled_rule(TAU, 0, {})})});
    machine->compile(nullptr, nullptr);
    auto accessor = machine->new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    HighLevelNode node = node_of(0, 0, {});
    accessor->setup_for_node(node);
    EXPECT_EQ(accessor->initials(), BitSet({2, 3}));
    EXPECT_THAT(acceptances(*accessor), ElementsAre(BitSet({2, 3})));
    HighLevelNode unstable = node_of(0, 1, {});
    accessor->setup_for_node(unstable);
    // TAU is expected before 4 although its rule is declared second, so successors do not simply
    // follow the order of declaration.
    EXPECT_THAT(successors(*accessor), ElementsAre(std::pair{TAU, States{}}, std::pair{4u, States{}}));
    EXPECT_TRUE(acceptances(*accessor).empty());
}

// P may offer 2 or 3; Q may offer 2 or 4; both can do everything they offer.
struct Offers {
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> p =
        with_acceptances({{0, 2, 0}, {0, 3, 0}}, {{0, {{2}, {3}}}});
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> q =
        with_acceptances({{0, 2, 0}, {0, 4, 0}}, {{0, {{2}, {4}}}});
};

// Rule 2 needs both leaves, rule 3 needs P and rule 4 needs Q. P's {2} with Q's {2} gives {2}, and
// with Q's {4} it gives {4}, as 2 lacks its partner. P's {3} gives {3} and then {3, 4}. The last
// two are both kept although one contains the other, so the list is not reduced to its minimal
// sets.
TEST(HighLevelAccessor, AcceptanceCombinationsFollowTheLeaves)
{
    Offers offers;
    for (bool lazy_leaves : {false, true}) {
        SCOPED_TRACE(lazy_leaves ? "lazy" : "tabulated");
        HighLevelMachinePtr machine =
            high_level({lazy_leaves ? lazy(offers.p) : offers.p, lazy_leaves ? lazy(offers.q) : offers.q},
                       {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}}),
                                                   uncompiled_rule(3, 0, {{0, 3}}), uncompiled_rule(4, 0, {{1, 4}})})});
        machine->compile(nullptr, nullptr);
        auto accessor = machine->new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
        auto root = machine->root_node();
        accessor->setup_for_node(*root);
        // One combination per pair of offers, P's varying slowest.
        EXPECT_THAT(acceptances(*accessor), ElementsAre(BitSet({2}), BitSet({4}), BitSet({3}), BitSet({3, 4})));
        // The copy is taken after the list has been read, and the last combination is expected.
        EXPECT_EQ(*accessor->current_min_acceptance_copy(), BitSet({3, 4}));
    }
}

// P's offer {2} enables the TAU rule, so that combination contributes nothing. The offer {3}
// leaves TAU disabled and gives {3}, which is the whole list.
TEST(HighLevelAccessor, CombinationsThatEnableATauRuleAreSkipped)
{
    Offers offers;
    // P's 2 is hidden: where P offers 2 the state is unstable.
    HighLevelMachinePtr machine = high_level(
        {offers.p}, {uncompiled_format({0}, {uncompiled_rule(TAU, 0, {{0, 2}}), uncompiled_rule(3, 0, {{0, 3}})})});
    machine->compile(nullptr, nullptr);
    auto accessor = machine->new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    auto root = machine->root_node();
    accessor->setup_for_node(*root);
    EXPECT_THAT(acceptances(*accessor), ElementsAre(BitSet({3})));
}

// Separates two results that are easy to confuse. Leaves that are stable but agree on no event
// give one acceptance, the empty set. A leaf that has no acceptance itself, and no TAU move to be
// held back, gives an empty list.
TEST(HighLevelAccessor, DisjointOffersGiveTheEmptyAcceptance)
{
    auto p = with_acceptances({{0, 2, 0}, {0, 3, 0}}, {{0, {{2}}}});
    auto q = with_acceptances({{0, 2, 0}, {0, 3, 0}}, {{0, {{3}}}});
    // No stable state here (as a normal form's state of only unstable ones).
    auto unstable = with_acceptances({{0, 2, 0}}, {{0, {}}});
    // Makes one format over the given leaves with a rule for 2 and a rule for 3, each needing that
    // event from every leaf. An event is thus offered just where all the leaves offer it.
    auto two_rules = [](MachineList const& leaves) {
        std::vector<HLM::ComponentEvent> on_2, on_3;
        std::vector<std::uint32_t> components;
        for (std::uint32_t c = 0; c < leaves.size(); ++c) {
            on_2.push_back({c, 2});
            on_3.push_back({c, 3});
            components.push_back(c);
        }
        return high_level(leaves,
                          {uncompiled_format(components, {uncompiled_rule(2, 0, on_2), uncompiled_rule(3, 0, on_3)})});
    };
    HighLevelMachinePtr disjoint = two_rules({p, q});
    // The same without any transition (a tabulated leaf with an empty table).
    auto idle = with_acceptances({}, {{0, {}}});
    HighLevelMachinePtr with_unstable = two_rules({p, unstable});
    HighLevelMachinePtr with_idle = two_rules({p, idle});
    for (HighLevelMachinePtr const& machine : {disjoint, with_unstable, with_idle})
        machine->compile(nullptr, nullptr);
    auto accessor = disjoint->new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    auto root = disjoint->root_node();
    accessor->setup_for_node(*root);
    EXPECT_THAT(acceptances(*accessor), ElementsAre(BitSet()));
    // A leaf state without minimal acceptances leaves the whole state without any.
    for (HighLevelMachinePtr const& machine : {with_unstable, with_idle}) {
        accessor = machine->new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
        root = machine->root_node();
        accessor->setup_for_node(*root);
        EXPECT_TRUE(acceptances(*accessor).empty());
    }
}

// A leaf whose internal moves need a partner is held where the partner does
// not offer its part: it waits offering its visible events, so the state is
// stable although the leaf alone has no minimal acceptance.
TEST(HighLevelAccessor, ALeafWhoseInternalMovesNoRuleEnablesWaitsOfferingItsEvents)
{
    // U moves internally or offers 2; its internal move needs the gate's 5. The
    // gate offers 5 in state 0 and nothing (acceptance {}) in state 1.
    auto u = with_acceptances({{0, TAU, 0}, {0, 2, 0}}, {{0, {}}});
    // Event 6 takes the gate to state 1, where it has no transitions. The tests below place it
    // there by hand instead of following that move.
    auto gate = with_acceptances({{0, 5, 0}, {0, 6, 1}}, {{0, {{5, 6}}}, {1, {{}}}});
    for (bool lazy_leaves : {false, true}) {
        SCOPED_TRACE(lazy_leaves ? "lazy" : "tabulated");
        HighLevelMachinePtr machine =
            high_level({lazy_leaves ? lazy(u) : u, lazy_leaves ? lazy(gate) : gate},
                       {uncompiled_format({0, 1}, {uncompiled_rule(TAU, 0, {{0, TAU}, {1, 5}}),
                                                   uncompiled_rule(2, 0, {{0, 2}}), uncompiled_rule(6, 0, {{1, 6}})})});
        machine->compile(nullptr, nullptr);
        auto accessor = machine->new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
        // The gate offers 5 in state 0, so the TAU rule is enabled and the state is unstable.
        HighLevelNode const open = node_of(2, 0, {0, 0});
        accessor->setup_for_node(open);
        EXPECT_TRUE(acceptances(*accessor).empty());
        // In state 1 the gate has no 5, so U's internal move cannot happen. U then counts as
        // offering its visible event 2, and rule 2 needs no partner.
        HighLevelNode const held = node_of(2, 0, {0, 1});
        accessor->setup_for_node(held);
        EXPECT_THAT(acceptances(*accessor), ElementsAre(BitSet({2})));
        EXPECT_THAT(successors(*accessor), ElementsAre(std::pair{2u, States{0, 1}}));
    }
}

TEST(HighLevelAccessor, EmptyIntersectionDoesNotSpoilLaterCombinations)
{
    // Every rule needs all four leaves, so an acceptance holds 3 only where all
    // four offer 3. Leaf 0 offers 3, then 2; leaf 3 offers 5, then 3.
    auto offer = [](std::vector<std::vector<unsigned int>> sets) {
        return with_acceptances({{0, 2, 0}, {0, 3, 0}, {0, 5, 0}}, {{0, std::move(sets)}});
    };
    // The offers combine to 2 x 1 x 1 x 2 = 4 cases, with leaf 3 changing fastest. Their
    // intersections are {3} with {5}, giving {}, then {3} throughout, giving {3}, and then two
    // cases where leaf 0 offers 2 and the others do not.
    MachineList leaves{offer({{3}, {2}}), offer({{3}}), offer({{3}}), offer({{5}, {3}})};
    std::vector<HLM::UnCompiledRule> rules;
    for (unsigned int event : {2u, 3u, 5u})
        rules.push_back(uncompiled_rule(event, 0, {{0, event}, {1, event}, {2, event}, {3, event}}));
    HighLevelMachinePtr machine = high_level(leaves, {uncompiled_format({0, 1, 2, 3}, rules)});
    machine->compile(nullptr, nullptr);
    auto accessor = machine->new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    auto root = machine->root_node();
    accessor->setup_for_node(*root);
    // The third combination empties at leaf 1; the fourth changes only leaf 3
    // and must not build on what the second left at leaf 2.
    EXPECT_THAT(acceptances(*accessor), ElementsAre(BitSet(), BitSet({3}), BitSet(), BitSet()));
}

} // namespace
} // namespace Corvane
