// The high-level, mixed-level and recursive high-level constructors over test
// processes: the flags they take from their components, the formats and
// components of the machines they build, the hand-over of a mixed-level
// machine to its leaves (against a plain exploration of random systems),
// their status lines and printing, and the recursive constructor's refusal of
// an argument that is on at the start but has no leaf.

#include <functional>
#include <memory>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "constructors/high_level_machine_constructor.h"
#include "constructors/mixed_level_machine_constructor.h"
#include "constructors/recursive_high_level_machine_constructor.h"
#include "lts/high_level_machine.h"
#include "processes/machine_process.h"
#include "runtime/job_scheduler.h"
#include "support/compiler_fixtures.h"
#include "support/fd_reference.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using Formats = Process::Formats;

// An operator whose high-level form is made by a function of its arguments' alphabets, which it remembers.
class FormatsProcess : public TestProcess {
public:
    using MakeFormats = std::function<Formats(std::vector<BitSet> const&)>;

    FormatsProcess(std::string word, std::vector<ProcessPtr> arguments, MakeFormats make)
        : TestProcess(std::move(word), parallel_shape(static_cast<unsigned int>(arguments.size())),
                      std::move(arguments)),
          make_(std::move(make))
    {}

    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override
    {
        // Each call overwrites the remembered alphabets, so alphabets() gives those of the latest
        // call and is empty before the first one.
        alphabets_ = alphabets;
        return std::make_unique<Formats>(make_(alphabets));
    }
    std::vector<BitSet> const& alphabets() const { return alphabets_; }

private:
    MakeFormats make_;
    // Mutable because high_level_formats() is const but has to record its argument.
    mutable std::vector<BitSet> alphabets_;
};

// Every component runs on its own: one rule per event of each alphabet.
Formats interleaving(std::vector<BitSet> const& alphabets)
{
    // There is a single format, so a rule never switches to another. For the alphabets {a} and
    // {TAU, b} it lists the components 0 and 1 and gets three rules: a by component 0, and TAU and
    // b by component 1.
    Formats formats(1);
    for (unsigned int k = 0; k < alphabets.size(); ++k) {
        formats[0].components.push_back(k);
        for (unsigned int event : alphabets[k]) {
            HighLevelMachine::UnCompiledRule& rule = formats[0].rules.emplace_back();
            rule.event = event;
            // Only component k takes part in the rule, and the event seen outside is the one the
            // component performs. Two components that share an event therefore get a rule each and
            // do not synchronise on it.
            rule.component_events.push_back({k, event});
        }
    }
    return formats;
}

// A constructor with chosen flags that builds a one-state machine.
class FlagsConstructor : public MachineConstructor {
public:
    // The id becomes part of the process's word, so constructors with the ids 0 and 1 stand for F0
    // and F1 and can sit side by side as keys of one leaf table.
    FlagsConstructor(Compiler const& compiler, unsigned int id, bool model_dependent, bool prioritise_safe)
        : MachineConstructor(compiler, id, leaf("F" + std::to_string(id)), model_dependent, prioritise_safe,
                             std::vector<MachineConstructorPtr>{})
    {}
    MachineType machine_type() const override { return LowLevelMachine; }
    bool needs_leaf_compression() const override { return false; }
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << "F"; }

protected:
    MachinePtr internal_construct(Task*) override { return chain_machine(); }
};

// The reference does not keep the machine alive; callers hold on to the constructor that built it
// for as long as they use the result.
HighLevelMachine& high_level(MachinePtr const& machine)
{
    HighLevelMachine* const result = machine->view_as_high_level_machine();
    EXPECT_NE(result, nullptr);
    return *result;
}

class HighLevelConstructorsTest : public ::testing::Test, public CompilerFixture {
protected:
    HighLevelConstructorsTest()
    {
        // Compiled in this order so that the session's event numbers agree with the constants a, b
        // and c below. Adding or reordering words here means changing those constants as well.
        for (char const* word : {"a", "b", "c"})
            session().compile_event(word_event(word));
    }

