// The pre-existing and compressed constructors, the helpers that look through
// named and machine processes, and a constructor cancelled on the scheduler.

#include <gtest/gtest.h>

#include "constructors/compressed_machine_constructor.h"
#include "constructors/pre_existing_machine_constructor.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "processes/compressed_process.h"
#include "runtime/cancellation.h"
#include "runtime/job_scheduler.h"
#include "support/compiler_fixtures.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

MachineConstructorFactory const& factory()
{
    return StandardMachineConstructorFactory::instance();
}

// The three rows go through the same factory call and differ only in the process and the machine.
// The first two machines both come from chain_machine(), so the table shows that the kind of
// machine alone does not settle leaf compression.
TEST(PreExistingConstructor, TheMachineDecidesItsTypeAndWhetherItIsLeafCompressed)
{
    CompilerFixture fixture;
    MachinePtr const tabular = chain_machine();
    // Wraps the tabular machine and starts from its root node, so the lazy row differs from the
    // first one in how the machine is held, not in what it does.
    MachinePtr const lazy = new LazyEnumeratedMachine(tabular, *tabular->root_node());
    struct Row {
        char const* name;
        ProcessPtr process;
        MachinePtr machine;
        MachineType type;
        bool leaf_compression;
    };
    ProcessPtr const plain = new MachineProcess(tabular, true, Default);
    // A machine the session stored for a compression.
    MachinePtr const normalised = chain_machine();
    ProcessPtr const compressed = new CompressedProcess(Normalise(), leaf("X"));
    std::unique_ptr<Session::NodeNames> node_names;
    // Must come before the loop: this links the second chain machine to the compressed process,
    // and that row expects no leaf compression where the unregistered first row expects it. The
    // static_cast is unchecked and holds because the pointer was made from a CompressedProcess
    // just above.
    fixture.session().register_machine(static_cast<CompilableProcess*>(compressed.get()), 0, Default, LowLevelMachine,
                                       normalised, node_names, false, 0);
    for (Row const& row : {Row{"tabular", plain, tabular, LowLevelMachine, true},
                           Row{"compressed", compressed, normalised, LowLevelMachine, false},
                           Row{"lazy", new MachineProcess(lazy, true, Default), lazy, LazyMachine, false}}) {
        MachineConstructorPtr const constructor =
            factory().new_pre_existing_machine_constructor(fixture.compiler(), 0, row.process, row.machine);
        // Nothing is executed in this loop; both answers have to be available from a constructor
        // that has only been created. The row name is streamed so that a failure tells which row
        // it belongs to.
        EXPECT_EQ(constructor->machine_type(), row.type) << row.name;
        EXPECT_EQ(constructor->needs_leaf_compression(), row.leaf_compression) << row.name;
    }
}

TEST(PreExistingConstructor, ARegisteredMachineTakesItsFlagsFromTheSessionAndIsNotRegisteredAgain)
{
    CompilerFixture fixture;
    MachinePtr const machine = chain_machine();
    std::unique_ptr<Session::NodeNames> node_names;
    // Registered under the name M with no process, the reverse of a registration that gives a
    // process and the name 0. It has to precede the constructor, whose flags are expected to
    // reflect it.
    fixture.session().register_machine(nullptr, fixture.id("M"), T, LowLevelMachine, machine, node_names, false, 0);
    MachineConstructorPtr const constructor =
        factory().new_pre_existing_machine_constructor(fixture.compiler(), 4, fixture.named("M"), machine);
    // The machine was registered under the model T, so the constructor built over it counts as
    // model dependent.
    EXPECT_TRUE(constructor->is_model_dependent());
    EXPECT_FALSE(constructor->is_prioritise_safe());
    constructor->execute();
    EXPECT_EQ(constructor->constructed_machine(), machine);
    // The compiler fixture is not told about T in this test, so finding T after execute() shows
    // that the run left the session's entry for the machine as it was.
    EXPECT_EQ(fixture.session().machine_semantic_model(machine), T);
    EXPECT_EQ(fixture.printed(*constructor), "Pre-Existing Machine 4:\n"
                                             "    Root Process: M\n"
                                             "    Prioritise Safe: false\n");
}

