/*
 * Checks the relations that the reduction computes, first between the events of one component and
 * then between the rules of whole machines. The component cases run small hand-made leaves through
 * the analysis and query the resulting tables. The rule cases build machines with several formats,
 * where format switches and restarts can make two rules dependent even if they share no component.
 * A relation must be given its maximum event number before it is filled or read, so the helpers do
 * that first.
 */
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../operators/operator_fixtures.h"
#include "por_fixtures.h"

namespace Corvane::Testing {
namespace {

using Information = PartialOrderReductionMachine::ComponentInformation;

// Wraps the component in a high-level machine of its own and analyses that machine's first leaf.
// The reduction is not compiled here; the two compute steps are called directly, and they fill the
// one Information that is returned.
Information relations_of(boost::intrusive_ptr<MutableEnumeratedMachine> const& component)
{
    HighLevelMachinePtr machine = compiled(on_its_own(component));
    PartialOrderReductionMachinePtr reduced(
        new PartialOrderReductionMachine(machine, *machine->root_node(), Mode::standard));
    Information information;
    // Events index the relations, so the size is one past the largest: a largest event of 6 gives
    // 7.
    unsigned int m = component->alphabet(true).largest_member() + 1;
    information.strong_dependency.set_max_value(m);
    information.weak_dependency.set_max_value(m);
    information.causality.set_max_value(m);
    auto const& leaf = machine->leaf_components()[0];
    reduced->compute_component_relations(information, leaf, nullptr);
    reduced->compute_coenabled_event_sets(information.representatives, leaf, nullptr);
    return information;
}

enum Query { strong, weak, causes, representative };

struct RelationCase {
    std::string name;
    unsigned int states;
    // Each transition reads source state, event, target state, with state 0 as the root. State
    // numbers must stay below the count above, so 4 states allow 0 to 3.
    std::vector<EnumeratedMachine::Transition> transitions;
    // (query, first, second, expected); for representative: (event, representative).
    std::vector<std::tuple<Query, unsigned int, unsigned int, bool>> expectations;
};

TEST(ComponentRelations, CasesOfTheAnalysis)
{
    // In the first case a then b and b then a both end in state 3; in the second they end in 3 and
    // 4, so the order matters. In the five-state weak pair, b then a can reach 4 while a then b
    // reaches just 3. For self-dependence, {0, a, 1} leaves a state without a, whereas {0, a, 0}
    // can repeat it. In the last case a and c are both possible in state 0 alone, so the smaller,
    // a, stands for both, and b stands for itself.
    std::vector<RelationCase> cases = {
        {"a commuting diamond is independent",
         4,
         {{0, a, 1}, {1, b, 3}, {0, b, 2}, {2, a, 3}},
         {{strong, a, b, false}, {strong, b, a, false}, {weak, a, b, false}, {weak, b, a, false}}},
        {"a broken diamond is dependent both ways",
         5,
         {{0, a, 1}, {1, b, 3}, {0, b, 2}, {2, a, 4}},
         {{strong, a, b, true}, {strong, b, a, true}}},
        {"an event that cannot repeat depends on itself", 2, {{0, a, 1}}, {{strong, a, a, true}}},
        {"an event that can repeat in place does not depend on itself", 1, {{0, a, 0}}, {{strong, a, a, false}}},
        {"b enabled only after a is caused by a",
         3,
         {{0, a, 1}, {1, b, 2}},
         {{causes, b, a, true}, {causes, a, b, false}, {strong, a, b, false}, {strong, b, a, false}}},
        {"a weak pair when b after a leads where a after b does not",
         5,
         {{0, a, 1}, {0, b, 2}, {1, b, 3}, {2, a, 3}, {2, a, 4}},
         {{strong, a, b, true}, {weak, a, b, true}}},
        {"a weak pair behind an event that commutes with the first",
         4,
         {{0, a, 1}, {0, b, 1}, {0, c, 0}, {0, 5, 0}, {1, a, 1}, {1, b, 0}, {1, c, 2}, {1, 5, 1}, {2, 6, 3}},
         {{strong, b, b, false}, {strong, c, b, true}, {weak, c, b, true}}},
        {"events possible in the same states share the smallest",
         3,
         {{0, c, 1}, {0, a, 1}, {1, b, 2}},
         {{representative, c, a, true}, {representative, a, a, true}, {representative, b, b, true}}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // The leaf is analysed once per case, and all of the case's expectations query that one
        // result.
        Information information = relations_of(leaf(test.states, test.transitions));
        for (auto const& [query, x, y, expected] : test.expectations) {
            SCOPED_TRACE(::testing::Message() << "query " << query << " (" << x << ", " << y << ")");
            switch (query) {
            case strong: EXPECT_EQ(information.strong_dependency.related(x, y), expected); break;
            case weak: EXPECT_EQ(information.weak_dependency.related(x, y), expected); break;
            case causes: EXPECT_EQ(information.causality.related(x, y), expected); break;
            case representative:
                // The 7 is an arbitrary component number that the lookup must hand back in its
                // result. The expected flag is not read for this query; true merely fills the
                // tuple.
                EXPECT_EQ(information.representative_for_event(7, x).event, y);
                EXPECT_EQ(information.representative_for_event(7, x).component, 7u);
                break;
            }
        }
    }
}

// Three leaves that each cycle on their own event; format 0 interleaves leaves
// 0 and 1 and may switch to format 1, whose rule comes back; format 1 also
// restarts leaf 0 on its way.
struct RuleFixture {
    // Computes each leaf's relations by direct calls, so the tests can pass them to the pairwise
    // rule checks, and then compiles the same reduction.
    RuleFixture()
    {
        MachineList leaves{leaf(2, {{0, a, 1}, {1, a, 0}}), leaf(2, {{0, b, 1}, {1, b, 0}}), leaf(1, {{0, c, 0}})};
        // Each rule gives its event, the format it leads to, the component events it needs and,
        // optionally, the leaves it restarts. The rule in format 1 thus performs c with leaf 2,
        // returns to format 0 and restarts leaf 0.
        machine = compiled(high_level(
            leaves, {uncompiled_format({0, 1, 2}, {uncompiled_rule(a, 0, {{0, a}}), uncompiled_rule(b, 0, {{1, b}}),
                                                   uncompiled_rule(c, 1, {{2, c}})}),
                     uncompiled_format({0, 1, 2}, {uncompiled_rule(c, 0, {{2, c}}, {0})})}));
        reduced.reset(new PartialOrderReductionMachine(machine, *machine->root_node(), Mode::standard));
        for (auto const& component : machine->leaf_components()) {
            // Entries are appended in the order of the leaf components, so information[i]
            // describes leaf i.
            Information& entry = information.emplace_back();
            unsigned int m = component.machine->alphabet(true).largest_member() + 1;
            entry.strong_dependency.set_max_value(m);
            entry.weak_dependency.set_max_value(m);
            entry.causality.set_max_value(m);
            reduced->compute_component_relations(entry, component, nullptr);
        }
        reduced->compile(nullptr, nullptr);
    }
    // Finds a rule by event, so the tests do not depend on the order of the compiled rules. If
    // several rules shared the event, the first would be returned; if none has it, this throws.
    // The reference points into the machine and is valid as long as the fixture keeps it.
    HLM::Rule const& rule(unsigned int format, unsigned int event) const
    {
        for (auto const& r : machine->compiled_formats()[format].rules)
            if (r.event == event)
                return r;
        throw std::logic_error("no such rule");
    }

    HighLevelMachinePtr machine;
    PartialOrderReductionMachinePtr reduced;
    std::vector<Information> information;
};

TEST(RuleDependencies, StrongAndWeakCases)
{
    RuleFixture f;
    auto const& ra = f.rule(0, a);
    auto const& rb = f.rule(0, b);
    auto const& leave = f.rule(0, c);
    auto const& back = f.rule(1, c);
    EXPECT_FALSE(f.reduced->rules_are_strongly_dependent(f.information, 0, ra, rb)) << "no shared component, no reset";
    EXPECT_TRUE(f.reduced->rules_are_strongly_dependent(f.information, 0, leave, ra)) << "leaves the format";
    EXPECT_TRUE(f.reduced->rules_are_strongly_dependent(f.information, 0, rb, leave)) << "leaves the format";
    // After this rule the machine is in format 1, where a rule of format 0 cannot be performed
    // again, so it disables itself.
    EXPECT_TRUE(f.reduced->rules_are_strongly_dependent(f.information, 0, leave, leave)) << "itself";
    // back leads from format 1 to format 0, the format of ra. In the opposite order ra stays in
    // format 0 and never leads to the format of back, so the relation is not symmetric.
    EXPECT_TRUE(f.reduced->rules_are_weakly_dependent(f.information, 0, ra, 1, back))
        << "a rule of another format whose target is the first rule's format";
    EXPECT_FALSE(f.reduced->rules_are_weakly_dependent(f.information, 1, back, 0, ra))
        << "the opposite order does not count";
    EXPECT_FALSE(f.reduced->rules_are_weakly_dependent(f.information, 0, ra, 0, rb));
}

// A restart of a leaf whose root state can take part with the first rule's
// event is a weak dependency across formats, whatever rule numbers happen to be.
TEST(RuleDependencies, ARestartThatCanReEnableTheEventIsADependency)
{
    // Format 0: a by leaf 0, then d switches to format 1, keeping leaf 0.
    // Format 1: e restarts leaf 0 and goes to format 2, which also runs leaf 0.
    unsigned int d = 5;
    unsigned int e = 6;
    MachineList leaves{leaf(2, {{0, a, 1}}), leaf(1, {{0, d, 0}, {0, e, 0}})};
    HighLevelMachinePtr machine = compiled(high_level(
        leaves, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}}), uncompiled_rule(d, 1, {{1, d}})}),
                 uncompiled_format({0, 1}, {uncompiled_rule(e, 2, {{1, e}}, {0})}),
                 uncompiled_format({0, 1}, {uncompiled_rule(a, 2, {{0, a}})})}));
    PartialOrderReductionMachinePtr reduced = reduction(machine);
    // The component relations are left empty on purpose: a true answer below can then come from
    // the restart alone. The size 8 covers the largest event used, e = 6.
    std::vector<Information> information(2);
    for (auto& entry : information)
        entry.weak_dependency.set_max_value(8);
    HLM::Rule const& first = machine->compiled_formats()[0].rules[0];
    HLM::Rule const& restart = machine->compiled_formats()[1].rules[0];
    // The rule is taken by position, so this stops the test if the compiled order is not the
    // assumed one.
    ASSERT_EQ(first.event, a);
    // The restart rule goes on to format 2, not back to format 0, so its target format is not what
    // makes the pair dependent. What counts is that leaf 0 can do a in state 0, the state a
    // restart returns it to.
    EXPECT_TRUE(reduced->rules_are_weakly_dependent(information, 0, first, 1, restart));
    // Once leaf 0 can no longer do a at its root, the restart cannot bring it back.
    MachineList late{leaf(2, {{1, a, 0}, {0, c, 1}}), leaf(1, {{0, d, 0}, {0, e, 0}})};
    HighLevelMachinePtr other = compiled(
        high_level(late, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}}), uncompiled_rule(c, 0, {{0, c}}),
                                                     uncompiled_rule(d, 1, {{1, d}})}),
                          uncompiled_format({0, 1}, {uncompiled_rule(e, 2, {{1, e}}, {0})}),
                          uncompiled_format({0, 1}, {uncompiled_rule(a, 2, {{0, a}})})}));
    PartialOrderReductionMachinePtr reduced_other = reduction(other);
    // Format 0 now has three rules, so rule a is searched for by its event instead of by position.
    HLM::Rule const* rule_a = nullptr;
    for (auto const& rule : other->compiled_formats()[0].rules)
        if (rule.event == a)
            rule_a = &rule;
    // In the second machine leaf 0 offers just c in state 0 and needs state 1 for a, so restarting
    // it does not make a possible.
    EXPECT_FALSE(
        reduced_other->rules_are_weakly_dependent(information, 0, *rule_a, 1, other->compiled_formats()[1].rules[0]));
}

TEST(RuleDependencies, NoStatusLineBelowTenMillionPairs)
{
    // Must be created before the fixture, whose constructor does the computing that is to be
    // recorded.
    RecordedTasks tasks;
    RuleFixture f;
    // Without these flags the test would also pass if neither task had been recorded, since the
    // loop would then check nothing.
    bool strong_seen = false;
    bool weak_seen = false;
    for (auto const& record : tasks.records()) {
        if (record.name == "Computing strong dependencies" || record.name == "Computing weak dependencies") {
            strong_seen = strong_seen || record.name == "Computing strong dependencies";
            weak_seen = weak_seen || record.name == "Computing weak dependencies";
            EXPECT_TRUE(record.status_lines.empty()) << record.name;
        }
    }
    EXPECT_TRUE(strong_seen);
    EXPECT_TRUE(weak_seen);
}

} // namespace
} // namespace Corvane::Testing