    static StandardMachineConstructorFactory const& factory() { return StandardMachineConstructorFactory::instance(); }
    // A low-level constructor of the process that has run.
    MachineConstructorPtr built_leaf(ProcessPtr const& process, unsigned int id)
    {
        // Runs at once on the calling thread, so the leaf's machine is ready before a mixed-level
        // constructor is built over it.
        MachineConstructorPtr const constructor = factory().new_low_level_constructor(compiler(), id, process);
        constructor->execute();
        return constructor;
    }
    MachineConstructorPtr mixed(ProcessPtr const& root, LeafTable leaves, unsigned int id = 9)
    {
        // The factory takes the table over and leaves the pointer passed to it empty, hence the
        // named local. The default id 9 shows up in the expected text of the printing test.
        auto table = std::make_unique<LeafTable>(std::move(leaves));
        return factory().new_mixed_level_constructor(compiler(), id, root, table);
    }
    // The behaviour of a machine, compiled first when it is high level.
    Lts behaviour(MachinePtr const& machine)
    {
        // The high-level and mixed-level constructors leave their machines uncompiled, so this
        // step must come before the exploration. A machine that a finalising constructor has
        // already compiled passes through here as well.
        if (HighLevelMachine* const high = machine->view_as_high_level_machine())
            high->compile(nullptr, &scheduler_);
        return explore_processes(compiler(), new MachineProcess(machine, false, T));
    }
    // The format's rules as (event, target format, component events).
    static std::vector<std::tuple<unsigned int, unsigned int, std::vector<HighLevelMachine::ComponentEvent>>> rules(
        HighLevelMachine::UnCompiledFormat const& format)
    {
        // Tuples let a whole rule list be compared with ==. They have no place for reset
        // components, so the loop checks separately that each rule has none.
        std::vector<std::tuple<unsigned int, unsigned int, std::vector<HighLevelMachine::ComponentEvent>>> result;
        for (HighLevelMachine::UnCompiledRule const& rule : format.rules) {
            EXPECT_TRUE(rule.reset_components.empty());
            result.emplace_back(rule.event, rule.target_format, rule.component_events);
        }
        return result;
    }

    static constexpr unsigned int a = 2, b = 3, c = 4;
    // Destroyed before the CompilerFixture base, since members go before bases. Its threads exist
    // in each test of this fixture, even in those that never queue a job.
    ParallelExecution::JobScheduler scheduler_{2, nullptr};
};

TEST_F(HighLevelConstructorsTest, AHighLevelConstructorWithoutComponentsBuildsFromTheFormatsAlone)
{
    boost::intrusive_ptr<FormatsProcess> const process = new FormatsProcess("P", {}, [](auto const&) {
        // Two formats without components, so the formats alone are the states: a leads from format
        // 0 to format 1, which has no rules and therefore stops. The expected system below is the
        // same pair of states.
        Formats formats(2);
        formats[0].rules.emplace_back().event = a;
        formats[0].rules.back().target_format = 1;
        return formats;
    });
    MachineConstructorPtr const constructor = factory().new_high_level_constructor(compiler(), 4, process, {});
    EXPECT_FALSE(constructor->is_model_dependent());
    EXPECT_TRUE(constructor->is_prioritise_safe());
    EXPECT_EQ(constructor->machine_type(), HighLevelMachineType);
    EXPECT_FALSE(constructor->needs_leaf_compression());
    EXPECT_FALSE(constructor->is_low_level_constructible());
    constructor->execute();
    HighLevelMachine& machine = high_level(constructor->constructed_machine());
    // Execution stops at the precompiled stage; compiling is left to a finalising constructor or,
    // here, to behaviour().
    EXPECT_TRUE(machine.precompiled());
    EXPECT_FALSE(machine.compiled());
    EXPECT_EQ(machine.uncompiled_formats().size(), 2u);
    EXPECT_EQ(machine.uncompiled_root_format(), 0u);
    EXPECT_TRUE(fd_equivalent(behaviour(constructor->constructed_machine()), 0, Lts{{{{a, 1}}, {}}}, 0));
}

