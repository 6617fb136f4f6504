/*
 * Turns small networks of components into compiled high-level machines and checks what comes out.
 * precompile flattens nested machines into leaves and works out the compiled formats with their
 * rules; compile then fills the tables that tell which rules a leaf allows in each of its states.
 * The tests read the formats and tables directly, or put questions to a node made by hand. Others
 * use a scheduler and a canceller to check that the leaf tables are built once, and what a
 * cancelled call leaves behind. Some tests near the end look at the model types alone, such as how
 * a rule prints or how an event is looked up.
 */
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "high_level_fixtures.h"
#include "lts/hash_relation.h"
#include "runtime/cancellation.h"
#include "runtime/job_scheduler.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;

template <typename T>
std::string printed(T const& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// The text of a rule covers its leaf events, its result, its target format and any change of
// leaves. It leaves out the uncompiled rule number, so tests that care about that check it
// separately.
std::vector<std::string> printed_rules(HLM::Format const& format)
{
    std::vector<std::string> rules;
    for (HLM::Rule const& rule : format.rules)
        rules.push_back(printed(rule));
    return rules;
}

// P over {2, 3} and Q over {2, 4}, synchronising on 2.
struct TwoLeaves {
    // Each triple is source state, event, target state: P does 2 from state 0 to 1 and 3 back
    // again, Q does 2 and then 4.
    boost::intrusive_ptr<MutableEnumeratedMachine> p = finalised({{0, 2, 1}, {1, 3, 0}});
    boost::intrusive_ptr<MutableEnumeratedMachine> q = finalised({{0, 2, 1}, {1, 4, 0}});
};

TEST(HighLevelCompilation, SynchronisedLeavesGiveOneFormatWithRulesInEventOrder)
{
    TwoLeaves leaves;
    HighLevelMachinePtr machine =
        high_level({leaves.p, leaves.q},
                   {uncompiled_format({0, 1}, {uncompiled_rule(4, 0, {{1, 4}}), uncompiled_rule(2, 0, {{0, 2}, {1, 2}}),
                                               uncompiled_rule(5, 0, {{0, 5}}), uncompiled_rule(3, 0, {{0, 3}})})});
    machine->compile(nullptr, nullptr);

    ASSERT_EQ(machine->compiled_formats().size(), 1u);
    HLM::Format const& format = machine->compiled_formats()[0];
    EXPECT_THAT(format.components, ElementsAre(0u, 1u));
    EXPECT_THAT(format.component_formats, ElementsAre(0u, 0u));
    EXPECT_EQ(format.uncompiled_format, 0u);
    // P cannot do 5: that rule yields nothing.
    EXPECT_THAT(printed_rules(format),
                ElementsAre("{0->2,1->2} 2 New Format=0", "{0->3} 3 New Format=0", "{1->4} 4 New Format=0"));
    // The rules were written in the order 4, 2, 5, 3. Sorted by event, the three that remain come
    // from positions 1, 3 and 0; position 2, the rule on 5, has gone.
    EXPECT_EQ(format.rules[0].uncompiled_rule, 1u);
    EXPECT_EQ(format.rules[1].uncompiled_rule, 3u);
    EXPECT_EQ(format.rules[2].uncompiled_rule, 0u);
    EXPECT_EQ(machine->root_format(), 0u);
    EXPECT_EQ(machine->leaf_components().size(), 2u);
    EXPECT_TRUE(machine->initials_are_min_acceptances());
    EXPECT_FALSE(machine->has_divergence_markings());
}

TEST(HighLevelCompilation, HighLevelComponentWithTwoRulesOnAnEventGivesTwoRules)
{
    TwoLeaves leaves;
    auto q1 = finalised({{0, 2, 0}});
    auto q2 = finalised({{0, 2, 0}, {0, 4, 0}});
    // Q can do 2 through q1 alone or through q2 alone, so the outer rule on 2 has to be expanded
    // once for each. The leaves are numbered in depth-first order: P is 0, q1 is 1 and q2 is 2.
    HighLevelMachinePtr q = high_level(
        {q1, q2}, {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}}), uncompiled_rule(2, 0, {{1, 2}}),
                                              uncompiled_rule(4, 0, {{1, 4}})})});
    HighLevelMachinePtr machine = high_level(
        {leaves.p, q}, {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}}),
                                                   uncompiled_rule(3, 0, {{0, 3}}), uncompiled_rule(4, 0, {{1, 4}})})});
    machine->compile(nullptr, nullptr);

    ASSERT_EQ(machine->compiled_formats().size(), 1u);
    EXPECT_EQ(machine->leaf_components().size(), 3u);
    EXPECT_EQ(machine->leaf_components()[1].machine, q1);
    // The given components are kept beside the flattened leaves: two here, against three leaves.
    EXPECT_THAT(machine->component_machines(), ElementsAre(leaves.p, q));
    auto rules = printed_rules(machine->compiled_formats()[0]);
    // Two rules share event 2, and this test does not fix which comes first, so the texts are
    // sorted before the comparison.
    std::sort(rules.begin(), rules.end());
    EXPECT_THAT(rules, ElementsAre("{0->2,1->2} 2 New Format=0", "{0->2,2->2} 2 New Format=0", "{0->3} 3 New Format=0",
                                   "{2->4} 4 New Format=0"));
}

