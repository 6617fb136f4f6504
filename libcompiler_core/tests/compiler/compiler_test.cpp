// The compiler's state: its named-process table and what the session stores,
// the model functions, and the observers, notified from eight constructors
// that run at once, register machines and intern events.

#include <atomic>

#include <gtest/gtest.h>

#include "lts/semantic_model.h"
#include "options/compiler_options.h"
#include "processes/machine_process.h"
#include "runtime/job_scheduler.h"
#include "support/compiler_fixtures.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// Puts a chain machine into the session under the name's id, for the model Default, with neither a
// process nor node names. A test calls it to give a name a machine that no compiler of its own has
// built.
void store_machine(TestSession& session, unsigned int name)
{
    std::unique_ptr<Session::NodeNames> node_names;
    session.register_machine(nullptr, name, Default, LowLevelMachine, chain_machine(), node_names, true, 0);
}

// Adding name 5 to an empty table has to make room for 0 to 4 as well, and those slots must read
// as null. Adding 5 a second time replaces the process, so the last one added is the one returned.
TEST(Compiler, TheNamedProcessTableGrowsToTheNameAdded)
{
    CompilerFixture fixture;
    Compiler& compiler = fixture.compiler();
    TestProcessPtr const process = leaf("P");
    compiler.add_named_process(5, process);
    for (unsigned int name = 0; name < 5; ++name)
        EXPECT_FALSE(compiler.process_for_name(name)) << name;
    EXPECT_EQ(compiler.process_for_name(5), process);
    // Exploring is needed wherever the table has no process: 3 is a gap below the added name and 6
    // lies past the end of the table, which must not be read out of range. Name 5 has its process,
    // so it is not explored.
    EXPECT_TRUE(compiler.should_explore_named_process(3));
    EXPECT_FALSE(compiler.should_explore_named_process(5));
    EXPECT_TRUE(compiler.should_explore_named_process(6));
    TestProcessPtr const replacement = leaf("Q");
    compiler.add_named_process(5, replacement);
    EXPECT_EQ(compiler.process_for_name(5), replacement);
}

// A machine already in the session stands in for a definition. The table has nothing for name 3,
// so the compiler wraps the stored machine in a process, while name 2 has neither and gives null.
TEST(Compiler, ANameWithAStoredMachineIsNotExploredAndGivesAFreshMachineProcess)
{
    CompilerFixture fixture;
    store_machine(fixture.session(), 3);
    Compiler& compiler = fixture.compiler();
    EXPECT_FALSE(compiler.should_explore_named_process(3));
    EXPECT_FALSE(compiler.process_for_name(2));
    ProcessPtr const first = compiler.process_for_name(3), second = compiler.process_for_name(3);
    ASSERT_TRUE(first && second);
    // Pointers are compared here: each call makes a new process object, so callers must not rely
    // on identity. Both still stand for the same stored machine.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->kind(), MachineProcessKind);
    // The machine was stored for Default and is asked for under FD, so the lookup has to accept a
    // Default machine for a specific model. The cast is sound because the kind was checked on the
    // line before.
    EXPECT_EQ(static_cast<MachineProcess const&>(*first).machine(), fixture.session().machine_for_name(3, FD, 0));
}

// Adding a process only queues it. Nothing runs here, so the lookup gives null both for the queued
// process and for an equal looking one that was not added. The queue keeps duplicates, hence the
// size of 2.
TEST(Compiler, MachinesAreKnownOnlyForProcessesCompiled)
{
    CompilerFixture fixture;
    ProcessPtr const process = leaf("P");
    fixture.compiler().add_process_to_compile(process);
    fixture.compiler().add_process_to_compile(process);
    EXPECT_EQ(fixture.compiler().processes_to_compile().size(), 2u);
    EXPECT_FALSE(fixture.compiler().machine_for_process(process));
    EXPECT_FALSE(fixture.compiler().machine_for_process(leaf("P")));
}

// The three supported models are the enum values 1 to 3, and the loop tries 0 to 8 so that both
// neighbours of that range are covered. Addresses are compared because each engine model is a
// single shared instance.
TEST(Compiler, OnlyTracesFailuresAndFailuresDivergencesHaveEngineModels)
{
    EXPECT_EQ(&semantic_model_for_model(T), &TracesModel::instance());
    EXPECT_EQ(&semantic_model_for_model(F), &FailuresModel::instance());
    EXPECT_EQ(&semantic_model_for_model(FD), &FailuresDivergencesModel::instance());
    for (int model = 0; model < 9; ++model)
        EXPECT_EQ(is_supported_model(SemanticModel(model)), model >= 1 && model <= 3) << model;
    // An unsupported model ends the process instead of returning something, so callers must ask
    // is_supported_model first. The death test runs the call in a child process, which lets this
    // one go on.
    EXPECT_DEATH(semantic_model_for_model(R), "semantic_model_for_model: unknown semantic model");
}