// Every one of the three takes its flags from the machines it is built over.
TEST_F(HighLevelConstructorsTest, FlagsComeFromTheComponents)
{
    struct Case {
        std::vector<std::pair<bool, bool>> components; // model dependent, prioritise safe
        bool model_dependent;
        bool prioritise_safe;
    };
    // One model-dependent component is enough to make the whole dependent, while one that is not
    // prioritise safe is enough to make the whole unsafe. With {false, true} and {false, false}
    // the result is thus false and false. Without components the results are false and true.
    std::vector<Case> const cases{
        {{}, false, true},
        {{{false, true}, {false, true}}, false, true},
        {{{true, true}, {false, true}}, true, true},
        {{{false, true}, {false, false}}, false, false},
        {{{true, false}}, true, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<MachineConstructorPtr> components;
        auto leaves = std::make_unique<LeafTable>();
        for (auto const& [dependent, safe] : cases[i].components) {
            // The id is the number of components so far, read before the push, so the components
            // are numbered from 0 and have distinct root processes.
            components.push_back(
                new FlagsConstructor(compiler(), static_cast<unsigned int>(components.size()), dependent, safe));
            leaves->emplace(components.back()->root_process(), components.back());
        }
        // The copy has to be made before the factory calls, because the mixed-level constructor
        // empties the first table and the recursive one needs a table of its own.
        auto other_leaves = std::make_unique<LeafTable>(*leaves);
        ProcessPtr const root = leaf("R");
        // The three constructors are created but never executed, so the flags must be fixed at
        // creation, from the components' flags alone.
        for (MachineConstructorPtr const& constructor :
             {factory().new_high_level_constructor(compiler(), 7, root, components),
              factory().new_mixed_level_constructor(compiler(), 8, root, leaves),
              factory().new_recursive_high_level_constructor(compiler(), 9, root, other_leaves)}) {
            EXPECT_EQ(constructor->is_model_dependent(), cases[i].model_dependent) << "case " << i;
            EXPECT_EQ(constructor->is_prioritise_safe(), cases[i].prioritise_safe) << "case " << i;
            EXPECT_EQ(constructor->constructor_dependencies().size(), components.size()) << "case " << i;
            EXPECT_EQ(constructor->machine_type(), HighLevelMachineType);
        }
        EXPECT_FALSE(leaves) << "the mixed-level constructor takes the table over";
        EXPECT_FALSE(other_leaves) << "the recursive high-level constructor takes the table over";
    }
}

TEST_F(HighLevelConstructorsTest, TheOperatorGetsTheComponentsAlphabetsAndItsMachineRunsOnTheScheduler)
{
    TestProcessPtr const stop = leaf("STOP");
    ProcessPtr const left = leaf("L", {{a, stop}}), right = leaf("R", {{b, stop}, {TAU, stop}});
    boost::intrusive_ptr<FormatsProcess> const process = new FormatsProcess("P", {left, right}, interleaving);
    MachineConstructorPtr const l = factory().new_low_level_constructor(compiler(), 0, left);
    MachineConstructorPtr const r = factory().new_low_level_constructor(compiler(), 1, right);
    MachineConstructorPtr const h = factory().new_high_level_constructor(compiler(), 2, process, {l, r});
    MachineConstructorPtr const f = factory().new_finalising_constructor(compiler(), 3, h);
    // The jobs may overlap on the scheduler, but the dependencies order them: h needs l and r, and
    // f needs h. Waiting for f therefore covers all four.
    for (MachineConstructorPtr const& job : {l, r, h, f})
        scheduler_.add_job(job);
    f->wait_for_completion();
    // The operator sees TAU in the right component's alphabet. If it were left out, interleaving()
    // would make no rule for it and the right-hand tau would be lost.
    EXPECT_EQ(process->alphabets(), (std::vector<BitSet>{BitSet{a}, BitSet{TAU, b}}));
    HighLevelMachine& machine = high_level(f->constructed_machine());
    EXPECT_TRUE(machine.compiled());
    EXPECT_EQ(machine.component_machines(),
              (std::vector<MachinePtr>{l->constructed_machine(), r->constructed_machine()}));
    // State 0 has both sides at their start, 1 has only the left done, 2 only the right, and 3
    // both. The right side can move by b or by TAU, which is why states 0 and 1 have two ways to
    // finish it.
    Lts const expected{{{{a, 1}, {b, 2}, {TAU, 2}}, {{b, 3}, {TAU, 3}}, {{a, 3}}, {}}};
    EXPECT_TRUE(fd_equivalent(behaviour(f->constructed_machine()), 0, expected, 0));
}

TEST_F(HighLevelConstructorsTest, AHighLevelConstructorPrintsItsOperatorAndArguments)
{
    // Only the second component is model dependent, which is enough for the printed flag to be
    // true. The arguments are printed as the constructors' ids, 3 and 5, not as the processes A
    // and B.
    std::vector<MachineConstructorPtr> const components{new FlagsConstructor(compiler(), 3, false, true),
                                                        new FlagsConstructor(compiler(), 5, true, true)};
    MachineConstructorPtr const constructor = factory().new_high_level_constructor(
        compiler(), 7, new FormatsProcess("P", {leaf("A"), leaf("B")}, interleaving), components);
    EXPECT_EQ(printed(*constructor), "High-Level Machine 7:\n"
                                     "    Operator:<P> \n"
                                     "    Arguments: 3, 5\n"
                                     "    Semantic Model Dependent: true\n"
                                     "    Prioritise Safe: true\n");
}

TEST_F(HighLevelConstructorsTest, AMixedLevelProcessThatReachesNoLeafIsOneComponentWhoseEventsMapToThemselves)
{
    TestProcessPtr const r = leaf("R"), s = leaf("S");
    // R and S refer to each other, so both are created first and get their transitions afterwards.
    r->set_transitions({{a, s}, {TAU, s}});
    s->set_transitions({{b, r}});
    ProcessPtr const unreached = leaf("U", {{c, r}});
    // U is in the table but cannot be reached from R. It must add neither a format nor a
    // component, which is why one of each is expected below.
    MachineConstructorPtr const constructor = mixed(r, {{unreached, built_leaf(unreached, 1)}});
    constructor->execute();
    HighLevelMachine& machine = high_level(constructor->constructed_machine());
    EXPECT_TRUE(machine.precompiled());
    ASSERT_EQ(machine.uncompiled_formats().size(), 1u);
    ASSERT_EQ(machine.component_machines().size(), 1u);
    HighLevelMachine::UnCompiledFormat const& format = machine.uncompiled_formats()[0];
    EXPECT_EQ(format.components, std::vector<std::uint32_t>{0});
    using Rule = std::tuple<unsigned int, unsigned int, std::vector<HighLevelMachine::ComponentEvent>>;
    // No transition enters a leaf, so no event has to be copied: component 0 performs exactly the
    // event that is shown, and each rule stays in format 0. The rules come in the order of the
    // event numbers, TAU first.
    EXPECT_EQ(rules(format), (std::vector<Rule>{{TAU, 0, {{0, TAU}}}, {a, 0, {{0, a}}}, {b, 0, {{0, b}}}}));
    EXPECT_TRUE(fd_equivalent(behaviour(constructor->constructed_machine()), 0, explore_processes(compiler(), r), 0));
}

TEST_F(HighLevelConstructorsTest, TwoTransitionsIntoOneLeafGetTwoCopiedEventsAndOneFormat)
{
    TestProcessPtr const stop = leaf("STOP");
    ProcessPtr const l = leaf("L", {{c, stop}});
    ProcessPtr const root = leaf("R", {{a, l}, {b, l}});
    MachineConstructorPtr const leaf_constructor = built_leaf(l, 1);
    MachineConstructorPtr const constructor = mixed(root, {{l, leaf_constructor}});
    constructor->execute();
    HighLevelMachine& machine = high_level(constructor->constructed_machine());
    ASSERT_EQ(machine.uncompiled_formats().size(), 2u);
    // Component 0 is compared with itself, so what this checks is that there are exactly two
    // components and that the second is the leaf's own machine, used as it is and not rebuilt.
    EXPECT_EQ(machine.component_machines(),
              (std::vector<MachinePtr>{machine.component_machines()[0], leaf_constructor->constructed_machine()}));
    BitSet const explicit_events = machine.component_machines()[0]->alphabet(true);
    ASSERT_EQ(explicit_events.size(), 2u);
    std::vector<unsigned int> const copies(explicit_events.begin(), explicit_events.end());
    // The copies are new numbers above the events compiled so far, so they cannot be mistaken for
    // a or b, and unclone_event() leads back to the originals.
    EXPECT_GT(copies[0], c);
    EXPECT_EQ(session().unclone_event(copies[0]), a);
    EXPECT_EQ(session().unclone_event(copies[1]), b);
    using Rule = std::tuple<unsigned int, unsigned int, std::vector<HighLevelMachine::ComponentEvent>>;
    // The hand-over is carried by the rules: component 0 performs the copy, the outside sees the
    // original a or b, and the machine moves to format 1. Both rules name the same format because
    // both transitions enter L.
    EXPECT_EQ(rules(machine.uncompiled_formats()[0]),
              (std::vector<Rule>{{a, 1, {{0, copies[0]}}}, {b, 1, {{0, copies[1]}}}}));
    // After the hand-over only component 1, the leaf's machine, runs. Its c is passed through
    // unchanged and the machine stays in format 1.
    EXPECT_EQ(rules(machine.uncompiled_formats()[1]), (std::vector<Rule>{{c, 1, {{1, c}}}}));
    EXPECT_EQ(machine.uncompiled_formats()[1].components, std::vector<std::uint32_t>{1});
    EXPECT_TRUE(
        fd_equivalent(behaviour(constructor->constructed_machine()), 0, explore_processes(compiler(), root), 0));
}

TEST_F(HighLevelConstructorsTest, LeavesGetFormatsInTheOrderTheyAreReached)
{
    TestProcessPtr const stop = leaf("STOP");
    ProcessPtr const l1 = leaf("L1", {{a, stop}}), l2 = leaf("L2", {{b, stop}});
    // Depth first: R's a reaches L2 at once, L1 only after X.
    ProcessPtr const root = leaf("R", {{b, leaf("X", {{c, l1}})}, {a, l2}});
    MachineConstructorPtr const c1 = built_leaf(l1, 1), c2 = built_leaf(l2, 2);
    // The same two leaves are put into the table in either order. The formats must come out alike
    // both times, so their numbers may not depend on the order of insertion.
    for (bool l1_first : {true, false}) {
        LeafTable leaves;
        leaves.emplace(l1_first ? l1 : l2, l1_first ? c1 : c2);
        leaves.emplace(l1_first ? l2 : l1, l1_first ? c2 : c1);
        MachineConstructorPtr const constructor = mixed(root, std::move(leaves));
        constructor->execute();
        HighLevelMachine& machine = high_level(constructor->constructed_machine());
        ASSERT_EQ(machine.uncompiled_formats().size(), 3u);
        // Goes from a format to its first component and on to that component's machine, so the
        // checks do not depend on how the components themselves are numbered.
        auto const machine_of_format = [&](unsigned int f) {
            return machine.component_machines()[machine.uncompiled_formats()[f].components.at(0)];
        };
        // Format 0 belongs to the explicit part, so the leaf reached first, L2, gets 1 and L1 gets
        // 2.
        EXPECT_EQ(machine_of_format(1), c2->constructed_machine());
        EXPECT_EQ(machine_of_format(2), c1->constructed_machine());
        EXPECT_TRUE(
            fd_equivalent(behaviour(constructor->constructed_machine()), 0, explore_processes(compiler(), root), 0));
    }
}

TEST_F(HighLevelConstructorsTest, ATauChainStopsAtALeaf)
{
    TestProcessPtr const stop = leaf("STOP");
    // The leaf's only move is a tau: the low-level constructor would skip it.
    ProcessPtr const l = leaf("L", {{TAU, stop}});
    // R performs a to reach Q, whose only move is a tau to L. The tau of Q may be skipped, but the
    // skipping must end at L: going on to STOP would miss the leaf, and the second format expected
    // below would not exist.
    ProcessPtr const root = leaf("R", {{a, leaf("Q", {{TAU, l}})}});
    MachineConstructorPtr const constructor = mixed(root, {{l, built_leaf(l, 1)}});
    constructor->execute();
    HighLevelMachine& machine = high_level(constructor->constructed_machine());
    ASSERT_EQ(machine.uncompiled_formats().size(), 2u);
    using Rule = std::tuple<unsigned int, unsigned int, std::vector<HighLevelMachine::ComponentEvent>>;
    unsigned int const copy = *machine.component_machines()[0]->alphabet(true).begin();
    // A single rule: a leads straight to the leaf's format, and no TAU rule remains for the step
    // from Q to L.
    EXPECT_EQ(rules(machine.uncompiled_formats()[0]), (std::vector<Rule>{{a, 1, {{0, copy}}}}));
}

TEST_F(HighLevelConstructorsTest, AMixedLevelConstructorSaysWhenItBuildsTheWrapper)
{
    // Created before any constructor runs, so that the monitor is in place when the construction
    // of R reports its progress.
    MonitorScope scope;
    ProcessPtr const l = leaf("L", {{a, leaf("STOP")}});
    MachineConstructorPtr const constructor = mixed(leaf("R", {{b, l}}), {{l, built_leaf(l, 1)}});
    constructor->execute();
    RecordingTaskMonitor::Record const record = scope.monitor.record("Constructing R");
    // The one transition counted is R's b into the leaf. The wrapper line must come second, once
    // the explicit part has been explored.
    EXPECT_EQ(record.status_lines,
              (std::vector<std::string>{"Constructed 0 states with 1 transitions", "Constructing high-level wrapper"}));
    EXPECT_TRUE(record.finished);
}

TEST_F(HighLevelConstructorsTest, AMixedLevelConstructorPrintsItsLeaves)
{
    ProcessPtr const l = leaf("L");
    // Printed without being executed, so the leaf needs no machine yet. Both flags are false
    // because they are taken from the only leaf, and the last line pairs that leaf's id with its
    // process.
    MachineConstructorPtr const constructor =
        mixed(leaf("R"), {{l, new FlagsConstructor(compiler(), 2, false, false)}});
    EXPECT_EQ(printed(*constructor), "Mixed-Level Machine 9:\n"
                                     "    Root Process: R\n"
                                     "    Semantic Model Dependent: false\n"
                                     "    Prioritise Safe: false\n"
                                     "    High-Level Components:\n"
                                     "        2: L\n");
}

// Random explicit systems, some of whose states are leaves built on their own:
// the mixed-level machine behaves as the system explored plainly.
TEST_F(HighLevelConstructorsTest, RandomMixedLevelSystemsBehaveAsTheirPlainExploration)
{
    // The fixed seed makes the rounds repeatable, so a round number in a failure message can be
    // run again. Adding or removing a draw changes all the systems that follow.
    std::mt19937 random(4501);
    unsigned int handed_over = 0;
    for (unsigned int round = 0; round < 300; ++round) {
        std::shared_ptr<StateProcess::Table const> const table = random_state_table(random, 12);
        // Leaves are states reachable from the root, which their own explorations end for.
        std::vector<bool> reached(table->transitions.size(), false);
        std::vector<unsigned int> pending{0};
        reached[0] = true;
        LeafTable leaves;
        while (!pending.empty()) {
            unsigned int const state = pending.back();
            pending.pop_back();
            // The root is never a leaf, so each system starts in the explicit part. Each other
            // reached state becomes a leaf with a chance of about one in three.
            if (state != 0 && random() % 3 == 0) {
                ProcessPtr const process = new StateProcess(table, state);
                leaves.emplace(process, built_leaf(process, state));
            }
            // The search goes on through the successors of a leaf as well, so one leaf may lie
            // behind another. The mixed-level constructor then gets table entries that its own
            // exploration need not meet.
            for (auto const& [event, target] : table->transitions[state])
                if (!reached[target]) {
                    // Marked when pushed, not when popped: a state with several incoming
                    // transitions is then handled once and can be made a leaf at most once.
                    reached[target] = true;
                    pending.push_back(target);
                }
        }
        ProcessPtr const root = new StateProcess(table, 0);
        MachineConstructorPtr const constructor = mixed(root, std::move(leaves));
        constructor->execute();
        // More than one format means that the explicit part really reached a leaf; a round whose
        // leaves are all missed, or that has none, counts as 0.
        handed_over += high_level(constructor->constructed_machine()).uncompiled_formats().size() > 1 ? 1 : 0;
        EXPECT_TRUE(
            fd_equivalent(behaviour(constructor->constructed_machine()), 0, explore_processes(compiler(), root), 0))
            << "round " << round;
    }
    // Guards the test against becoming empty: the comparisons would also pass if no system ever
    // handed over to a leaf. More than a third of the 300 rounds must do so.
    EXPECT_GT(handed_over, 100u);
}

TEST_F(HighLevelConstructorsTest, ARecursiveHighLevelConstructorPrintsItsLeaves)
{
    ProcessPtr const l = leaf("L");
    auto leaves = std::make_unique<LeafTable>();
    // The leaf's two true flags are what the expected text shows for the whole machine, and its id
    // 4 appears in front of its process in the component list.
    leaves->emplace(l, new FlagsConstructor(compiler(), 4, true, true));
    MachineConstructorPtr const constructor =
        factory().new_recursive_high_level_constructor(compiler(), 6, leaf("R"), leaves);
    EXPECT_EQ(printed(*constructor), "Recursive High-Level Machine 6:\n"
                                     "    Root Process: R\n"
                                     "    Semantic Model Dependent: true\n"
                                     "    Prioritise Safe: true\n"
                                     "    High-Level Components:\n"
                                     "        4: L\n");
}

// Without the fixture's scheduler threads, which the death test's fork must not copy.
TEST(RecursiveHighLevelConstructor, AnArgumentOnAtTheStartWithoutALeafStopsTheProgramNamingIt)
{
    CompilerFixture fixture;
    // The table stays empty although P has the argument Q. Creating the constructor must still
    // succeed; the refusal is expected only when it is executed.
    auto leaves = std::make_unique<LeafTable>();
    MachineConstructorPtr const constructor =
        StandardMachineConstructorFactory::instance().new_recursive_high_level_constructor(
            fixture.compiler(), 6, op("P", Shape(), {leaf("Q")}), leaves);
    // EXPECT_DEATH runs the statement in a child process and matches the text against what the
    // child writes to standard error, so the test program itself goes on. The message has to name
    // both the argument and the process it belongs to.
    EXPECT_DEATH(constructor->execute(), "recursive high-level machine of P has no leaf for Q, which is on at the "
                                         "start of P");
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