// An inner machine over two leaves that starts with only the first switched
// on; its event `first` switches the second on, which does `second`.
HighLevelMachinePtr growing(unsigned int first, unsigned int second)
{
    auto a = finalised({{0, first, 0}});
    auto b = finalised({{0, second, 0}});
    // Format 0 has only component 0 on, and its one rule leads to format 1. There both are on, and
    // both rules stay in format 1, so the machine never shrinks again by itself.
    return high_level({a, b}, {uncompiled_format({0}, {uncompiled_rule(first, 1, {{0, first}})}),
                               uncompiled_format({0, 1}, {uncompiled_rule(first, 1, {{0, first}}),
                                                          uncompiled_rule(second, 1, {{1, second}})})});
}

TEST(HighLevelCompilation, NewlySwitchedOnLeafStartsAtItsRootWithoutAReset)
{
    HighLevelMachinePtr machine = growing(2, 3);
    machine->compile(nullptr, nullptr);
    ASSERT_EQ(machine->compiled_formats().size(), 2u);
    // The list in brackets has one entry for each leaf that is on in the target, giving its
    // position in the source format. Leaf 0 keeps its state from position 0; leaf 1 had no
    // position, so it gets -1 and starts at its root. The rules of format 1 change nothing and
    // print no list.
    EXPECT_THAT(printed_rules(machine->compiled_formats()[0]), ElementsAre("{0->2} 2 New Format=1 [0,-1]"));
    EXPECT_THAT(printed_rules(machine->compiled_formats()[1]),
                ElementsAre("{0->2} 2 New Format=1", "{1->3} 3 New Format=1"));
}

