/*
 * Checks machines stored as a table of transitions, from building to reading. Transitions are
 * first collected in a pending list; finalising sorts them by state, event and target, drops
 * repeats, and records for each state the offset at which its entries begin. Queries such as
 * ranges, initials and acceptances then read that table, and the graph functions at the end let
 * Boost algorithms walk it with table positions as edges. Other tests cover literals that a
 * machine refuses, copies, and the limits of 32-bit numbering.
 */
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/topological_sort.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lts/tabular_machine_graph.h"
#include "machine_fixtures.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;
using Transitions = std::vector<EnumeratedMachine::Transition>;

TEST(ExplicitMachine, LiteralStateCountFollowsTheLargestStateNumber)
{
    // Targets count as well as sources: the 3 makes states 0 to 3 exist, four in all. Even an
    // empty literal leaves one state, the root.
    MutableEnumeratedMachine machine({{0, a, 3}});
    EXPECT_EQ(machine.state_count(), 4u);
    EXPECT_EQ(machine.enumerated_root_node(), 0u);
    EXPECT_EQ(MutableEnumeratedMachine(std::initializer_list<EnumeratedMachine::Transition>{}).state_count(), 1u);
}

TEST(ExplicitMachine, DuplicatesCountWhileBuildingAndOnceAfterFinalising)
{
    MutableEnumeratedMachine machine;
    unsigned int s0 = machine.create_node();
    unsigned int s1 = machine.create_node();
    EXPECT_EQ(s0, 0u);
    EXPECT_EQ(s1, 1u);
    EXPECT_EQ(machine.next_new_node(), 2u);
    machine.add_transition(s0, a, s1);
    machine.add_transition(s0, a, s1);
    EXPECT_EQ(machine.transition_count(), 2u);
    machine.finalise();
    EXPECT_EQ(machine.transition_count(), 1u);
    // There is one more offset than there are states, and state s owns the entries from offset s
    // up to offset s + 1. State 1 has none, so its two offsets are equal.
    EXPECT_THAT(machine.state_offsets(), ElementsAre(0u, 1u, 1u));
}

TEST(ExplicitMachine, FinaliseDropsTransitionsFromStatesBeyondTheCount)
{
    MutableEnumeratedMachine machine;
    machine.take_new_node();
    machine.take_new_node();
    // Adding a transition does not create its source state. Only states 0 and 1 were taken, so
    // those from 5 and 2 vanish on finalising, while the other two are put in state order although
    // 1 was added before 0.
    machine.add_transition(5, a, 0);
    machine.add_transition(1, b, 0);
    machine.add_transition(0, a, 1);
    machine.add_transition(2, a, 0);
    machine.finalise();
    EXPECT_EQ(machine.transition_count(), 2u);
    EXPECT_THAT(machine.state_offsets(), ElementsAre(0u, 1u, 2u));
    EXPECT_EQ(machine.transitions()[1].event, b);
}

// The table as sorting the whole list would make it: per state, by event
// then target, without repeats, and nothing from states beyond the count.
std::vector<std::vector<TabularEnumeratedMachine::CompactTransition>> reference_table(Transitions list,
                                                                                     unsigned int states)
{
    // The list is taken by value, so the caller's order stays as it was. Sorting has to come first
    // because std::unique removes only neighbouring repeats.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::vector<std::vector<TabularEnumeratedMachine::CompactTransition>> table(states);
    for (auto const& transition : list)
        if (transition.source < states)
            table[transition.source].push_back({transition.event, transition.target});
    return table;
}