// Counts notifications; any thread may notify.
struct CountingObserver : public Compiler::Observer {
    void constructor_generated(MachineConstructor const&) override { ++generated; }
    void constructor_started(MachineConstructor const&) override { ++started; }
    void constructor_finished(MachineConstructor const&) override { ++finished; }
    // Atomic because constructors on several workers notify at the same time; a plain int would be
    // a data race and could lose counts.
    std::atomic<int> generated{0}, started{0}, finished{0};
};

// Observers form a set: the second add changes nothing, so one notification counts 1 and not 2.
// For the same reason a single removal is enough, and the count stays at 1 after the second
// notification.
TEST(Compiler, AnObserverAddedTwiceIsToldOnce)
{
    CompilerFixture fixture;
    CountingObserver observer;
    fixture.compiler().add_observer(observer);
    fixture.compiler().add_observer(observer);
    MachineConstructorPtr const constructor =
        StandardMachineConstructorFactory::instance().new_low_level_constructor(fixture.compiler(), 0, leaf("P"));
    fixture.compiler().generator_generated_constructor(*constructor);
    EXPECT_EQ(observer.generated, 1);
    fixture.compiler().remove_observer(observer);
    fixture.compiler().generator_generated_constructor(*constructor);
    EXPECT_EQ(observer.generated, 1);
}

// A process that interns an event of its own whenever it is explored.
class Interning : public TestProcess {
public:
    Interning(Session& session, std::string word, Transitions transitions)
        : TestProcess(std::move(word), Shape(), {}, std::move(transitions)), session_(session)
    {}
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override
    {
        // Interning happens inside the visit, so it runs on whichever worker explores this
        // process. The id is dropped; the transitions offered are those given at construction and
        // don't depend on it.
        session_.compile_event(word_event(word()));
        return TestProcess::visit_transitions(source, visitor);
    }

private:
    // Held by reference, so the session must outlive the process.
    Session& session_;
};

// Each of eight constructors explores its own chain of 200 processes, and each process interns a
// word while it is visited. The chains share words, so the workers compete both for new ids and
// for ids already given, and they also register their machines in one session.
TEST(CompilerConcurrency, EightConstructorsRegisterMachinesAndInternEventsAtOnce)
{
    CompilerFixture fixture;
    CountingObserver observer;
    fixture.compiler().add_observer(observer);
    std::vector<MachineConstructorPtr> constructors;
    for (unsigned int i = 0; i < 8; ++i) {
        ProcessPtr process = leaf("end");
        // Builds the chain from its end: each new process leads by event 2 to the one before, so
        // the last one made is the head. Constructor i uses 200 consecutive words modulo 300: 0
        // uses 0 to 199, 1 uses 200 to 299 and then 0 to 99, so neighbours overlap.
        for (unsigned int k = 0; k < 200; ++k)
            process = new Interning(fixture.session(), "e" + std::to_string((i * 200 + k) % 300), {{2, process}});
        std::string const name = "N" + std::to_string(i);
        fixture.define(name, static_cast<CompilableProcess*>(process.get()));
        constructors.push_back(StandardMachineConstructorFactory::instance().new_low_level_constructor(
            fixture.compiler(), i, fixture.named(name)));
        // The id set here is the one the finished machine is looked up by further down.
        constructors.back()->set_root_process_name(fixture.id(name));
    }
    {
        // The jobs are all added before the first wait, so they can overlap. The block ends the
        // scheduler before the counters and the session are read.
        ParallelExecution::JobScheduler scheduler(8, nullptr);
        for (MachineConstructorPtr const& constructor : constructors)
            scheduler.add_job(constructor);
        for (MachineConstructorPtr const& constructor : constructors)
            constructor->wait_for_completion();
    }
    EXPECT_EQ(observer.started, 8);
    EXPECT_EQ(observer.finished, 8);
    // The machine found under each name must be the very one its constructor built, so no
    // registration was lost or landed under another name.
    for (unsigned int i = 0; i < 8; ++i)
        EXPECT_EQ(fixture.session().machine_for_name(fixture.id("N" + std::to_string(i)), FD, 0),
                  constructors[i]->constructed_machine());
    // 300 distinct words besides tau.
    EXPECT_EQ(fixture.session().compile_event(word_event("fresh")), 302u);
    // The observer is declared after the fixture and is destroyed before it, so it is taken off
    // while it still exists.
    fixture.compiler().remove_observer(observer);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