TEST(HighLevelCompilation, RestartedHighLevelComponentsReturnToTheirRootFormats)
{
    // The leaves of a become 0 and 1 and those of b become 2 and 3. At the start only the first
    // leaf of each is on, hence the components 0 and 2 of format 0.
    HighLevelMachinePtr a = growing(2, 3);
    HighLevelMachinePtr b = growing(4, 5);
    HighLevelMachinePtr machine =
        high_level({a, b}, {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}}), uncompiled_rule(3, 0, {{0, 3}}),
                                                       uncompiled_rule(4, 0, {{1, 4}}), uncompiled_rule(5, 0, {{1, 5}}),
                                                       uncompiled_rule(6, 0, {}, {0, 1})})});
    machine->compile(nullptr, nullptr);

    auto const& formats = machine->compiled_formats();
    // Each inner machine is either in its root format or grown, independently of the other, so the
    // single uncompiled format gives 2 * 2 = 4 compiled ones.
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_THAT(formats[0].component_formats, ElementsAre(0u, 0u));
    EXPECT_THAT(formats[0].components, ElementsAre(0u, 2u));
    for (HLM::Format const& format : formats) {
        SCOPED_TRACE(printed(format.component_formats[0]) + "," + printed(format.component_formats[1]));
        // Event 6 is the largest in the network and rules are sorted by event, so the reset is the
        // last rule of each format.
        HLM::Rule const& reset = format.rules.back();
        ASSERT_EQ(reset.event, 6u);
        EXPECT_EQ(reset.target_format, 0u);
        EXPECT_TRUE(reset.components_changed);
        // Both leaves that are on in format 0 begin afresh, even when the reset starts from format
        // 0 itself. That is why components_changed is set although the set of leaves may stay the
        // same.
        EXPECT_THAT(reset.source_on_indices, ElementsAre(-1, -1));
    }
    // Once both inner machines have grown, every leaf is on; the reset switches two off.
    auto grown = std::find_if(formats.begin(), formats.end(), [](HLM::Format const& format) {
        return format.component_formats == std::vector<std::uint32_t>{1, 1};
    });
    // The search result is dereferenced below, so the test has to stop here if no such format was
    // found.
    ASSERT_NE(grown, formats.end());
    EXPECT_THAT(grown->components, ElementsAre(0u, 1u, 2u, 3u));
    auto grown_index = static_cast<unsigned int>(grown - formats.begin());
    HLM::Rule const& reset = grown->rules.back();
    EXPECT_TRUE(reset.component_is_reset(0, grown_index, formats));
    EXPECT_FALSE(reset.component_is_reset(1, grown_index, formats)); // switched off in the target
    // Leaf 1 is off in format 0, and this value is what an off leaf gets in place of a position.
    EXPECT_EQ(formats[0].on_index_of_component(1), 0xFFFFFFFFu);
}

TEST(HighLevelCompilation, MachineWithoutComponentsMapsFormatsOneToOne)
{
    HighLevelMachinePtr machine = high_level(
        {}, {uncompiled_format({}, {uncompiled_rule(2, 1, {}), uncompiled_rule(3, 0, {})}),
             uncompiled_format({}, {uncompiled_rule(TAU, 0, {})}), uncompiled_format({}, {uncompiled_rule(4, 2, {})})});
    machine->compile(nullptr, nullptr);

    auto const& formats = machine->compiled_formats();
    // Format 2 is the target of its own rule only, so it cannot be reached from format 0 and is
    // not compiled. Its event 4 is therefore missing from the alphabets below as well.
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].uncompiled_format, 0u);
    EXPECT_EQ(formats[1].uncompiled_format, 1u);
    EXPECT_THAT(printed_rules(formats[0]), ElementsAre("{} 2 New Format=1", "{} 3 New Format=0"));
    EXPECT_THAT(printed_rules(formats[1]), ElementsAre("{} 1 New Format=0"));
    EXPECT_TRUE(machine->initials_are_min_acceptances());
    EXPECT_FALSE(machine->has_divergence_markings());

    auto root = machine->root_node();
    auto const& node = static_cast<HighLevelNode const&>(*root);
    EXPECT_EQ(node.format_on_component_count(), 0u);
    // With no leaves there is nothing that could hold a rule back, so both rules of the node's
    // format are active.
    EXPECT_EQ(machine->active_rules_for_node(node), BitSet({0, 1}));
    EXPECT_EQ(machine->alphabet(false), BitSet({2, 3}));
    EXPECT_EQ(machine->alphabet(true), BitSet({TAU, 2, 3}));
    EXPECT_EQ(machine->alphabet_of_format(1), BitSet({TAU}));
    // The answer is a pointer into the format's own rule list, and null when no active rule gives
    // the event.
    EXPECT_EQ(machine->rule_from_node(node, 3), &formats[0].rules[1]);
    EXPECT_EQ(machine->rule_from_node(node, 4), nullptr);
    EXPECT_FALSE(machine->is_explicitly_divergent(node));
}

