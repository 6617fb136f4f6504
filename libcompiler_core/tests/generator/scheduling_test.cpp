// The strategy generator's scheduling: compressions shared by key or taken
// from the session, finalisation once per high-level machine, compression of
// high-level leaves as "compiler.leaf_compression" says, small stored machines
// absorbed into explicit ones, and the merging of mixed-level leaf tables.

#include <gtest/gtest.h>

#include "generator/generator_fixture.h"
#include "options/compiler_options.h"
#include "processes/compressed_process.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using PartialMachine = StrategyGenerator::PartialMachine;

// A constructor of a machine explored on demand; it never runs.
class OnDemandConstructor : public StandInConstructor {
public:
    OnDemandConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& process)
        : StandInConstructor("on demand", compiler, id, process, {})
    {}
    MachineType machine_type() const override { return LazyMachine; }
    bool needs_leaf_compression() const override { return true; }
};

// A low-level constructor of the process, made by the generator.
MachineConstructorPtr low_level(GeneratorTest& test, ProcessPtr const& process)
{
    // The decision is set by hand, so the process needs neither graphing nor a walk. Every call
    // makes a new constructor, even for equal processes, and does not schedule it.
    PartialMachine decision;
    decision.set_low_level();
    return test.generator().partial_machine_to_constructor(decision, process);
}

CompressedMachineConstructor const* as_compressed(MachineConstructorPtr const& constructor)
{
    // Null for any other kind of constructor, so callers assert on the result before using it.
    return dynamic_cast<CompressedMachineConstructor const*>(constructor.get());
}

// A tabular machine with the given states in a cycle, plus self loops on state 0 up to the transitions given.
MachinePtr tabular(unsigned int states, unsigned int transitions)
{
    // The first transitions, one per state, carry event 2 and close the cycle; later ones carry
    // higher events and loop on state 0. So tabular(99, 100) is a full cycle plus one loop with
    // event 2 + 99 / 99 = 3, and tabular(100, 99) is a cycle lacking its last step from 99 back to
    // 0. At least one state is needed if there are transitions, because of the division.
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int i = 0; i < states; ++i)
        machine->create_node();
    for (unsigned int i = 0; i < transitions; ++i)
        machine->add_transition(i < states ? i : 0, 2 + i / states, i < states ? (i + 1) % states : 0);
    machine->finalise();
    return machine;
}

TEST(StrategyGeneratorScheduling, EqualCompressionsOfEqualProcessesShareOneConstructor)
{
    GeneratorTest test;
    StrategyGenerator& generator = test.generator();
    // Equal leaves, but separate objects with separate constructors: whatever is shared below is
    // found by comparing processes, not pointers.
    MachineConstructorPtr const first = low_level(test, leaf("x")), second = low_level(test, leaf("x"));
    ASSERT_NE(first, second);
    MachineConstructorPtr const normal = generator.compress_machine(first, Normalise(), false);
    EXPECT_EQ(kind_of(*normal), "compressed");
    EXPECT_EQ(generator.compress_machine(first, Normalise(), false), normal);
    // Asked with the second constructor, the generator returns the compression made over the
    // first. The second constructor is then not needed at all.
    EXPECT_EQ(generator.compress_machine(second, Normalise(), false), normal);
    EXPECT_NE(generator.compress_machine(first, StrongBisimulate(), true), normal);
    // The machine to compress was scheduled once; the compressions are not scheduled here.
    EXPECT_EQ(generator.scheduled_count(), 1u);
    // The shared compression keeps depending on the constructor it was first made with.
    ASSERT_EQ(normal->constructor_dependencies().size(), 1u);
    EXPECT_EQ(normal->constructor_dependencies().front(), first);

    // Another model or factory kind makes another key.
    CompressedMachine const key{leaf("x"), FD, Normalise(), 0};
    EXPECT_TRUE((key == CompressedMachine{leaf("x"), FD, Normalise(), 0}));
    // Equal keys must have equal hashes, or a hashed lookup would miss the existing compression.
    EXPECT_EQ(key.hash_code(), (CompressedMachine{leaf("x"), FD, Normalise(), 0}.hash_code()));
    EXPECT_FALSE((key == CompressedMachine{leaf("x"), T, Normalise(), 0}));
    EXPECT_FALSE((key == CompressedMachine{leaf("x"), FD, Normalise(), 1}));
    EXPECT_FALSE((key == CompressedMachine{leaf("y"), FD, Normalise(), 0}));
    EXPECT_FALSE((key == CompressedMachine{leaf("x"), FD, StrongBisimulate(), 0}));
    // Repeats the sharing under other models, each with a compiler and generator of its own. The
    // two requests again pass different constructors of equal leaves.
    for (SemanticModel model : {T, F}) {
        TestSession session;
        Compiler compiler(session, model, nullptr, nullptr);
        ParallelExecution::JobScheduler scheduler(0, nullptr);
        ProcessGraph graph(compiler);
        StrategyGenerator other(compiler, graph, scheduler);
        PartialMachine decision;
        decision.set_low_level();
        MachineConstructorPtr const compressed =
            other.compress_machine(other.partial_machine_to_constructor(decision, leaf("x")), Normalise(), false);
        EXPECT_NE(compressed, normal);
        EXPECT_EQ(other.compress_machine(other.partial_machine_to_constructor(decision, leaf("x")), Normalise(), false),
                  compressed);
    }
}