void expect_table(TabularEnumeratedMachine const& machine,
                  std::vector<std::vector<TabularEnumeratedMachine::CompactTransition>> const& table)
{
    // A failed ASSERT leaves this helper at once, so a table with the wrong number of states is
    // never indexed below. The caller carries on, however, since the return affects only the
    // helper.
    ASSERT_EQ(machine.state_offsets().size(), table.size() + 1);
    std::size_t total = 0;
    for (unsigned int s = 0; s < table.size(); ++s) {
        // The running total is the number of entries of all earlier states, which is exactly where
        // this state's entries must begin.
        ASSERT_EQ(machine.state_offsets()[s], total) << "state " << s;
        for (auto const& [event, target] : table[s]) {
            EXPECT_EQ(machine.transitions()[total].event, event) << "state " << s;
            EXPECT_EQ(machine.transitions()[total].target, target) << "state " << s;
            ++total;
        }
    }
    // The last offset closes the final state's range; comparing it and the table size with the
    // total rules out surplus entries.
    EXPECT_EQ(machine.state_offsets().back(), total);
    EXPECT_EQ(machine.transitions().size(), total);
}

// Pending lists in any order, already sorted, with repeats and with sources
// beyond the count all give the table that sorting the list gives; so does
// writing the states' transitions straight into the table, on one thread or
// on several.
TEST(ExplicitMachine, EveryWayOfFinalisingGivesTheSortedTable)
{
    // The fixed seed makes every run use the same lists, so a failing round can be repeated.
    std::mt19937 random(94);
    for (int round = 0; round < 200; ++round) {
        unsigned int const states = 1 + static_cast<unsigned int>(random() % 40);
        Transitions list(random() % 200);
        // Sources run up to states + 2, three numbers beyond the last state, so that some must be
        // dropped. Targets stay within the count. With few states and up to 199 entries, repeats
        // are common.
        for (auto& transition : list)
            transition = {static_cast<unsigned int>(random() % (states + 3)), TAU + static_cast<unsigned int>(random() % 4),
                          static_cast<unsigned int>(random() % states)};
        if (round % 3 == 0)
            std::sort(list.begin(), list.end());
        auto const table = reference_table(list, states);
        MutableEnumeratedMachine machine;
        for (unsigned int s = 0; s < states; ++s)
            machine.create_node();
        for (auto const& transition : list)
            machine.add_transition(transition.source, transition.event, transition.target);
        machine.finalise();
        SCOPED_TRACE("round " + std::to_string(round));
        expect_table(machine, table);
    }
    unsigned int const states = 200000;
    // Each state gets 0 to 3 transitions from 3 * 5 = 15 possible pairs, so some states are empty
    // and some hold repeats.
    std::vector<Transitions> by_state(states);
    for (unsigned int s = 0; s < states; ++s)
        for (unsigned int k = static_cast<unsigned int>(random() % 4); k > 0; --k)
            by_state[s].push_back({s, TAU + static_cast<unsigned int>(random() % 3), static_cast<unsigned int>(random() % 5)});
    Transitions all;
    for (auto const& list : by_state)
        all.insert(all.end(), list.begin(), list.end());
    auto const table = reference_table(all, states);
    // The distinct transitions of each state, for a caller that counts them itself.
    auto const count_of = [&](unsigned int state) {
        // The count must leave out repeats because the table does: a state listing the same pair
        // twice needs one entry, not two. This only reads by_state, as does the callback that
        // supplies the transitions, so several threads can run both at once.
        std::set<std::pair<unsigned int, unsigned int>> distinct;
        for (auto const& transition : by_state[state])
            distinct.emplace(transition.event, transition.target);
        return static_cast<unsigned int>(distinct.size());
    };
    for (unsigned int threads : {1u, 4u}) {
        for (bool counted : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads" + (counted ? ", counted by the caller" : ""));
            MutableEnumeratedMachine machine;
            for (unsigned int s = 0; s < states; ++s)
                machine.create_node();
            // The callback hands over a state's transitions unsorted and with repeats, and the
            // machine orders them. A null last argument becomes an empty std::function, meaning
            // that the caller supplies no counts.
            machine.finalise_state_by_state(
                [&](unsigned int state, MutableEnumeratedMachine::StateTransitions& list) {
                    for (auto const& transition : by_state[state])
                        list.emplace_back(transition.event, transition.target);
                },
                threads, counted ? std::function<unsigned int(unsigned int)>(count_of) : nullptr);
            expect_table(machine, table);
            EXPECT_EQ(machine.transition_count(), machine.transitions().size());
        }
    }
}