TEST(HighLevelCompilation, NodeQueriesAnswerForLazyAndTabulatedLeaves)
{
    TwoLeaves leaves;
    auto machine_of = [&](boost::intrusive_ptr<Machine> const& p) {
        return high_level({p, leaves.q}, {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}}),
                                                                     uncompiled_rule(3, 0, {{0, 3}}),
                                                                     uncompiled_rule(4, 0, {{1, 4}})})});
    };
    HighLevelMachinePtr tabulated = machine_of(leaves.p);
    HighLevelMachinePtr with_lazy = machine_of(lazy(leaves.p));
    tabulated->precompile(nullptr);
    // The node has room for two leaves and is in format 0 with both in state 1. There P can do 3
    // and Q can do 4, so rules 1 and 2 are active, while rule 0 needs both leaves in state 0.
    HighLevelNode node(2);
    node.set_format(0, 2);
    node.set_state(0, 1);
    node.set_state(1, 1);
    // Before compiling, every leaf answers lazily.
    EXPECT_EQ(tabulated->active_rules_for_node(node), BitSet({1, 2}));
    tabulated->compile(nullptr, nullptr);
    with_lazy->compile(nullptr, nullptr);
    for (HighLevelMachine const* machine : {tabulated.get(), with_lazy.get()}) {
        EXPECT_EQ(machine->active_rules_for_node(node), BitSet({1, 2}));
        EXPECT_EQ(machine->rule_from_node(node, 4), &machine->compiled_formats()[0].rules[2]);
        EXPECT_EQ(machine->rule_from_node(node, 2), nullptr);
        // A leaf's set holds the rules it does not block, including those it takes no part in. In
        // state 0 P can do 2 but not 3, so rule 1 drops out and rule 2, which is Q's alone, stays.
        EXPECT_EQ(machine->active_rules_for_lazy_component(machine->compiled_formats()[0], 0, 0), BitSet({0, 2}));
    }
    EXPECT_EQ(tabulated->leaf_components()[0].state_count, 2u);
    EXPECT_EQ(with_lazy->leaf_components()[0].state_count, 0u);
    EXPECT_TRUE(with_lazy->compiled_formats()[0].active_rules_for_state(1, 0).member(0));
    // An offset tells where a leaf's states begin in the shared table. A lazy leaf adds no rows,
    // so Q begins at 0 too; the tabulated P has two states and moves Q to 2.
    EXPECT_THAT(with_lazy->compiled_formats()[0].active_rules_offsets, ElementsAre(0u, 0u));
    EXPECT_THAT(tabulated->compiled_formats()[0].active_rules_offsets, ElementsAre(0u, 2u));
}

TEST(HighLevelCompilation, AcceptanceTablesFollowTheLeavesMinimalAcceptances)
{
    using Item = MutableEnumeratedMachine::LiteralItem;
    using Sets = MutableEnumeratedMachine::AcceptanceSets;
    // The single state of P can do both 2 and 3 but guarantees only one of them, since its minimal
    // acceptances are {2} and {3}. This makes its initials differ from its acceptances.
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> p(new EnumeratedMachineWithAcceptances(
        {Item(std::vector<EnumeratedMachine::Transition>{{0, 2, 0}, {0, 3, 0}}), Item(Sets{0, {{2}, {3}}})}));
    p->finalise();
    TwoLeaves leaves;
    HighLevelMachinePtr machine = high_level(
        {p, leaves.q}, {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}}),
                                                   uncompiled_rule(3, 0, {{0, 3}}), uncompiled_rule(4, 0, {{1, 4}})})});
    machine->compile(nullptr, nullptr);
    EXPECT_FALSE(machine->initials_are_min_acceptances());
    EXPECT_THAT(machine->leaf_components()[0].min_acceptance_counts, ElementsAre(2u));
    // Q's state 1 is stable with acceptance {4}; state 0 with {2}.
    EXPECT_THAT(machine->leaf_components()[1].min_acceptance_counts, ElementsAre(1u, 1u));
    auto const& acceptance_rules = machine->compiled_formats()[0].acceptance_rules;
    ASSERT_EQ(acceptance_rules.size(), 2u);
    // The tables are indexed by leaf, then state, and hold one rule set for each minimal
    // acceptance. When P accepts {2}, rules 0 and 2 are left; when it accepts {3}, rules 1 and 2.
    // Rule 2 is in both because P takes no part in it.
    EXPECT_THAT(acceptance_rules[0][0], ElementsAre(BitSet({0, 2}), BitSet({1, 2})));
    EXPECT_THAT(acceptance_rules[1][1], ElementsAre(BitSet({1, 2})));
}