// The checks depend on their order: M must be tested as uncompressed before its machine is
// registered for a compression at the end, because that registration changes the answer for the
// very same process object.
TEST(ProcessHelpers, CompressionAndMachineProcessesAreFoundThroughNames)
{
    CompilerFixture fixture;
    MachinePtr const machine = chain_machine();
    ProcessPtr const machine_process = new MachineProcess(machine, true, Default);
    fixture.define("C", new CompressedProcess(Normalise(), leaf("X")));
    // The name is bound to the object that machine_process holds, which is what lets the later
    // check compare pointers instead of structure.
    fixture.define("M", static_cast<CompilableProcess*>(machine_process.get()));
    EXPECT_TRUE(process_is_compressed(fixture.compiler(), fixture.named("C")));
    EXPECT_FALSE(process_is_compressed(fixture.compiler(), fixture.named("M")));
    EXPECT_FALSE(process_is_compressed(fixture.compiler(), leaf("X")));
    EXPECT_EQ(extract_machine_process(fixture.compiler(), fixture.named("M")), machine_process);
    // C resolves to a CompressedProcess, not to a machine process, so the helper returns a null
    // pointer.
    EXPECT_FALSE(extract_machine_process(fixture.compiler(), fixture.named("C")));
    // A machine process over a machine the session registered for a compression.
    std::unique_ptr<Session::NodeNames> node_names;
    // From here on the machine belongs to a compression in the session. The process over it has
    // not changed, so the helper must ask the session about the machine and cannot rely on the
    // kind of process alone.
    fixture.session().register_machine(new CompressedProcess(Normalise(), leaf("Y")), 0, Default, LowLevelMachine,
                                       machine, node_names, true, 0);
    EXPECT_TRUE(process_is_compressed(fixture.compiler(), machine_process));
}

TEST(CompressedConstructor, RegistersItsMachineUnderACompressedProcessNameOfItsOwn)
{
    CompilerFixture fixture;
    // P performs 2 to reach Q and 3 to reach R, where it stops.
    fixture.define("P", leaf("Pdef", {{2, leaf("Q", {{3, leaf("R")}})}}));
    MachineConstructorPtr const inner = factory().new_low_level_constructor(fixture.compiler(), 0, fixture.named("P"));
    // Done before the compressed constructor is created, whose own name is expected to print as
    // normal(P).
    inner->set_root_process_name(fixture.id("P"));
    MachineConstructorPtr const compressed =
        factory().new_compressed_constructor(fixture.compiler(), 1, Normalise(), FD, inner, false);
    EXPECT_EQ(compressed->constructor_dependencies(), std::vector<MachineConstructorPtr>{inner});
    EXPECT_EQ(compressed->root_process()->kind(), CompressedProcessKind);
    EXPECT_EQ(fixture.printed(*fixture.session().uncompile_proc_name(compressed->root_process_name())), "normal(P)");
    // No scheduler is involved here, so the test itself keeps the dependency order: the inner
    // machine must exist before the compression can read it.
    inner->execute();
    compressed->execute();
    MachinePtr const machine = compressed->constructed_machine();
    ASSERT_TRUE(machine);
    EXPECT_NE(machine, inner->constructed_machine());
    // The session is asked in both directions: from the machine to its name, then from process,
    // model and compression back to the machine.
    EXPECT_EQ(fixture.session().machine_name(machine), compressed->root_process_name());
    EXPECT_EQ(fixture.session().machine_for_compression(fixture.named("P"), FD, Normalise(), 0), machine);
    // The model line is computed from Normalise() itself, so the expected text follows whatever
    // that compression reports.
    EXPECT_EQ(fixture.printed(*compressed),
              "Compressed Machine 1:\n"
              "    Compression: normal\n"
              "    Machine To Compress: 0\n"
              "    Semantic Model Dependent: " +
                  std::string(Normalise()->is_semantic_model_dependent() ? "true" : "false") +
                  "\n"
                  "    Prioritise Safe: false\n");
}

TEST(ConstructorOnScheduler, ACancelledConstructionFinishesItsTaskAndItsWaiterIsCancelled)
{
    MonitorScope scope;
    TestSession session;
    Canceller canceller;
    // The compiler gets only a pointer to the canceller, which is declared earlier and therefore
    // outlives it.
    Compiler compiler(session, FD, nullptr, &canceller);
    struct Observer : public Compiler::Observer {
        void constructor_generated(MachineConstructor const&) override {}
        void constructor_started(MachineConstructor const&) override { ++started; }
        void constructor_finished(MachineConstructor const&) override { ++finished; }
        // Atomic because the callbacks may run on a scheduler thread while the counters belong to
        // the test's thread.
        std::atomic<int> started{0}, finished{0};
    } observer;
    compiler.add_observer(observer);
    // Cancelling before the job exists takes timing out of the test: the construction cannot
    // finish before the cancellation arrives.
    canceller.cancel();
    MachineConstructorPtr const constructor = factory().new_low_level_constructor(compiler, 0, leaf("P"));
    {
        // The block ends the scheduler's life before the counters and the monitor's record are
        // read.
        ParallelExecution::JobScheduler scheduler(2, nullptr);
        scheduler.add_job(constructor);
        EXPECT_THROW(constructor->wait_for_completion(), CancelledException);
    }
    // The started and finished calls must stay paired even when the construction in between
    // throws; an observer that tracks running constructors would otherwise keep this one for good.
    EXPECT_EQ(observer.started, 1);
    EXPECT_EQ(observer.finished, 1);
    EXPECT_TRUE(scope.monitor.record("Constructing P").finished);
    // The observer is declared after the compiler and so is destroyed first; removing it keeps the
    // compiler from holding a reference to a dead object.
    compiler.remove_observer(observer);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