TEST(ExplicitMachine, TableIsSortedByEventThenTargetWithTauFirst)
{
    // The order holds within a state only: the a of state 1 comes after the b of state 0, since
    // states are laid out one after another.
    auto machine = finalised({{0, b, 2}, {0, TAU, 1}, {0, a, 2}, {0, a, 1}, {1, a, 0}});
    auto const& table = machine->transitions();
    std::vector<std::pair<unsigned int, unsigned int>> entries;
    for (auto const& entry : table)
        entries.emplace_back(entry.event, entry.target);
    EXPECT_THAT(entries, ElementsAre(std::pair{TAU, 1u}, std::pair{a, 1u}, std::pair{a, 2u}, std::pair{b, 2u},
                                     std::pair{a, 0u}));
}

TEST(ExplicitMachine, TransitionsRangeRunsFromTheEventToTheEndOfTheStatesList)
{
    auto machine = finalised({{0, TAU, 1}, {0, a, 1}, {0, a, 2}, {0, c, 0}, {1, a, 0}});
    using Range = TabularEnumeratedMachine::Range;
    // State 0 owns positions 0 to 3 (TAU, a, a, c) and state 1 position 4. The range for a starts
    // at 1 but ends at 4, so it includes c, and a reader must stop when the event changes.
    EXPECT_EQ(machine->transitions_range(0, a), (Range{1, 4}));
    // Event 0 selects the state's whole list here, whereas enumerated_afters finds nothing for it
    // and afters gives the targets of every transition.
    EXPECT_EQ(machine->transitions_range(0, 0), (Range{0, 4}));
    // An event the state lacks gives {0, 0}, while a state without transitions gives an empty
    // range at its own offset, here the table's end.
    EXPECT_EQ(machine->transitions_range(0, b), (Range{0, 0}));
    EXPECT_EQ(machine->transitions_range(2, a), (Range{5, 5}));
    EXPECT_THAT(machine->enumerated_afters(0, a), ElementsAre(1u, 2u));
    EXPECT_TRUE(machine->enumerated_afters(0, 0).empty());
    EXPECT_THAT(states_of(machine->afters(IntNode(0), 0)), ElementsAre(0u, 1u, 2u));
}

TEST(ExplicitMachine, AlphabetAndInitials)
{
    auto only_tau = finalised({{0, TAU, 0}});
    EXPECT_TRUE(only_tau->alphabet(false).empty());
    EXPECT_EQ(only_tau->alphabet(true), BitSet({TAU}));

    auto machine = finalised({{0, TAU, 1}, {0, a, 1}, {1, c, 0}});
    EXPECT_EQ(machine->alphabet(false), BitSet({a, c}));
    EXPECT_EQ(machine->enumerated_initials(0), BitSet({TAU, a}));
    EXPECT_EQ(machine->initials(IntNode(1)), BitSet({c}));
    // State 0 can perform TAU, so it is unstable and has no acceptances. State 1 is stable and,
    // with none stored, its initials serve as its single acceptance.
    EXPECT_TRUE(machine->enumerated_minimal_acceptances(0).empty());
    ASSERT_EQ(machine->enumerated_minimal_acceptances(1).size(), 1u);
    EXPECT_EQ(*machine->enumerated_minimal_acceptances(1)[0], BitSet({c}));
}

TEST(ExplicitMachine, RefusalsOfTheLiteralConstructorsHaveTheirTexts)
{
    EXPECT_STREQ(EnumeratedMachine::CantHandleMinaccs().what(), "Can't Handle minaccs in this machine.");
    EXPECT_STREQ(EnumeratedMachine::CantHandleDivergences().what(), "Can't add divergences to this machine.");

    using Item = MutableEnumeratedMachine::LiteralItem;
    // These lambdas build a fresh item for each constructor call. A plain machine refuses both
    // kinds, and one with acceptances refuses only divergences.
    auto divergent_states = [] { return Item(std::vector<int>{1}); };
    auto acceptances = [] { return Item(MutableEnumeratedMachine::AcceptanceSets{0, {{a}}}); };
    EXPECT_THROW(MutableEnumeratedMachine({Item(Transitions{{0, a, 1}}), divergent_states()}),
                 EnumeratedMachine::CantHandleDivergences);
    EXPECT_THROW(MutableEnumeratedMachine({acceptances()}), EnumeratedMachine::CantHandleMinaccs);
    EXPECT_THROW(EnumeratedMachineWithAcceptances({divergent_states()}), EnumeratedMachine::CantHandleDivergences);
    EXPECT_NO_THROW(EnumeratedMachineWithAcceptances({acceptances()}));
}

