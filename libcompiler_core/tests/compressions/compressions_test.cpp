/*
 * Checks the compressions as a family, apart from any process. One table fixes the constants of
 * each kind: hash, text, machine type, the models it supports and its flags. Another test has
 * eight threads ask for the same compression at once in a new process, to show that its shared
 * object is made once. The last test runs each compression's operator on a small machine beside
 * the engine operator built by hand, and compares the two results as graphs numbered from the
 * root.
 */
#include <barrier>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "compressions/prioritise.h"
#include "compressions/watchdog.h"
#include "compression_fixtures.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/chase.h"
#include "lts/operators/delay_bisimulate.h"
#include "lts/operators/determinism.h"
#include "lts/operators/diamond.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/failure_watchdog.h"
#include "lts/operators/normalise.h"
#include "lts/operators/prioritise.h"
#include "lts/operators/tau_loop_factor.h"
#include "lts/operators/trace_watchdog.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

// Events: tau 1, a 2, b 3, c 4 in the test session.
std::vector<BitSet> two_sets()
{
    return {BitSet{2}, BitSet{3}};
}
// Watched events a and b for both watchdogs; c, event 4, is the one they are given as their own
// event, so it is kept out of this set.
BitSet const watched{2, 3};

// Each row lists what the rest of the compiler may ask of a compression. The hashes are literal
// numbers, so a changed constant shows up here.
TEST(Compressions, EveryCompressionHasTheConstantsOfItsKind)
{
    Testing::TestSession session;
    for (char const* word : {"a", "b", "c"})
        session.compile_event(Testing::word_event(word));
    struct Row {
        CompressionPtr compression;
        Compression::Kind kind;
        std::uint64_t hash; // 0: computed from the parameters
        std::string text;
        MachineType type;
        bool model_dependent;
        bool prioritise_safe;
        bool preserving;
    };
    // The parameterised compressions have no shared instance, so they are made here once and then
    // used by the rows.
    CompressionPtr const trace_watchdog = new TraceWatchdog(watched, 4);
    CompressionPtr const failure_watchdog = new FailureWatchdog(watched, 4);
    CompressionPtr const prioritise = new Prioritise(two_sets());
    Row const rows[] = {
        {Chase(), Compression::ChaseKind, 97, "chase", LazyMachine, false, true, false},
        {Determinise(), Compression::DeterminiseKind, 421, "deter", LowLevelMachine, true, false, false},
        {Diamond(), Compression::DiamondKind, 491, "diamond", LowLevelMachine, true, false, true},
        {TauLoopFactorDiamond(), Compression::DiamondKind, 491, "diamond", LowLevelMachine, true, false, true},
        {Enumerate(), Compression::EnumerateKind, 509, "enumerate", LowLevelMachine, false, true, true},
        {LazyEnumerate(), Compression::LazyEnumerateKind, 613, "lazy_enumerate", LazyMachine, false, true, true},
        {Normalise(), Compression::NormaliseKind, 739, "normal", LowLevelMachine, true, false, true},
        {prioritise, Compression::PrioritiseKind, 0, "prioritise(<{tau, a}, {b}>)", LazyMachine, false, true, false},
        {StrongBisimulate(), Compression::StrongBisimulateKind, 919, "sbisim", LowLevelMachine, false, true, true},
        {TauLoopFactor(), Compression::TauLoopFactorKind, 1109, "tau_loop_factor", LowLevelMachine, true, true, true},
        {DelayBisimulate(), Compression::DelayBisimulateKind, 1123, "dbisim", LowLevelMachine, true, true, true},
        {WeakBisimulate(), Compression::WeakBisimulateKind, 1187, "wbisim", LowLevelMachine, true, true, true},
        {trace_watchdog, Compression::TraceWatchdogKind, 0, "trace_watchdog({a, b}, c)", LowLevelMachine, false, false,
         false},
        {failure_watchdog, Compression::FailureWatchdogKind, 0, "failure_watchdog({a, b}, c)", LowLevelMachine, false,
         false, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        Compression const& compression = *row.compression;
        EXPECT_EQ(compression.kind(), row.kind);
        // Parameterised rows carry 0 and are skipped, since their hash depends on the parameters.
        if (row.hash != 0) {
            EXPECT_EQ(compression.hash_code(), row.hash);
        }
        EXPECT_EQ(compression.to_string(&session, false), row.text);
        EXPECT_EQ(compression.machine_type(), row.type);
        EXPECT_EQ(compression.is_semantic_model_dependent(), row.model_dependent);
        EXPECT_EQ(compression.is_prioritise_safe(), row.prioritise_safe);
        EXPECT_EQ(compression.is_semantics_preserving(), row.preserving);
        // Determinise accepts the model FD and refuses the rest; the other kinds accept each model
        // listed. The condition below reads as: any model is supported unless the kind is FD only
        // and the model is not FD.
        bool const fd_only = row.kind == Compression::DeterminiseKind;
        for (SemanticModel model : {Default, T, F, FD, R, RD, V, VD})
            EXPECT_EQ(compression.supports_semantic_model(model), !fd_only || model == FD) << model;
        // Compares each row with each other one, itself included. Kind alone decides here because
        // no parameterised kind has two rows. The two diamonds share their kind and so count as
        // equal.
        for (Row const& other : rows)
            EXPECT_EQ(compression == *other.compression, row.kind == other.kind) << other.text;
    }
    // These compare pointers, unlike the loop above. Asking twice for Normalise gives one shared
    // object, while the two diamonds are separate objects although they are equal as compressions.
    EXPECT_EQ(Normalise(), Normalise());
    EXPECT_NE(Diamond(), TauLoopFactorDiamond());
}

// Made afresh in a child process, where nothing has asked for it before.
TEST(Compressions, ConcurrentFirstCallsShareOneNormalisation)
{
    // The threadsafe style starts the test binary again for the child instead of only forking. A
    // forked child would inherit a normalisation already made by an earlier test, and there would
    // be no first call left to race for.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 1 as soon as a thread saw a different object, 0
    // when the pointers agree.
    EXPECT_EXIT(
        {
            std::barrier start(8);
            Compression const* seen[8];
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    // Holds each thread until the eight have arrived, so that their first calls
                    // fall as close together as possible.
                    start.arrive_and_wait();
                    // Each thread writes its own slot, and the slots are read after the joins, so
                    // no lock is needed.
                    seen[i] = Normalise().get();
                });
            for (std::thread& thread : threads)
                thread.join();
            for (Compression const* compression : seen)
                if (compression != seen[0] || compression != Normalise().get())
                    std::exit(1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// root -tau-> 1, root -a-> 2, 1 -b-> 2, 2 -a-> root, 2 -c-> 3, and a tau cycle
// 3 -tau-> 4 -tau-> 3.
MachinePtr small_machine()
{
    // A triple is source, event, target, so {0, 1, 1} is the tau from the root to 1. The machine
    // has a tau to resolve, a loop back to the root and a tau cycle, which gives the tau
    // compressions something to work on. It is held as the mutable type so that finalise can be
    // called before it is handed out.
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(
        new MutableEnumeratedMachine({{0, 1, 1}, {0, 2, 2}, {1, 3, 2}, {2, 2, 0}, {2, 4, 3}, {3, 1, 4}, {4, 1, 3}}));
    machine->finalise();
    return machine;
}

using Direct =
    std::function<std::unique_ptr<Corvane::Operator>(Corvane::SemanticModel const&, MachinePtr const&, Node const&)>;

// Covers the engine operators whose constructor takes just the model, machine and root. Those with
// further arguments get a lambda of their own in the table.
template <class Op>
Direct direct()
{
    return [](Corvane::SemanticModel const& model, MachinePtr const& machine, Node const& root) {
        return std::make_unique<Op>(model, machine, root);
    };
}

// The compression's factory builds the engine operator of its kind: both give one result.
TEST(Compressions, EachFactoryBuildsItsEngineOperator)
{
    struct Row {
        CompressionPtr compression;
        Direct operator_for;
    };
    // Lives as long as the table, because one lambda below captures it by reference: b over a, and
    // c over b.
    std::vector<Prioritise::EventPair> const pairs{{3, 2}, {4, 3}};
    Row const rows[] = {
        {Chase(), direct<Corvane::Chase>()},
        {Determinise(), direct<Corvane::Determinism>()},
        {Diamond(), [](Corvane::SemanticModel const& model, MachinePtr const& machine,
                       Node const& root) { return std::make_unique<Corvane::Diamond>(model, machine, root, false); }},
        {TauLoopFactorDiamond(),
         [](Corvane::SemanticModel const& model, MachinePtr const& machine, Node const& root) {
             return std::make_unique<Corvane::Diamond>(model, machine, root, true);
         }},
        {Enumerate(), direct<Corvane::Enumerate>()},
        {LazyEnumerate(), direct<Corvane::LazyEnumerate>()},
        {Normalise(), direct<Corvane::Normalise>()},
        {new Prioritise(two_sets()),
         [](Corvane::SemanticModel const& model, MachinePtr const& machine, Node const& root) {
             // The sets are taken from a Prioritise and not from two_sets() directly, because its
             // constructor adds tau to the first set. The raw sets would describe a different
             // operator than the one under test.
             return std::make_unique<Corvane::Prioritise>(Prioritise(two_sets()).event_sets(), model, machine, root);
         }},
        {new Prioritise(pairs),
         [&](Corvane::SemanticModel const& model, MachinePtr const& machine, Node const& root) {
             return std::make_unique<Corvane::Prioritise>(pairs, model, machine, root);
         }},
        {StrongBisimulate(), direct<Corvane::StrongBisimulate>()},
        {TauLoopFactor(), direct<Corvane::TauLoopFactor>()},
        {DelayBisimulate(), direct<Corvane::DelayBisimulate>()},
        {WeakBisimulate(), direct<Corvane::WeakBisimulate>()},
        {new TraceWatchdog(watched, 4),
         [](Corvane::SemanticModel const& model, MachinePtr const& machine, Node const& root) {
             // The watched set and event 4 must match those given to the compression two lines up,
             // or the two results would differ for a reason that has nothing to do with the
             // factory.
             return std::make_unique<Corvane::TraceWatchdog>(model, machine, root, false, watched, 4);
         }},
        {new FailureWatchdog(watched, 4),
         [](Corvane::SemanticModel const& model, MachinePtr const& machine, Node const& root) {
             return std::make_unique<Corvane::FailureWatchdog>(model, machine, root, watched, 4);
         }},
    };
    MachinePtr const machine = small_machine();
    // FD is the one model that each compression in the table supports, Determinise included.
    Corvane::SemanticModel const& model = semantic_model_for_model(FD);
    for (Row const& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.compression->kind()));
        // Two steps: the compression makes an engine factory, and the factory makes the operator
        // for this model, machine and root. The expected operator skips both and is constructed
        // directly.
        std::unique_ptr<Corvane::Operator> const made =
            row.compression->create_operator()->create_operator(model, machine, IntNode(0));
        MachinePtr const result = made->apply(false, false, nullptr);
        MachinePtr const expected = row.operator_for(model, machine, IntNode(0))->apply(false, false, nullptr);
        // Must come first: both checks below dereference the result, and typeid of a dereferenced
        // null pointer throws.
        ASSERT_NE(result, nullptr);
        // Compares the dynamic classes, so a lazy machine can't pass for an explicit one with the
        // same graph.
        EXPECT_EQ(typeid(*result), typeid(*expected));
        // Both graphs number their states in the order a search from the root meets them, so
        // equality also demands the same order of transitions. That is stricter than bisimilarity
        // and fits here, since both sides should run the same operator.
        EXPECT_EQ(Testing::machine_graph(*result), Testing::machine_graph(*expected));
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler
