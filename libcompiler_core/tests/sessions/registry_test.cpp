/*
 * Exercises the session's registry of compiled machines. Registering a machine does two things: it
 * claims a key, made of a name or a compressed process with a model and a number, and it files a
 * record under the machine itself. Lookups by name or compression go through the key, while
 * queries such as machine_type or name_for_node go through the record. The tests cover what
 * happens when a key is taken, when a model has no entry and when a machine was not registered,
 * and the last one runs all this from several threads.
 */
#include <thread>

#include <gtest/gtest.h>

#include "expressions/process_expression.h"
#include "processes/compressed_process.h"
#include "processes/machine_process.h"
#include "support/test_machines.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::chain_machine;
using Testing::TestSession;

// Registers without a process or a node-name table.
void register_plain(Session& session, MachinePtr const& machine, unsigned int name, SemanticModel model,
                    MachineType type = LowLevelMachine)
{
    // The table is passed as a modifiable unique_ptr that the call may empty, so a named variable
    // is needed even when there is no table.
    std::unique_ptr<Session::NodeNames> no_names;
    session.register_machine(nullptr, name, model, type, machine, no_names, false, 0);
}

TEST(Registry, NameLookupFallsBackToTheDefaultModel)
{
    TestSession session;
    MachinePtr const m = chain_machine();
    MachinePtr const n = chain_machine();
    register_plain(session, m, 3, FD);
    // An entry for FD does not answer a lookup for F; the only model to fall back on is Default.
    EXPECT_EQ(session.machine_for_name(3, F, 0), nullptr);
    register_plain(session, n, 3, Default);
    EXPECT_EQ(session.machine_for_name(3, F, 0), n);
    // The exact model wins over the fallback, so FD still finds m after n is registered under
    // Default.
    EXPECT_EQ(session.machine_for_name(3, FD, 0), m);
    // The last argument is part of the key: a machine registered with 0 is not found with 1.
    EXPECT_EQ(session.machine_for_name(3, FD, 1), nullptr);
}

TEST(Registry, TheFirstMachineKeepsItsKeyAndEveryMachineItsRecord)
{
    TestSession session;
    MachinePtr const first = chain_machine();
    MachinePtr const second = chain_machine();
    MachinePtr const unnamed = chain_machine();
    register_plain(session, first, 3, T);
    // Same name and model as the first machine, so the key stays with the first. The second still
    // gets its own record, with its name and its different type.
    register_plain(session, second, 3, T, HighLevelMachineType);
    register_plain(session, unnamed, 0, T);
    EXPECT_EQ(session.machine_for_name(3, T, 0), first);
    EXPECT_TRUE(session.machine_is_registered(second));
    EXPECT_EQ(session.machine_name(second), 3u);
    EXPECT_EQ(session.machine_type(second), HighLevelMachineType);
    EXPECT_TRUE(session.machine_is_registered(unnamed));
    EXPECT_EQ(session.machine_name(unnamed), 0u);
    // Name 0 means unnamed: the machine has a record but cannot be looked up by that name.
    EXPECT_EQ(session.machine_for_name(0, T, 0), nullptr);
    // Asking for the name of an unknown machine gives 0 and does not stop the program, unlike the
    // queries in the death test below.
    EXPECT_EQ(session.machine_name(chain_machine()), 0u);
    EXPECT_FALSE(session.machine_is_registered(chain_machine()));
}

TEST(Registry, CompressedProcessesAreFoundByCompressionWithoutFallback)
{
    TestSession session;
    unsigned int const p = session.compile_proc_name(Testing::word_name("P"));
    ProcessPtr const named = session.named_process_for_proc_name(p);
    CompilableProcessPtr const normal_p = new CompressedProcess(Normalise(), named);
    MachinePtr const machine = chain_machine();
    std::unique_ptr<Session::NodeNames> no_names;
    // Registered with name 0, which leaves the compressed process as the only key.
    session.register_machine(normal_p, 0, F, LowLevelMachine, machine, no_names, false, 0);
    // The lookup passes a new NamedProcess object, so the argument is matched by its contents.
    // Each of the four lookups that follow changes one part of the key and must find nothing; the
    // one with Default shows that this also holds for the model that name lookups fall back on.
    EXPECT_EQ(session.machine_for_compression(new NamedProcess(p), F, Normalise(), 0), machine);
    EXPECT_EQ(session.machine_for_compression(new NamedProcess(p), Default, Normalise(), 0), nullptr);
    EXPECT_EQ(session.machine_for_compression(new NamedProcess(p), T, Normalise(), 0), nullptr);
    EXPECT_EQ(session.machine_for_compression(new NamedProcess(p), F, StrongBisimulate(), 0), nullptr);
    EXPECT_EQ(session.machine_for_compression(new NamedProcess(p), F, Normalise(), 1), nullptr);
    // The record keeps a shallow copy: the compression without its argument.
    ProcessPtr const recorded = session.machine_process(machine);
    // The cast below is valid only for a compressed process, so the test has to stop here if the
    // kind is another.
    ASSERT_EQ(recorded->kind(), 8);
    EXPECT_NE(recorded, normal_p);
    EXPECT_EQ(static_cast<CompressedProcess const&>(*recorded).argument(0), nullptr);
}

