/*
 * Checks the compression objects from three sides: the constants each one reports, the engine
 * operator it builds, and how a process wrapped in one compares, hashes and explores. A
 * compression reaches the engine in two steps: its create_operator() gives a factory, whose own
 * create_operator() takes the model, the machine and the root node. The prioritise tests run the
 * same three-edge machine through the engine operator and through the transitions of
 * CompressedProcess, so both routes are held to the same priority rules.
 */
#include <utility>

#include <gtest/gtest.h>

#include "compressions/prioritise.h"
#include "lts/operators/operator.h"
#include "lts/tabular_enumerated_machine.h"
#include "processes/compressed_process.h"
#include "processes/machine_process.h"
#include "support/test_machines.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

TEST(Compressions, SharedInstancesAndTheirConstants)
{
    // Both sides are pointers, so two calls must return the same object, not merely equal ones.
    // The option tests compare compressions in the same way.
    EXPECT_EQ(Normalise(), Normalise());
    struct Row {
        CompressionPtr compression;
        Compression::Kind kind;
        std::uint64_t hash;
        std::string text;
        bool model_dependent;
        bool prioritise_safe;
        bool preserving;
    };
    for (Row const& row : {Row{Normalise(), Compression::NormaliseKind, 739, "normal", true, false, true},
                           Row{Determinise(), Compression::DeterminiseKind, 421, "deter", true, false, false},
                           Row{StrongBisimulate(), Compression::StrongBisimulateKind, 919, "sbisim", false, true, true},
                           Row{DelayBisimulate(), Compression::DelayBisimulateKind, 1123, "dbisim", true, true, true},
                           Row{WeakBisimulate(), Compression::WeakBisimulateKind, 1187, "wbisim", true, true, true}}) {
        EXPECT_EQ(row.compression->kind(), row.kind) << row.text;
        EXPECT_EQ(row.compression->hash_code(), row.hash) << row.text;
        EXPECT_EQ(row.compression->to_string(nullptr, false), row.text);
        EXPECT_EQ(row.compression->is_semantic_model_dependent(), row.model_dependent) << row.text;
        EXPECT_EQ(row.compression->is_prioritise_safe(), row.prioritise_safe) << row.text;
        EXPECT_EQ(row.compression->is_semantics_preserving(), row.preserving) << row.text;
        EXPECT_EQ(row.compression->machine_type(), LowLevelMachine) << row.text;
        // Of these five, determinising alone turns down the traces model, while all five accept
        // FD.
        EXPECT_EQ(row.compression->supports_semantic_model(T), row.kind != Compression::DeterminiseKind);
        EXPECT_TRUE(row.compression->supports_semantic_model(FD));
    }
    // Dereferenced, so this compares the compressions themselves and not their addresses.
    EXPECT_NE(*Normalise(), *StrongBisimulate());
}

// Each parameterless compression makes its engine operator, which runs.
TEST(Compressions, EachCompressionMakesItsEngineOperator)
{
    MachinePtr const machine = Testing::chain_machine();
    for (auto const& [compression, verb] : {std::pair{Normalise(), "Normalising"},
                                            std::pair{Determinise(), "Determinising"},
                                            std::pair{StrongBisimulate(), "Strongly bisimulating"},
                                            std::pair{DelayBisimulate(), "Delay bisimulating"},
                                            std::pair{WeakBisimulate(), "Weakly bisimulating"}}) {
        std::unique_ptr<Corvane::Operator> const op = compression->create_operator()->create_operator(
            Corvane::FailuresDivergencesModel::instance(), machine, IntNode(0));
        // All five results below have 3 states, so the count cannot tell one operator from
        // another. The verb is what shows that the right one was made.
        EXPECT_EQ(op->operator_verb(), verb);
        MachinePtr const result = op->apply(true, true, nullptr);
        ASSERT_NE(result, nullptr) << verb;
        EXPECT_EQ(result->view_as_tabular_enumerated_machine()->state_count(), 3u) << verb;
    }
}

// The prioritise compression makes the engine's prioritisation, in level
// form (tau joins the first level) and in pair form.
TEST(Compressions, PrioritiseMakesTheEnginePrioritisation)
{
    // Three edges leave state 0. In each the event and the target have the same number, and event
    // 1 is tau.
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(
        new MutableEnumeratedMachine({{0, 1, 1}, {0, 2, 2}, {0, 3, 3}}));
    machine->finalise();
    struct Case {
        CompressionPtr compression;
        BitSet offered;
    };
    // In level form the levels become {1}, {2}, {3}, so tau outranks both visible events and only
    // 1 is left. In pair form {3, 2} puts 3 above 2, which removes 2; tau is in no pair and stays,
    // giving {1, 3}.
    for (Case const& row : {Case{new Prioritise(std::vector<BitSet>{BitSet{}, BitSet{2}, BitSet{3}}), BitSet{1}},
                            Case{new Prioritise(std::vector<Prioritise::EventPair>{{3, 2}}), BitSet{1, 3}}}) {
        std::unique_ptr<Corvane::Operator> const op = row.compression->create_operator()->create_operator(
            Corvane::TracesModel::instance(), machine, IntNode(0));
        EXPECT_EQ(op->operator_verb(), "Prioritising");
        MachinePtr const result = op->apply(false, true, nullptr);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->initials(*result->root_node()), row.offered);
    }
}

