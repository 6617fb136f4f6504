/*
 * Runs operators on small machines, and on one of 80,000 states, and checks what apply hands back.
 * Its first flag asks for a node map and its second for wrapping, and the tests read the dynamic
 * type of the result to see which path a pair of flags led to. PassThrough hands its machine back
 * unchanged, so a result at another address was made by the code around it. Where tasks are
 * checked, recording starts before apply and is read after it; the operator's node relation is
 * likewise read after apply.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <typeinfo>

#include <gtest/gtest.h>

#include "lts/high_level_node.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "lts/operators/wrapped_node_map_machine.h"
#include "lts/semantic_model.h"
#include "operator_fixtures.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

// An enumerated operator that returns the tabular machine it is given and
// asks for delabelling, to show what the framework does around execute.
class PassThrough : public EnumeratedOperator {
public:
    using EnumeratedOperator::EnumeratedOperator;

    // Returning the same pointer lets the delabelling tests compare addresses: equal to the input
    // means the labels were kept, another object means they were dropped.
    MachinePtr execute_on_enumerated(TabularEnumeratedMachine* machine, bool, Canceller*) override { return machine; }
    std::string operator_verb() const override { return "Passing"; }
    bool should_attempt_delabel() const override { return true; }
};

TEST(Operator, TaskIsNamedByVerbAndMachineName)
{
    // An empty name leaves the verb and its trailing space, "Enumerating ", while "P" gives
    // "Enumerating P".
    for (std::string name : {"", "P"}) {
        // A new recorder for each name, so that the count of one below does not include the task
        // of the previous round.
        RecordedTasks tasks;
        Enumerate enumerate(TracesModel::instance(), finalised({{0, a, 0}}), IntNode(0));
        enumerate.set_machine_name(name);
        ASSERT_NE(enumerate.apply(false, false, nullptr), nullptr);
        auto records = tasks.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].name, "Enumerating " + name);
    }
}

TEST(Operator, CancelledCancellerGivesNullWhateverTheFlags)
{
    Canceller canceller;
    // Cancelled before apply is called, so the null result does not depend on timing.
    canceller.cancel();
    for (bool wrap : {false, true}) {
        Enumerate enumerate(TracesModel::instance(), finalised({{0, a, 1}}), IntNode(0));
        EXPECT_EQ(enumerate.apply(true, wrap, &canceller), nullptr) << wrap;
    }
}

TEST(Operator, NodeMapWithoutWrappingReturnsTheResultItself)
{
    Enumerate enumerate(TracesModel::instance(), finalised({{0, a, 1}}), IntNode(0));
    MachinePtr result = enumerate.apply(true, false, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(typeid(*result), typeid(MutableEnumeratedMachine));
    // Asking for a node map has no effect on the operator here: without a wrapper to carry the
    // map, no relation is reported.
    EXPECT_EQ(enumerate.computed_node_relation(), nullptr);
}

// Wrapped with a node map, every enumerated state leads to the one product node it stands for.
TEST(Operator, WrappedEnumerationCarriesItsNodeMap)
{
    HighLevelMachinePtr product = independent_toggles(4);
    Enumerate enumerate(TracesModel::instance(), product, *product->root_node());
    MachinePtr result = enumerate.apply(true, true, nullptr);
    auto* wrapped = dynamic_cast<WrappedNodeMapMachine*>(result.get());
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->original_machine(), MachinePtr(product));
    EXPECT_EQ(wrapped->alteration(), AlteredMachine::AlterationType::Enumerate);
    // Compares addresses: the operator reports the very map the wrapper holds, not an equal copy.
    ASSERT_EQ(enumerate.computed_node_relation(), &wrapped->node_map());
    auto* table = wrapped->view_as_tabular_enumerated_machine();
    // The set merges repeated nodes, so its final size counts distinct ones: four toggles of two
    // states each give 2^4 = 16, and a smaller number would mean that some combination was not
    // reached.
    std::set<std::vector<unsigned int>> nodes;
    for (unsigned int s = 0; s < table->state_count(); ++s) {
        auto related = wrapped->node_map().all_related_to(IntNode(s));
        ASSERT_EQ(related.size(), 1u);
        // The cast is unchecked and relies on the original machine being a product, whose nodes
        // are HighLevelNodes with one state for each leaf.
        auto const& node = static_cast<HighLevelNode const&>(*related[0]);
        std::vector<unsigned int> states;
        for (unsigned int leaf = 0; leaf < 4; ++leaf)
            states.push_back(node.state(leaf));
        nodes.insert(states);
    }
    EXPECT_EQ(nodes.size(), 16u);
}

TEST(Operator, WrappedWithoutNodeMapSearchesTheOriginal)
{
    Enumerate enumerate(TracesModel::instance(), finalised({{0, a, 1}}), IntNode(0));
    MachinePtr result = enumerate.apply(false, true, nullptr);
    EXPECT_NE(dynamic_cast<WrappedAntiRefinementMachine*>(result.get()), nullptr);
    EXPECT_EQ(enumerate.computed_node_relation(), nullptr);
}

// An enumerated operator on a product: its node map leads through the enumeration back to product nodes.
TEST(Operator, NodeMapsComposeThroughTheEnumeration)
{
    HighLevelMachinePtr product = independent_toggles(3);
    // Bisimulation works on the enumerated product, so two maps lie between a result state and a
    // product node: class to enumerated state, then enumerated state to product node.
    StrongBisimulate bisimulate(TracesModel::instance(), product, *product->root_node());
    MachinePtr result = bisimulate.apply(true, true, nullptr);
    auto* wrapped = dynamic_cast<WrappedNodeMapMachine*>(result.get());
    ASSERT_NE(wrapped, nullptr);
    auto* table = wrapped->view_as_tabular_enumerated_machine();
    // Summed over all result states, because one of them may stand for several product nodes. The
    // total is 2^3 = 8 however many states are merged, as long as each product node belongs to one
    // class.
    std::size_t related = 0;
    for (unsigned int s = 0; s < table->state_count(); ++s)
        related += wrapped->node_map().all_related_to(IntNode(s)).size();
    EXPECT_EQ(related, 8u);
    // An IntNode here would mean that the map stopped at the intermediate enumeration.
    EXPECT_EQ(typeid(*wrapped->node_map().all_related_to(IntNode(0))[0]), typeid(HighLevelNode));
}

TEST(Operator, LazyEnumerateReturnsItsOwnMachineEvenWhenWrapping)
{
    LazyEnumerate lazy(TracesModel::instance(), finalised({{0, a, 1}}), IntNode(0));
    MachinePtr result = lazy.apply(false, true, nullptr);
    ASSERT_NE(result, nullptr);
    // The exact type shows that no wrapper was put round the machine, although the second flag
    // asked for one.
    EXPECT_EQ(typeid(*result), typeid(LazyEnumeratedMachine));
}

// Labels that the transitions imply are dropped; any label that says more keeps them all.
TEST(Operator, DelabellingDropsOnlyImpliedLabels)
{
    using Sets = EnumeratedMachineWithAcceptances::AcceptanceSets;
    using Arcs = std::vector<EnumeratedMachine::Transition>;
    struct Case {
        char const* name;
        boost::intrusive_ptr<EnumeratedMachineWithDivergences> machine;
        bool delabelled;
    };
    // The number of entries in sets is also the number of states, so each state needs an entry
    // even when it has no acceptances. The nodes are created before the arcs that refer to them,
    // and finalise comes after all labels are in.
    auto machine = [](Arcs const& arcs, std::vector<Sets> const& sets, std::vector<unsigned int> divergent) {
        boost::intrusive_ptr<EnumeratedMachineWithDivergences> m(new EnumeratedMachineWithDivergences());
        for (unsigned int s = 0; s < sets.size(); ++s)
            m->create_node();
        for (auto const& t : arcs)
            m->add_transition(t.source, t.event, t.target);
        // An empty outer list gives a state no acceptance at all, as for state 0, while a list
        // holding one empty set gives it the empty acceptance, as for state 2.
        for (auto const& [state, lists] : sets) {
            std::vector<boost::shared_ptr<BitSet>> list;
            for (auto const& events : lists) {
                boost::shared_ptr<BitSet> set(new BitSet());
                for (unsigned int e : events)
                    set->insert(e);
                list.push_back(set);
            }
            m->add_min_acceptances(state, list);
        }
        for (unsigned int s : divergent)
            m->mark_as_divergent(s);
        m->finalise();
        return m;
    };
    // State 0 is unstable through TAU, state 1 offers a and b, and state 2 has no transitions. The
    // labels these arcs imply are therefore none for 0, {a, b} for 1 and the empty set for 2; each
    // later case departs from that at one state.
    Arcs const arcs{{0, TAU, 1}, {1, a, 2}, {1, b, 2}};
    Case const cases[] = {
        {"implied", machine(arcs, {{0, {}}, {1, {{a, b}}}, {2, {{}}}}, {}), true},
        {"two acceptances", machine(arcs, {{0, {}}, {1, {{a}, {b}}}, {2, {{}}}}, {}), false},
        {"acceptance of an unstable state", machine(arcs, {{0, {{a}}}, {1, {{a, b}}}, {2, {{}}}}, {}), false},
        {"divergence mark", machine(arcs, {{0, {}}, {1, {{a, b}}}, {2, {{}}}}, {2}), false},
        {"smaller acceptance", machine(arcs, {{0, {}}, {1, {{a}}}, {2, {{}}}}, {}), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        PassThrough pass(FailuresDivergencesModel::instance(), c.machine, IntNode(0));
        MachinePtr result = pass.apply(false, false, nullptr);
        ASSERT_NE(result, nullptr);
        if (c.delabelled) {
            // typeid rather than dynamic_cast, since the labelled input is itself passed on as a
            // TabularEnumeratedMachine and a cast would accept it too.
            EXPECT_EQ(typeid(*result), typeid(TabularEnumeratedMachine));
            // With the labels gone, this flag tells readers to take a stable state's initials as
            // its acceptance, so state 1 still accepts {a, b}.
            EXPECT_TRUE(result->initials_are_min_acceptances());
            EXPECT_FALSE(result->has_divergence_markings());
            EXPECT_EQ(result->view_as_tabular_enumerated_machine()->transition_count(), 3u);
        } else {
            EXPECT_EQ(result, MachinePtr(c.machine));
        }
    }
}

// A machine of 80,000 states looked over in four ranges with four workers (a
// ring on a, each state stable and accepting {a}): the labels are dropped only
// when no state in any range says more, whichever range holds the one that does.
TEST(Operator, DelabellingLooksOverEveryRangeOfALargeMachine)
{
    constexpr unsigned int states = 80000;
    // The cases hold just the positions of the odd states, and each machine is built inside the
    // loop, so one large machine is alive at a time.
    auto machine = [](std::optional<unsigned int> wider, std::optional<unsigned int> divergent) {
        boost::intrusive_ptr<EnumeratedMachineWithDivergences> m(new EnumeratedMachineWithDivergences());
        for (unsigned int s = 0; s < states; ++s)
            m->create_node();
        for (unsigned int s = 0; s < states; ++s)
            m->add_transition(s, a, (s + 1) % states);
        for (unsigned int s = 0; s < states; ++s) {
            boost::shared_ptr<BitSet> set(new BitSet());
            set->insert(a);
            // An empty optional equals no number, so without a wider state every set stays {a}.
            // Otherwise one state gets {a, b}, which its single transition on a does not imply.
            if (s == wider)
                set->insert(b);
            m->add_min_acceptances(s, std::vector<boost::shared_ptr<BitSet>>{set});
        }
        if (divergent)
            m->mark_as_divergent(*divergent);
        m->finalise();
        return m;
    };
    WorkerCount const setting(4);
    struct Case {
        char const* name;
        std::optional<unsigned int> wider;
        std::optional<unsigned int> divergent;
    };
    // Four equal ranges hold 20,000 states each: state 5 is in the first, 2 * 80000 / 4 + 7 =
    // 40007 in the third, and 79999 ends the fourth.
    Case const cases[] = {
        {"implied", {}, {}},
        {"wider acceptance in the first range", 5, {}},
        {"wider acceptance in the third range", 2 * states / 4 + 7, {}},
        {"divergence mark on the last state", {}, states - 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const input = machine(c.wider, c.divergent);
        PassThrough pass(FailuresDivergencesModel::instance(), input, IntNode(0));
        MachinePtr result = pass.apply(false, false, nullptr);
        ASSERT_NE(result, nullptr);
        if (!c.wider && !c.divergent) {
            EXPECT_EQ(typeid(*result), typeid(TabularEnumeratedMachine));
            // Each state of the ring has one transition, the last leading back to state 0, so
            // dropping labels must leave as many transitions as states.
            EXPECT_EQ(result->view_as_tabular_enumerated_machine()->transition_count(), states);
        } else {
            EXPECT_EQ(result, MachinePtr(input));
        }
    }
}

// A non-tabular input is enumerated first, as a child task, and its counts are the enumeration's.
TEST(Operator, EnumeratedOperatorEnumeratesOtherMachinesUnderItsTask)
{
    RecordedTasks tasks;
    HighLevelMachinePtr product = independent_toggles(3);
    PassThrough pass(TracesModel::instance(), product, *product->root_node());
    // The name set on the outer operator is also the one the enumeration's task carries.
    pass.set_machine_name("Q");
    MachinePtr result = pass.apply(false, false, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(pass.visited_states(), 8u);
    // Each of the 8 states can move any one of the three toggles, which gives 8 * 3 = 24
    // transitions.
    EXPECT_EQ(pass.visited_transitions(), 24u);
    auto records = tasks.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Passing Q");
    EXPECT_EQ(records[1].name, "Enumerating Q");
    EXPECT_EQ(records[1].parent, "Passing Q");
}

} // namespace
} // namespace Corvane::Testing
