/*
 * Checks the partial-order reduction machine from the outside: which machines it accepts, how its
 * mode is read and written as text, how its compile behaves at the edges, and how behaviours found
 * on it map back to the machine it wraps. Most tests compile a small network and pass it to the
 * reduction() helper, which builds the reduction from the root node and compiles it at once.
 * Results are then read from the dependency graph, from the rules kept at a node, or from recorded
 * tasks. The network from counters() recurs because its rules are independent, so a reduction can
 * visibly drop some of them.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../operators/operator_fixtures.h"
#include "lts/enumerated_machine_acceptances.h"
#include "por_fixtures.h"
#include "refinement/counterexamples/behaviour.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane::Testing {
namespace {

TEST(ReductionMachine, SupportsOnlyTabulatedHighLevelMachinesWithoutDivergenceOrAcceptances)
{
    auto plain = leaf(2, {{0, a, 1}});
    EXPECT_FALSE(PartialOrderReductionMachine::supports_machine(plain)) << "explicit machine";
    // The same leaf is refused bare and accepted once wrapped, so it is the high-level wrapping
    // and not the transitions that decides. The cases below wrap their leaves too, which leaves
    // the property under test as the reason for refusal.
    EXPECT_TRUE(PartialOrderReductionMachine::supports_machine(compiled(on_its_own(plain))));

    // A plain table that claims divergence markings, so that only that test fails.
    struct Marked : MutableEnumeratedMachine {
        bool has_divergence_markings() const override { return true; }
    };
    boost::intrusive_ptr<Marked> divergent(new Marked());
    divergent->create_node();
    divergent->add_transition(0, a, 0);
    divergent->finalise();
    EXPECT_FALSE(PartialOrderReductionMachine::supports_machine(compiled(on_its_own(divergent))))
        << "divergence markings";

    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> accepting(new EnumeratedMachineWithAcceptances());
    // Node 0 gets transitions on both a and b, so its initials are {a, b}, while the acceptances
    // recorded here are the two smaller sets {a} and {b}. That mismatch is what must be refused.
    accepting->add_min_acceptances(0, {shared_set({a}), shared_set({b})});
    accepting->create_node();
    accepting->add_transition(0, a, 0);
    accepting->add_transition(0, b, 0);
    accepting->finalise();
    EXPECT_FALSE(PartialOrderReductionMachine::supports_machine(compiled(on_its_own(accepting))))
        << "initials are not the minimal acceptances";

    EXPECT_FALSE(PartialOrderReductionMachine::supports_machine(compiled(on_its_own(lazy(plain)))))
        << "a leaf without a state table";
}

TEST(ReductionMachine, ModesReadAndWriteAsWholeLines)
{
    struct Case {
        std::string text;
        bool ok;
        Mode expected;
    };
    // A mode must fill its line exactly: a trailing space, a different case or an empty line
    // fails. The end of the input ends a line as well as a newline does, so "fast" alone reads.
    // Mode::standard goes by the text "default".
    std::vector<Case> cases = {
        {"fast\n", true, Mode::fast},        {"hybrid\n", true, Mode::hybrid}, {"precise\n", true, Mode::precise},
        {"default\n", true, Mode::standard}, {"fast", true, Mode::fast},       {"Fast\n", false, Mode::hybrid},
        {"fast \n", false, Mode::hybrid},    {"\n", false, Mode::hybrid},      {"", false, Mode::hybrid}};
    for (auto const& test : cases) {
        SCOPED_TRACE("text \"" + test.text + "\"");
        std::istringstream stream(test.text);
        // The rows that must fail expect hybrid, the starting value, so they also check that a
        // failed read leaves the variable alone. For "hybrid\n" the value proves nothing, and the
        // stream state is what tells.
        Mode mode = Mode::hybrid;
        stream >> mode;
        EXPECT_EQ(!stream.fail(), test.ok);
        EXPECT_EQ(mode, test.expected);
    }
    // Pins the numeric values, so reordering the enumerators fails here even though the text forms
    // would still round-trip.
    EXPECT_EQ((std::vector<int>{int(Mode::fast), int(Mode::hybrid), int(Mode::precise), int(Mode::standard)}),
              (std::vector<int>{3, 2, 1, 0}));
    for (Mode mode : {Mode::standard, Mode::precise, Mode::hybrid, Mode::fast}) {
        std::stringstream stream;
        stream << mode << '\n';
        // Starts from a mode other than the one written, so a read that stores nothing cannot
        // pass: fast starts from standard, the other three from fast.
        Mode back = mode == Mode::fast ? Mode::standard : Mode::fast;
        stream >> back;
        EXPECT_EQ(back, mode) << stream.str();
    }
}

TEST(ReductionMachine, MachinesWithoutLeavesOrAlphabetsCompile)
{
    // With no leaves and a single format without rules, the graph still has one node. Rule nodes
    // are numbered from 1 elsewhere in these tests, so rule 0 of format 0 is node 1.
    PartialOrderReductionMachinePtr empty = reduction(compiled(high_level({}, {uncompiled_format({}, {})})));
    EXPECT_EQ(empty->global_dependency_graph().node_count(), 1u);
    EXPECT_TRUE(kept_rules(*empty, *empty->root_node()).empty());

    HighLevelMachinePtr silent = compiled(on_its_own(leaf(1, {})));
    // Built by hand because reduction() would compile straight away, and the component relations
    // are to be computed here before that.
    PartialOrderReductionMachinePtr reduced(
        new PartialOrderReductionMachine(silent, *silent->root_node(), Mode::standard));
    // The relations are given their range before they are filled. The loop then also asks about 1
    // and 2, which lie above the maximum of 0 and must simply come out unrelated.
    PartialOrderReductionMachine::ComponentInformation information;
    information.strong_dependency.set_max_value(0);
    information.weak_dependency.set_max_value(0);
    information.causality.set_max_value(0);
    reduced->compute_component_relations(information, silent->leaf_components()[0], nullptr);
    for (unsigned int x : {0u, 1u, 2u})
        for (unsigned int y : {0u, 1u, 2u}) {
            EXPECT_FALSE(information.strong_dependency.related(x, y));
            EXPECT_FALSE(information.weak_dependency.related(x, y));
            EXPECT_FALSE(information.causality.related(x, y));
        }
    // There is nothing to compare afterwards; the check is that compiling a machine whose leaf has
    // no transitions runs to its end.
    reduced->compile(nullptr, nullptr);
}

TEST(ReductionMachine, IsNoHighLevelMachineItselfAndDividesToTheWrappedOne)
{
    // Two counters of two states: rule 0 performs a and rule 1 performs b, and both are enabled at
    // the root.
    HighLevelMachinePtr machine = counters(2, 2);
    PartialOrderReductionMachinePtr reduced = reduction(machine);
    EXPECT_EQ(reduced->view_as_high_level_machine(), nullptr);
    // Follows from the line above: without a high-level view the reduction is not accepted as
    // input to another reduction.
    EXPECT_FALSE(PartialOrderReductionMachine::supports_machine(reduced));
    EXPECT_EQ(reduced->component_machines(), (std::vector<boost::intrusive_ptr<Machine>>{machine}));
    EXPECT_EQ(reduced->alteration(), AlteredMachine::AlterationType::PartialOrderReduction);

    // At the root the reduced machine offers only b; the division gives the full initials.
    std::vector<std::unique_ptr<Node>> path;
    path.push_back(reduced->root_node());
    EXPECT_EQ(reduced->initials(*path[0]), BitSet({b}));
    // The path holds just the root and the trace is empty, so the behaviour claims that the
    // reduced root accepts {b}. Passing that on unchanged would be wrong for the wrapped machine,
    // whose root offers {a, b}, so dividing has to recompute the acceptance.
    MinAcceptanceBehaviour behaviour(reduced, path, {}, BitSet({b}));
    auto divided = behaviour.divide(nullptr, nullptr);
    // These have to be assertions that stop the test, since the next line dereferences the result
    // and its first element.
    ASSERT_NE(divided, nullptr);
    ASSERT_EQ(divided->size(), 1u);
    auto const& part = static_cast<MinAcceptanceBehaviour const&>(*divided->front());
    EXPECT_EQ(part.machine(), boost::intrusive_ptr<Machine>(machine));
    EXPECT_EQ(part.min_acceptance(), BitSet({a, b}));
    EXPECT_EQ(reduced->division_type(behaviour), 1u);

    // An event, unlike an acceptance, needs no widening: a move of the reduced machine is also one
    // of the wrapped machine, so b comes through as it is.
    TraceBehaviour trace(reduced, path, {}, b);
    auto traced = trace.divide(nullptr, nullptr);
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(static_cast<TraceBehaviour const&>(*traced->front()).event(), b);
}

TEST(ReductionMachine, DefaultAndPreciseReduceAlike)
{
    for (unsigned int seed = 0; seed < 30; ++seed) {
        NetworkGenerator generator(seed);
        auto spec = generator.network();
        boost::intrusive_ptr<Machine> machine = build_machine(*spec, false);
        machine->view_as_high_level_machine()->compile(nullptr, nullptr);
        // The generator also produces networks that the reduction refuses, and those seeds are
        // passed over.
        if (!PartialOrderReductionMachine::supports_machine(machine))
            continue;
        auto standard = reduction(machine, Mode::standard);
        auto precise = reduction(machine, Mode::precise);
        // Compares rule sets rather than events, because different rules can share an event and a
        // difference between them would then go unseen. Each call to kept_rules sets up a fresh
        // accessor, so no result depends on the nodes visited before.
        for (auto const& node : reachable_nodes(*machine->view_as_high_level_machine(), 300))
            ASSERT_EQ(kept_rules(*standard, *node), kept_rules(*precise, *node)) << "seed " << seed;
    }
}

TEST(ReductionMachine, CompileReportsItsTasksUnderTheGivenTask)
{
    // Recording starts before the parent task is created, so that the parent's name is known when
    // its subtasks are recorded.
    RecordedTasks tasks;
    {
        Task* parent = new Task("Checking", nullptr, false);
        reduction(counters(3, 3), Mode::standard, parent);
        parent->mark_as_finished(false);
    }
    // Pairs of task name and parent name. The vectors are compared whole, so the order of the
    // phases counts as well as their nesting.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Compiling partial-order reduction", "Checking"},
        {"Inspecting components", "Compiling partial-order reduction"},
        {"Computing strong dependencies", "Compiling partial-order reduction"},
        {"Computing weak dependencies", "Compiling partial-order reduction"},
        {"Computing dependency graph", "Compiling partial-order reduction"}};
    std::vector<std::pair<std::string, std::string>> seen;
    // The "Checking" task belongs to the test itself and not to the compile, so it is left out.
    for (auto const& record : tasks.records())
        if (record.name != "Checking")
            seen.emplace_back(record.name, record.parent);
    EXPECT_EQ(seen, expected);
}

TEST(ReductionMachine, ACancelledCompileReturnsEarly)
{
    Canceller canceller;
    // Cancelling before the compile begins makes the outcome independent of timing.
    canceller.cancel();
    RecordedTasks tasks;
    PartialOrderReductionMachinePtr reduced = reduction(counters(3, 3), Mode::standard, nullptr, &canceller);
    for (auto const& record : tasks.records())
        EXPECT_NE(record.name, "Computing strong dependencies");
    // The machine is still returned after a cancelled compile, and its graph can be queried, but
    // no strong edges have been added.
    EXPECT_EQ(reduced->global_dependency_graph().strong_edge_count(), 0u);
}

} // namespace
} // namespace Corvane::Testing