TEST(ExplicitMachine, VariantLiteralAppliesItemsInOrder)
{
    using Item = MutableEnumeratedMachine::LiteralItem;
    // The second list replaces the first rather than adding to it; otherwise target 9 would give
    // ten states and three transitions.
    MutableEnumeratedMachine machine({Item(Transitions{{0, a, 9}}), Item(Transitions{{0, a, 1}, {1, b, 2}})});
    EXPECT_EQ(machine.state_count(), 3u);
    EXPECT_EQ(machine.transition_count(), 2u);
}

TEST(ExplicitMachine, AcceptanceLiteralMinimisesEachStatesSets)
{
    using Item = MutableEnumeratedMachine::LiteralItem;
    using Sets = MutableEnumeratedMachine::AcceptanceSets;
    // {a, b} contains {a}, so it is not minimal and is dropped, while {a} and {b} do not contain
    // each other and both stay.
    EnumeratedMachineWithAcceptances machine(
        {Item(Transitions{{0, a, 1}, {0, b, 1}}), Item(Sets{0, {{a, b}, {a}, {b}}}), Item(Sets{1, {}})});
    machine.finalise();
    auto sets = machine.enumerated_minimal_acceptances(0);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(*sets[0], BitSet({a}));
    EXPECT_EQ(*sets[1], BitSet({b}));
    EXPECT_TRUE(machine.enumerated_minimal_acceptances(1).empty());
    EXPECT_FALSE(machine.initials_are_min_acceptances());
}