TEST(HighLevelCompilation, CompactGroupOnlyForSmallLeaves)
{
    // The first case sits exactly on both limits. The second is over on states and transitions,
    // the third on transitions alone. The last shows that the size of a lazy leaf does not count
    // against the group.
    struct Case {
        char const* name;
        boost::intrusive_ptr<Machine> leaf;
        bool grouped;
    };
    Case const cases[] = {
        {"100 states, 100 transitions", ring(100, 100), true},
        {"101 states", ring(101, 101), false},
        {"100 states, 101 transitions", ring(100, 101), false},
        {"lazy, 200 states", lazy(ring(200, 200)), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        HighLevelMachinePtr machine = high_level(
            {c.leaf, finalised({{0, 2, 0}})}, {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}})})});
        machine->compile(nullptr, nullptr);
        EXPECT_EQ(machine->compact_group() != nullptr, c.grouped);
    }
}

TEST(HighLevelCompilation, PackedFieldMaximaFollowTheLeafStateCounts)
{
    HighLevelMachinePtr machine =
        high_level({lazy(ring(3, 3)), finalised({{0, 2, 0}}), ring(5, 5)},
                   {uncompiled_format({0, 1, 2}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}, {2, 2}})})});
    machine->compile(nullptr, nullptr);
    // A field's maximum is the largest state number it must hold: 0 for one state, 4 for five. The
    // lazy leaf has three states, but its count is not known to the machine, so its field gets the
    // full 32 bits.
    EXPECT_THAT(machine->node_packed_array_fields(), ElementsAre(ElementsAre(4294967295u, 0u, 4u)));
}

class CompletedJobs : public ParallelExecution::JobScheduler::Observer {
public:
    void job_scheduler_progress_updated(unsigned int, unsigned int) override { ++completed; }
    // The callback may run on the scheduler's threads while the test thread reads the count, so it
    // has to be atomic.
    std::atomic<unsigned int> completed{0};
};

// The leaves have 2, 2 and 1 states, which gives three leaf jobs and five table rows in the tests
// that use this machine.
HighLevelMachinePtr three_leaf_machine()
{
    TwoLeaves leaves;
    return high_level({leaves.p, leaves.q, finalised({{0, 3, 0}})},
                      {uncompiled_format({0, 1, 2}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}}),
                                                     uncompiled_rule(3, 0, {{0, 3}, {2, 3}})})});
}

TEST(HighLevelCompilation, CompilingAgainTabulatesNothing)
{
    HighLevelMachinePtr machine = three_leaf_machine();
    CompletedJobs jobs;
    // The scheduler is declared after its observer and so destroyed before it, which keeps the
    // observer alive for as long as the scheduler may call it.
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    scheduler.add_observer(jobs);
    machine->compile(nullptr, &scheduler);
    machine->compile(nullptr, &scheduler);
    EXPECT_TRUE(machine->compiled());
    // One job for each of the three leaves. A second round of tabulation would have brought the
    // count to 6.
    EXPECT_EQ(jobs.completed.load(), 3u);
}