TEST(Registry, NameForNodeGivesTheNameAtTheRootAndTheTableElsewhere)
{
    TestSession session;
    MachinePtr const high = chain_machine();
    register_plain(session, high, 4, Default, HighLevelMachineType);
    EXPECT_EQ(session.name_for_node(high, IntNode(0)), 4u);
    EXPECT_EQ(session.name_for_node(high, IntNode(1)), 0u);

    MachinePtr const low = chain_machine();
    // The table gives name 7 to node 1 and has no entry for the root or for node 2.
    auto names = std::make_unique<Session::NodeNames>(Session::NodeNames{{1, 7}});
    session.register_machine(nullptr, 5, T, LowLevelMachine, low, names, true, 0);
    // The session took the table over and left the caller's pointer empty, so a table cannot be
    // registered twice.
    EXPECT_EQ(names, nullptr);
    // The root takes the name the machine was registered with, 5. Elsewhere the table decides, and
    // a node without an entry gives 0.
    EXPECT_EQ(session.name_for_node(low, IntNode(0)), 5u);
    EXPECT_EQ(session.name_for_node(low, IntNode(1)), 7u);
    EXPECT_EQ(session.name_for_node(low, IntNode(2)), 0u);
    EXPECT_EQ(session.name_for_node(chain_machine(), IntNode(0)), 0u);
    // Reports the flag passed to register_machine, which was true here; register_plain passes
    // false.
    EXPECT_TRUE(session.machine_is_prioritise_safe(low));
    EXPECT_EQ(session.machine_semantic_model(low), T);
}

TEST(Registry, ProcessForNode)
{
    TestSession session;
    unsigned int const p = session.compile_proc_name(Testing::word_name("P"));
    unsigned int const q = session.compile_proc_name(Testing::word_name("Q"));
    EXPECT_EQ(session.process_for_node(chain_machine(), IntNode(0)), nullptr);

    // A machine process gives a machine process at the node.
    MachinePtr const machine = chain_machine();
    CompilableProcessPtr const machine_process = new MachineProcess(machine, true, T);
    std::unique_ptr<Session::NodeNames> no_names;
    session.register_machine(machine_process, p, T, LowLevelMachine, machine, no_names, true, 0);
    auto const at_node = session.process_for_node(machine, IntNode(2));
    // The result is an expression that holds a finished process. The process inside must equal the
    // registered one moved to node 2.
    auto const* pre_evaluated = dynamic_cast<PreEvaluatedProcessExpression const*>(at_node.get());
    ASSERT_NE(pre_evaluated, nullptr);
    EXPECT_EQ(*pre_evaluated->process(), MachineProcess(machine, true, T, IntNode(2)));

    // Otherwise the definition of the state's name; a machine registered
    // without a process goes on to the name lookup too.
    for (CompilableProcessPtr const& process :
         {CompilableProcessPtr(new CompressedProcess(Normalise(), new NamedProcess(p))), CompilableProcessPtr()}) {
        // A new machine for each round, because the record belongs to the machine. The key of name
        // p and model T is already taken, which does no harm: process_for_node starts from the
        // machine and not from the name.
        MachinePtr const named = chain_machine();
        auto names = std::make_unique<Session::NodeNames>(Session::NodeNames{{1, q}});
        session.register_machine(process, p, T, LowLevelMachine, named, names, false, 0);
        auto const definition = session.process_for_node(named, IntNode(1));
        ASSERT_NE(definition, nullptr);
        // Node 1 is mapped to q, so the definition found is that of "Q". Node 2 has no name, and
        // the result is null.
        EXPECT_EQ(definition->evaluate_to_string(session, nullptr), "Q");
        EXPECT_EQ(session.process_for_node(named, IntNode(2)), nullptr);
    }
}