TEST(ExplicitMachine, AddMinAcceptancesGrowsTheTableAndSharesSets)
{
    EnumeratedMachineWithAcceptances machine;
    auto set = shared_set({a});
    auto list = std::make_unique<std::vector<boost::shared_ptr<BitSet>>>(1, set);
    // The machine takes over the vector, which leaves the caller's pointer null. State 5 needs a
    // table of 6 entries, and the new ones for 0 to 4 are empty.
    machine.add_min_acceptances(5, list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(machine.acceptance_table_size(), 6u);
    for (unsigned int state = 0; state < 5; ++state)
        EXPECT_TRUE(machine.min_acceptances_of(state).empty());
    EXPECT_EQ(machine.min_acceptances_of(5)[0].get(), set.get());

    std::vector<boost::shared_ptr<BitSet>> copied{set};
    // This overload also stores the shared pointers and not new sets, so states 5 and 2 now refer
    // to one BitSet, and changing it would change both.
    machine.add_min_acceptances(2, copied);
    EXPECT_EQ(machine.enumerated_minimal_acceptances(2)[0].get(), set.get());
}

TEST(ExplicitMachine, CloneWithoutLabelsCopiesTheTableOnly)
{
    EnumeratedMachineWithDivergences machine;
    machine.take_new_node();
    machine.take_new_node();
    machine.set_enumerated_root(1);
    machine.add_transition(1, a, 0);
    machine.mark_as_divergent(1);
    machine.finalise();
    // The copy keeps states, root and transitions but loses the mark on state 1, and it goes back
    // to deriving acceptances from initials.
    auto copy = machine.clone_without_labels();
    EXPECT_EQ(copy->state_count(), 2u);
    EXPECT_EQ(copy->enumerated_root_node(), 1u);
    EXPECT_THAT(copy->state_offsets(), ElementsAre(0u, 0u, 1u));
    EXPECT_FALSE(copy->has_divergence_markings());
    EXPECT_FALSE(copy->enumerated_is_explicitly_divergent(1));
    EXPECT_TRUE(copy->initials_are_min_acceptances());
}

TEST(ExplicitMachineDeathTest, StateNumbersThatWouldWrapStopTheProcess)
{
    // In this style the child process runs the test binary again up to the death statement instead
    // of continuing from a fork, which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A largest state of 2^32 - 1 needs 2^32 states, a count that would wrap to 0 in 32 bits.
    EXPECT_DEATH(MutableEnumeratedMachine({{0, a, 0xFFFFFFFFu}}),
                 "An explicit machine can hold at most 4294967295 states, but 4294967296 were needed.");
    // One state fewer reaches the limit exactly and is accepted; it is the following create_node
    // that must stop the process.
    EXPECT_DEATH(
        {
            MutableEnumeratedMachine machine({{0, a, 0xFFFFFFFEu}});
            EXPECT_EQ(machine.state_count(), 0xFFFFFFFFu);
            machine.create_node();
        },
        "at most 4294967295 states");
    // Table offsets are 32-bit too.
    EXPECT_DEATH(check_explicit_machine_limit(std::uint64_t{1} << 32, "transitions"),
                 "An explicit machine can hold at most 4294967295 transitions, but 4294967296 were needed.");
}

TEST(TabularMachineGraph, TopologicalSortAndBreadthFirstSearchRun)
{
    // 0 -> 1 -> 3, 0 -> 2 -> 3, 3 -> 4; state 5 unreachable.
    auto machine = finalised({{0, a, 1}, {0, b, 2}, {1, a, 3}, {2, a, 3}, {3, c, 4}, {5, a, 4}});
    // The graph is a bare pointer that owns nothing, so machine has to stay alive while it is
    // used.
    TabularEnumeratedMachine* graph = machine.get();
    EXPECT_EQ(boost::num_vertices(graph), 6u);
    EXPECT_EQ(boost::num_edges(graph), 6u);

    std::vector<unsigned int> order;
    boost::topological_sort(graph, std::back_inserter(order));
    // Every state must appear once, the unreachable 5 included, before the order is inverted into
    // positions.
    ASSERT_EQ(order.size(), 6u);
    std::vector<unsigned int> position(6);
    for (unsigned int i = 0; i < order.size(); ++i)
        position[order[i]] = i;
    // Reverse topological order: every edge's target comes before its source.
    for (unsigned int edge = 0; edge < boost::num_edges(graph); ++edge)
        EXPECT_LT(position[boost::target(edge, graph)], position[boost::source(edge, graph)]);

    // Only tree edges set a distance, one more than that of their source, so 3 gets 2 by whichever
    // branch finds it first. State 5 is never reached and keeps its initial 0, just like the root.
    std::vector<unsigned int> distance(6, 0);
    boost::breadth_first_search(
        graph, 0,
        boost::visitor(boost::make_bfs_visitor(boost::record_distances(distance.data(), boost::on_tree_edge()))));
    EXPECT_THAT(distance, ElementsAre(0u, 1u, 1u, 2u, 3u, 0u));
}

TEST(TabularMachineGraph, SourceSkipsStatesWithoutTransitions)
{
    auto machine = finalised({{0, a, 1}, {0, b, 1}, {3, a, 0}, {3, b, 0}});
    TabularEnumeratedMachine* graph = machine.get();
    // An edge is a position in the table, and its source is the state whose range contains it. The
    // offsets are 0, 2, 2, 2, 4: states 1, 2 and 3 all begin at 2, but 1 and 2 are empty, so edge
    // 2 belongs to 3.
    EXPECT_EQ(boost::source(0, graph), 0u);
    EXPECT_EQ(boost::source(1, graph), 0u);
    EXPECT_EQ(boost::source(2, graph), 3u);
    EXPECT_EQ(boost::source(3, graph), 3u);
    EXPECT_EQ(boost::out_degree(1, graph), 0u);
    EXPECT_EQ(boost::out_degree(3, graph), 2u);
    auto [first, end] = boost::out_edges(3, graph);
    EXPECT_EQ(*first, 2u);
    // The end iterator also reads as a number, but 4 is one past the last edge.
    EXPECT_EQ(*end, 4u);
}

} // namespace
} // namespace Corvane