TEST(HighLevelCompilation, CompilingFromEightThreadsTabulatesOnce)
{
    HighLevelMachinePtr machine = three_leaf_machine();
    CompletedJobs jobs;
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    scheduler.add_observer(jobs);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] { machine->compile(nullptr, &scheduler); });
    // The threads capture the machine and the scheduler by reference, so they must end before the
    // results are read and the locals go.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(machine->compiled());
    EXPECT_EQ(jobs.completed.load(), 3u);
    // The table has one row for each leaf state, 2 + 2 + 1, however many threads asked for it.
    EXPECT_EQ(machine->compiled_formats()[0].active_rules.size(), 5u);
}

TEST(HighLevelCompilation, CancelledPrecompilationLeavesAnUnusableMachine)
{
    HighLevelMachinePtr machine = three_leaf_machine();
    Canceller canceller;
    canceller.cancel();
    machine->precompile(&canceller);
    // After a cancelled call precompiled() is true though nothing was built, so it cannot be taken
    // to mean that the machine is usable. The second call, without a canceller, does not rebuild
    // either.
    EXPECT_TRUE(machine->precompiled());
    EXPECT_TRUE(machine->leaf_components().empty());
    EXPECT_TRUE(machine->compiled_formats().empty());
    machine->precompile(nullptr);
    EXPECT_TRUE(machine->leaf_components().empty());
    EXPECT_THROW(machine->compile(nullptr, nullptr), CancelledException);
    EXPECT_FALSE(machine->compiled());

    // An outer machine over it cannot use it either.
    HighLevelMachinePtr outer = high_level({machine}, {uncompiled_format({0}, {uncompiled_rule(2, 0, {{0, 2}})})});
    // No canceller is passed here, so the exception comes from the state in which the inner
    // machine was left.
    EXPECT_THROW(outer->compile(nullptr, nullptr), CancelledException);
}

TEST(HighLevelCompilation, CancelledCompilationLeavesTheMachineUncompiled)
{
    HighLevelMachinePtr machine = three_leaf_machine();
    machine->precompile(nullptr);
    Canceller canceller;
    canceller.cancel();
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    // Unlike a cancelled precompilation, this call returns without throwing and can be repeated,
    // because the leaves and formats were finished beforehand.
    machine->compile(&canceller, &scheduler);
    EXPECT_FALSE(machine->compiled());
    EXPECT_EQ(machine->compact_group(), nullptr);
    // A later compilation starts the tables afresh.
    machine->compile(nullptr, &scheduler);
    EXPECT_TRUE(machine->compiled());
    EXPECT_NE(machine->compact_group(), nullptr);
    // P and Q have two states each, so the leaves begin at rows 0, 2 and 4. Offsets left from the
    // cancelled attempt would show up as extra entries.
    EXPECT_THAT(machine->compiled_formats()[0].active_rules_offsets, ElementsAre(0u, 2u, 4u));
}

TEST(HighLevelCompilation, QueuedLeafJobsKeepTheMachineAlive)
{
    auto leaf = finalised({{0, 2, 0}});
    Canceller canceller;
    canceller.cancel();
    {
        ParallelExecution::JobScheduler scheduler(2, &canceller);
        {
            // The machine lives only in this inner block. After it, the queued job is what keeps
            // the machine and its leaf alive, until the scheduler is destroyed at the end of the
            // outer block.
            HighLevelMachinePtr machine = on_its_own(leaf);
            EXPECT_THROW(machine->compile(nullptr, &scheduler), CancelledException);
        }
        // The scheduler still holds the unrun job, and the job the machine with its leaf.
        EXPECT_GT(leaf->reference_count(), 1);
    }
    EXPECT_EQ(leaf->reference_count(), 1);
}