TEST(StrategyGeneratorScheduling, AStoredCompressedMachineIsWrappedUnscheduledOnEveryCall)
{
    GeneratorTest test;
    StrategyGenerator& generator = test.generator();
    MachinePtr const stored = chain_machine();
    std::unique_ptr<Session::NodeNames> node_names;
    // Stored under a new but equal compressed process, with the same compression, so the generator
    // has to find the machine by value.
    test.session().register_machine(new CompressedProcess(Normalise(), leaf("x")), 0, FD, LowLevelMachine, stored,
                                    node_names, true, 0);
    MachineConstructorPtr const constructor = low_level(test, leaf("x"));
    // Unlike compressions that are still to be made, a stored one is not shared between requests:
    // each gets a wrapper of its own around the same machine.
    MachineConstructorPtr const first = generator.compress_machine(constructor, Normalise(), false);
    MachineConstructorPtr const second = generator.compress_machine(constructor, Normalise(), false);
    EXPECT_EQ(kind_of(*first), "pre-existing");
    EXPECT_EQ(kind_of(*second), "pre-existing");
    EXPECT_NE(first, second);
    // With the result at hand, not even the machine to compress has to be built, so nothing is
    // scheduled.
    EXPECT_EQ(generator.scheduled_count(), 0u);
    // The scheduler has no workers, so the wrapper is run by hand. It must yield the stored
    // machine itself, not a copy.
    first->execute();
    EXPECT_EQ(first->constructed_machine(), stored);
    // Another compression of the process is not stored.
    EXPECT_EQ(kind_of(*generator.compress_machine(constructor, StrongBisimulate(), true)), "compressed");
}