TEST(Compressions, CompressedProcessesCompareAndHashByContents)
{
    Testing::TestSession session;
    unsigned int const p = session.compile_proc_name(Testing::word_name("P"));
    // Each process gets its own NamedProcess object, so equality and equal hashes can only come
    // from comparing contents.
    CompressedProcess const normal_p(Normalise(), new NamedProcess(p));
    CompressedProcess const also_normal_p(Normalise(), new NamedProcess(p));
    CompressedProcess const sbisim_p(StrongBisimulate(), new NamedProcess(p));
    EXPECT_EQ(normal_p, also_normal_p);
    EXPECT_EQ(normal_p.hash_code(), also_normal_p.hash_code());
    EXPECT_NE(normal_p, sbisim_p);
    ProcessPtr const deep = normal_p.clone(true);
    EXPECT_EQ(*deep, normal_p);
    // A shallow clone drops the argument and keeps the compression. The registry stores such a
    // copy in a machine's record.
    EXPECT_EQ(static_cast<CompressedProcess const&>(*normal_p.clone(false)).argument(0), nullptr);
    EXPECT_EQ(normal_p.to_string(&session, false), "normal(P)");

    std::vector<BitSet> const sets{BitSet{2}, BitSet{3}};
    CompressedProcess const prioritised(new Prioritise(sets), new NamedProcess(p));
    EXPECT_EQ(prioritised, CompressedProcess(new Prioritise(sets), new NamedProcess(p)));
    // The order of the levels is part of the value: the same two sets the other way round give a
    // different compression.
    EXPECT_NE(Prioritise(sets), Prioritise(std::vector<BitSet>{BitSet{3}, BitSet{2}}));
    // Tau is added even when the first level is empty, so {} is stored as {1}.
    EXPECT_EQ(Prioritise(std::vector<BitSet>{BitSet{}}).event_sets().front(), BitSet{1});
}

// A machine offering tau, 2 and 3 at its root explored through prioritise.
TEST(Compressions, PrioritiseOffersOnlyTheHighestPriorityTransitions)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(
        new MutableEnumeratedMachine({{0, 1, 1}, {0, 2, 2}, {0, 3, 3}}));
    machine->finalise();
    ProcessPtr const root = new MachineProcess(machine, true, T);
    // Resolves no name at all. That is enough here because the root is a machine process, whose
    // transitions come from the machine.
    struct NoNames : NamedProcessSource {
        ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
    } source;
    auto const offered = [&](CompressionPtr const& prioritise) {
        std::vector<unsigned int> events;
        CompressedProcess(prioritise, root).visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
            // Kind 8 is a compressed process: each successor must still be wrapped, or the
            // priorities would apply to the first step only.
            EXPECT_EQ(next->kind(), 8);
            events.push_back(event);
            return true;
        });
        return events;
    };
    // The expected order matters as well as the contents. In level form, events that no level
    // mentions come first, then the surviving level. Here the only level is {1}, so 2 and 3 pass
    // through untouched ahead of tau.
    EXPECT_EQ(offered(new Prioritise(std::vector<BitSet>{BitSet{}})), (std::vector<unsigned int>{2, 3, 1}));
    // Tau in the first level blocks 2 in the second, while 3 is in no level and stays.
    EXPECT_EQ(offered(new Prioritise(std::vector<BitSet>{BitSet{}, BitSet{2}})), (std::vector<unsigned int>{3, 1}));
    // The first level becomes {1, 3}. Both of its events are offered and 2, one level down, is
    // blocked.
    EXPECT_EQ(offered(new Prioritise(std::vector<BitSet>{BitSet{3}, BitSet{2}})), (std::vector<unsigned int>{1, 3}));
    EXPECT_EQ(offered(new Prioritise(std::vector<Prioritise::EventPair>{{2, 3}})), (std::vector<unsigned int>{1, 2}));
    // A pair only has an effect when its higher event is on offer. The root has no event 4, so 3
    // survives, unlike in the case above, where 2 is present and removes it.
    EXPECT_EQ(offered(new Prioritise(std::vector<Prioritise::EventPair>{{4, 3}})),
              (std::vector<unsigned int>{1, 2, 3}));
}

} // namespace
} // namespace Corvane::ProcessCompiler