TEST(HighLevelMachineModel, PrintedForms)
{
    EXPECT_EQ(printed(HLM::ComponentEvent{2, 7}), "2:7");
    EXPECT_EQ(printed(HLM::RuleIdentifier{3, 11}), "3:11");
    HLM::Rule rule;
    rule.event = 2;
    rule.target_format = 1;
    rule.component_events = {{0, 2}, {1, 5}};
    EXPECT_EQ(printed(rule), "{0->2,1->5} 2 New Format=1");
    rule.components_changed = true;
    rule.source_on_indices = {0, -1};
    // The index list is printed only once components_changed is set; its -1 is also what makes
    // component_is_reset true for position 1.
    EXPECT_EQ(printed(rule), "{0->2,1->5} 2 New Format=1 [0,-1]");
    EXPECT_TRUE(rule.component_is_reset(1));
    EXPECT_FALSE(rule.component_is_reset(0));
}

TEST(HighLevelMachineModel, EventForComponentStopsAtALargerComponent)
{
    std::vector<HLM::ComponentEvent> events{{0, 7}, {3, 9}};
    EXPECT_EQ(HLM::event_for_component(events, 3), 9u);
    // The list is sorted by component. Looking for 1 passes component 0 and gives up at 3; looking
    // for 4 runs off the end. Both give 0, meaning that the component has no event.
    EXPECT_EQ(HLM::event_for_component(events, 1), 0u);
    EXPECT_EQ(HLM::event_for_component(events, 4), 0u);
    EXPECT_EQ(std::hash<HLM::ComponentEvent>()({0, 0}), 0u);
    EXPECT_NE(std::hash<HLM::ComponentEvent>()({1, 2}), std::hash<HLM::ComponentEvent>()({2, 1}));
}

TEST(HighLevelMachineModel, HashRelationFinalisesToSortedDistinctPairs)
{
    using Id = HLM::RuleIdentifier;
    HashRelation<Id> relation;
    relation.finalise();
    EXPECT_TRUE(relation.pairs.empty());
    // The pairs are out of order and one is there twice. Identifiers compare by their first number
    // and then the second, so {0, 5} goes before {1, 2}.
    relation.pairs = {{Id{1, 2}, Id{0, 0}}, {Id{0, 5}, Id{1, 1}}, {Id{1, 2}, Id{0, 0}}};
    relation.finalise();
    ASSERT_EQ(relation.pairs.size(), 2u);
    EXPECT_EQ(relation.pairs[0], std::make_pair(Id{0, 5}, Id{1, 1}));
    EXPECT_EQ(relation.pairs[1], std::make_pair(Id{1, 2}, Id{0, 0}));
}

TEST(HighLevelMachineModel, RootNodeAndDivergenceMarks)
{
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> divergent(new EnumeratedMachineWithDivergences());
    divergent->create_node();
    divergent->create_node();
    divergent->add_transition(0, 2, 1);
    // The root is state 1 and the mark is on state 0, so the machine has divergence marks although
    // its root node is not divergent.
    divergent->set_enumerated_root(1);
    divergent->mark_as_divergent(0);
    divergent->finalise();
    for (unsigned int s = 0; s < 2; ++s)
        divergent->add_min_acceptances(s, std::vector<boost::shared_ptr<BitSet>>{});
    HighLevelMachinePtr machine = high_level({finalised({{0, 2, 0}}), divergent},
                                             {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}})})});
    machine->compile(nullptr, nullptr);
    EXPECT_TRUE(machine->has_divergence_markings());
    auto root = machine->root_node();
    auto const& node = static_cast<HighLevelNode const&>(*root);
    EXPECT_EQ(node.format_on_component_count(), 2u);
    EXPECT_EQ(node.capacity(), 2u);
    EXPECT_EQ(node.state(1), 1u);
    EXPECT_FALSE(machine->is_explicitly_divergent(node));
    // Only the leaf state differs in this copy, which shows that the answer depends on the state
    // of the node and not on the machine as a whole.
    HighLevelNode other = node;
    other.set_state(1, 0);
    EXPECT_TRUE(machine->is_explicitly_divergent(other));
    auto unpacking = machine->node_for_unpacking();
    EXPECT_EQ(static_cast<HighLevelNode const&>(*unpacking).capacity(), 2u);
}

} // namespace
} // namespace Corvane