TEST(StrategyGeneratorScheduling, AHighLevelMachineIsFinalisedOnce)
{
    GeneratorTest test;
    StrategyGenerator& generator = test.generator();
    TestProcessPtr const process = leaf("H", {}, true, true);
    MachineConstructorPtr const high_level = generator.construct_high_level_machine(*process, {});
    // Constructing a high-level machine does not schedule it; that is left to ensure_executed.
    EXPECT_EQ(generator.scheduled_count(), 0u);
    // Asked for a finalised machine, this call schedules both the high-level constructor and a
    // finaliser that depends on it.
    MachineConstructorPtr const finaliser = generator.ensure_executed(high_level, true);
    EXPECT_EQ(kind_of(*finaliser), "finalising(high-level)");
    EXPECT_EQ(generator.ensure_executed(high_level, true), finaliser);
    // A finaliser passed in comes back as it is, rather than being wrapped in another.
    EXPECT_EQ(generator.ensure_executed(finaliser, true), finaliser);
    // Without finalisation the caller gets the high-level constructor, which has already been
    // scheduled and is not scheduled again.
    EXPECT_EQ(generator.ensure_executed(high_level, false), high_level);
    // Four requests, but two jobs: the machine and its finaliser.
    EXPECT_EQ(generator.scheduled_count(), 2u);
    // An explicit machine is not finalised.
    MachineConstructorPtr const explicit_machine = low_level(test, leaf("x"));
    EXPECT_EQ(generator.ensure_executed(explicit_machine, true), explicit_machine);
    // One more than before: the explicit machine alone, without a finaliser, although finalisation
    // was asked for.
    EXPECT_EQ(generator.scheduled_count(), 3u);
}

TEST(StrategyGeneratorScheduling, LeavesAreCompressedAsTheOptionSays)
{
    struct Row {
        char const* option;
        CompressionPtr compression; // null: the leaf itself
        bool node_relation;
    };
    // Strong bisimulation is the one compression here that keeps the node relation. For "none" the
    // leaf must come back unchanged.
    for (Row const& row : {Row{"sbisim", StrongBisimulate(), true}, Row{"normal", Normalise(), false},
                           Row{"wbisim", WeakBisimulate(), false}, Row{"dbisim", DelayBisimulate(), false},
                           Row{"none", nullptr, false}}) {
        // Set before the generator is made, so that the option holds at whatever moment the
        // generator reads it.
        ASSERT_EQ(Options::set_value("compiler.leaf_compression", row.option), "") << row.option;
        GeneratorTest test;
        StrategyGenerator& generator = test.generator();
        MachineConstructorPtr const explicit_machine = low_level(test, leaf("x"));
        MachineConstructorPtr const leaf_machine = generator.leaf_compress(explicit_machine);
        if (row.compression) {
            CompressedMachineConstructor const* compressed = as_compressed(leaf_machine);
            ASSERT_NE(compressed, nullptr) << row.option;
            EXPECT_EQ(compressed->compression(), row.compression) << row.option;
            EXPECT_EQ(compressed->keeps_node_relation(), row.node_relation) << row.option;
            // The leaf and its compression are both scheduled, whereas compress_machine schedules
            // only the machine to be compressed.
            EXPECT_EQ(generator.scheduled_count(), 2u) << row.option;
        } else {
            EXPECT_EQ(leaf_machine, explicit_machine);
            // Uncompressed, the leaf itself is the only job.
            EXPECT_EQ(generator.scheduled_count(), 1u);
        }

        // A machine explored on demand is lazily enumerated whatever the option says.
        MachineConstructorPtr const on_demand = new OnDemandConstructor(test.compiler(), 100, leaf("y"));
        CompressedMachineConstructor const* enumerated = as_compressed(generator.leaf_compress(on_demand));
        // This holds in the "none" row too: there the option leaves explicit leaves alone, yet a
        // machine explored on demand is still enumerated.
        ASSERT_NE(enumerated, nullptr) << row.option;
        EXPECT_EQ(enumerated->compression(), LazyEnumerate()) << row.option;
        EXPECT_FALSE(enumerated->keeps_node_relation());

        // A leaf that does not ask for compression is scheduled as it is, not finalised.
        MachineConstructorPtr const high_level = generator.construct_high_level_machine(*leaf("H", {}, true, true), {});
        EXPECT_EQ(generator.leaf_compress(high_level), high_level) << row.option;
    }
    // The option outlives the test, so it is put back for the tests that follow.
    Options::reset_value("compiler.leaf_compression");
}