TEST(RegistryDeathTest, QueriesOfUnregisteredMachinesNameTheQuery)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestSession session;
    MachinePtr const machine = chain_machine();
    // These four queries have no neutral answer for an unknown machine, so they stop the program
    // and name themselves in the message. Call machine_is_registered first when in doubt.
    EXPECT_DEATH(session.machine_type(machine), "machine_type: the machine was never registered");
    EXPECT_DEATH(session.machine_semantic_model(machine), "machine_semantic_model: the machine was never registered");
    EXPECT_DEATH(session.machine_is_prioritise_safe(machine), "machine_is_prioritise_safe: the machine was never");
    EXPECT_DEATH(session.machine_process(machine), "machine_process: the machine was never registered");
}

TEST(Registry, OperatorToPerformCompressionUsesTheEngineModel)
{
    TestSession session;
    MachinePtr const machine = chain_machine();
    // Holds the engine model by reference because the check below compares addresses: the operator
    // must receive the shared instance.
    struct Case {
        SemanticModel model;
        Corvane::SemanticModel const& engine_model;
    };
    for (Case const& row : {Case{T, TracesModel::instance()}, Case{F, FailuresModel::instance()},
                            Case{FD, FailuresDivergencesModel::instance()}}) {
        std::unique_ptr<Corvane::Operator> const op = session.operator_to_perform_compression(
            new Testing::RecordingCompression(), row.model, machine, IntNode(1));
        // The cast relies on RecordingCompression making a RecordingOperator, which keeps the
        // arguments it was built with.
        auto const& recorded = static_cast<Testing::RecordingOperator const&>(*op);
        EXPECT_EQ(&recorded.model, &row.engine_model) << int(row.model);
        EXPECT_EQ(recorded.machine, machine);
        EXPECT_EQ(*recorded.root, IntNode(1));
    }
}

// Eight threads register and query at once, while others intern events: the
// three locks are independent and no operation holds two.
TEST(RegistryConcurrency, RegisteringQueryingAndInterningAtOnce)
{
    TestSession session;
    // In a new session these names get ids 1 to 16, so the threads can use the numbers directly.
    for (unsigned int name = 1; name <= 16; ++name)
        session.compile_proc_name(Testing::word_name("P" + std::to_string(name)));
    std::vector<MachinePtr> machines;
    for (unsigned int i = 0; i < 64; ++i)
        machines.push_back(chain_machine());
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned int round = 0; round < 200; ++round) {
                // Thread t starts at index t * 8 and goes through the 64 machines in turn. With
                // 200 rounds each thread meets every machine at least three times, so machines are
                // registered again and again, also by several threads at once.
                MachinePtr const& machine = machines[(t * 8 + round) % machines.size()];
                unsigned int const name = 1 + (t + round) % 16;
                CompilableProcessPtr const process = new CompressedProcess(Normalise(), new NamedProcess(name));
                // Built anew in each round, since registering takes the table away.
                auto names = std::make_unique<Session::NodeNames>(Session::NodeNames{{1, name}});
                session.register_machine(process, name, round % 2 ? T : Default, LowLevelMachine, machine, names, false,
                                         0);
                // Odd rounds look up the T key they have just registered. Even rounds register
                // under Default and ask for F, so they go through the fallback. Only non-null can
                // be expected, because another thread may have claimed the key first with a
                // different machine.
                EXPECT_NE(session.machine_for_name(name, round % 2 ? T : F, 0), nullptr);
                EXPECT_TRUE(session.machine_is_registered(machine));
                // The results of these three calls are ignored; they are here to read while other
                // threads write.
                session.name_for_node(machine, IntNode(1));
                session.process_for_node(machine, IntNode(1));
                session.machine_for_compression(new NamedProcess(name), T, Normalise(), 0);
            }
        });
    }
    for (unsigned int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned int i = 0; i < 2000; ++i) {
                // Only 300 different words in 2000 steps, so the threads keep meeting on the same
                // events, both when adding them and when finding them again.
                unsigned int const id = session.compile_event(Testing::word_event("x" + std::to_string(i % 300)));
                session.uncompile_event(id);
                session.compile_proc_name(Testing::word_name("N" + std::to_string((i + t) % 50)));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (MachinePtr const& machine : machines)
        EXPECT_TRUE(session.machine_is_registered(machine));
}

} // namespace
} // namespace Corvane::ProcessCompiler