TEST(StrategyGeneratorScheduling, OnlySmallStoredTabularMachinesAreAbsorbedLowLevel)
{
    struct Row {
        unsigned int states, transitions;
        bool absorbed;
    };
    // Both counts must stay below 100. With 99 states and 99 transitions a machine is absorbed;
    // reaching 100 in either count is enough to keep it apart.
    for (Row const& row :
         {Row{1, 0, true}, Row{99, 99, true}, Row{100, 99, false}, Row{99, 100, false}, Row{100, 100, false}}) {
        MachinePtr const machine = tabular(row.states, row.transitions);
        // Makes sure that the helper built what the row says, so that a wrong size is not mistaken
        // for a wrong decision.
        ASSERT_EQ(machine->view_as_tabular_enumerated_machine()->state_count(), row.states);
        ASSERT_EQ(machine->view_as_tabular_enumerated_machine()->transition_count(), row.transitions);
        PartialMachine decision;
        decision.set_pre_existing(machine);
        // An absorbed machine counts as low-level constructible, so it does not keep the process
        // around it from becoming one explicit machine.
        EXPECT_EQ(decision.is_low_level_constructible(), row.absorbed) << row.states << " " << row.transitions;
    }
}

TEST(StrategyGeneratorScheduling, AMergedMixedLevelTableKeepsTheFirstConstructorOfAProcess)
{
    // Runs with both argument orders, to show that position decides which constructor wins, not
    // whether it came from a merged table or from a leaf.
    for (bool merged_first : {true, false}) {
        GeneratorTest test;
        StrategyGenerator& generator = test.generator();
        // Two constructors for equal leaves L.
        MachineConstructorPtr const inner = new StandInConstructor("inner L", test.compiler(), 100, leaf("L"), {});
        // The processes are equal, so only the constructor's identity tells which of the two was
        // kept. The ids are given by hand, well away from the generator's own, which start at 0.
        MachineConstructorPtr const outer = new StandInConstructor("outer L", test.compiler(), 101, leaf("L"), {});
        PartialMachine inner_decision, outer_decision;
        // A pre-constructed decision ties a leaf to exactly this constructor.
        inner_decision.set_pre_constructed(inner);
        outer_decision.set_pre_constructed(outer);
        TestProcessPtr const below = op("below", choice_shape(), {leaf("L")});
        PartialMachine mixed;
        // The table of this decision has one leaf, L, built by the inner constructor. It is merged
        // when the process above takes the decision as an argument.
        mixed.set_mixed_level(generator.construct_mixed_level_machine(*below, {inner_decision}));
        TestProcessPtr const above = merged_first ? op("above", choice_shape(), {below, leaf("L")}) :
                                                    op("above", choice_shape(), {leaf("L"), below});
        // Decisions match arguments by position, so this order must follow the order chosen for
        // the process above.
        std::vector<PartialMachine> const decisions = merged_first ?
                                                          std::vector<PartialMachine>{mixed, outer_decision} :
                                                          std::vector<PartialMachine>{outer_decision, mixed};
        PartialMachine table;
        table.set_mixed_level(generator.construct_mixed_level_machine(*above, decisions));
        MachineConstructorPtr const constructor = generator.partial_machine_to_constructor(table, above);
        // Both arguments bring a constructor for L, but equal leaves take one place in the table,
        // so a single dependency is left.
        ASSERT_EQ(constructor->constructor_dependencies().size(), 1u) << merged_first;
        EXPECT_EQ(constructor->constructor_dependencies().front(), merged_first ? inner : outer);
        // Low-level arguments are no leaves.
        PartialMachine low;
        low.set_low_level();
        PartialMachine none_table;
        none_table.set_mixed_level(generator.construct_mixed_level_machine(*below, {low}));
        // A low-level argument is explored as part of the machine itself, so the table stays empty
        // and there is nothing to depend on.
        EXPECT_TRUE(generator.partial_machine_to_constructor(none_table, below)->constructor_dependencies().empty());
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
