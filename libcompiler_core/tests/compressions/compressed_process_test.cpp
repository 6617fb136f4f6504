/*
 * Checks compressed processes and their names as values: how they clone, compare, hash and print.
 * A process pairs a compression with its argument, while a name pairs a compression with the id of
 * an inner name. The fixture's session supplies the ids and turns them back into words for
 * printing. Equality rests on the compression's parameters as well as its kind, and the last test
 * shows why this matters: the session gives out ids by comparing names, and machines are
 * registered under those ids.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "compressions/prioritise.h"
#include "compressions/watchdog.h"
#include "processes/compressed_process.h"
#include "processes/compressed_process_name.h"
#include "processes/named_process.h"
#include "support/test_machines.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::TestSession;

// A session that knows the process name P and the events a, b and c (2 to 4).
struct CompressedProcessTest : testing::Test {
    CompressedProcessTest()
    {
        for (char const* word : {"a", "b", "c"})
            session.compile_event(Testing::word_event(word));
    }

    ProcessPtr p() { return session.named_process_for_proc_name(name_p); }
    // Collects what the process prints about its operator alone. The inner block ends the printer
    // before the text is read, so nothing it does on destruction can be missed.
    std::string description(Process const& process)
    {
        std::ostringstream text;
        {
            SessionPrinter printer(text, &session);
            process.pretty_print_operator_description(printer);
        }
        return text.str();
    }

    // Must stay above name_p: members are initialised in the order of their declaration, and
    // name_p is interned through this session.
    TestSession session;
    unsigned int const name_p = session.compile_proc_name(Testing::word_name("P"));
};

TEST_F(CompressedProcessTest, ClonesCompareAndHashByCompressionAndArgument)
{
    CompressedProcess const normal_p(Normalise(), p());
    ProcessPtr const deep = normal_p.clone(true);
    EXPECT_EQ(*deep, normal_p);
    EXPECT_EQ(deep->hash_code(), normal_p.hash_code());
    // A shallow clone keeps the compression but has a null argument. It must get its arguments
    // before it is compared or hashed, which is why the equality check comes after set_arguments.
    ProcessPtr const shallow = normal_p.clone(false);
    auto& shallow_compressed = static_cast<CompressedProcess&>(*shallow);
    EXPECT_EQ(shallow_compressed.argument(0), nullptr);
    FixedArray<ProcessPtr> arguments(1);
    arguments[0] = p();
    shallow_compressed.set_arguments(arguments);
    EXPECT_EQ(*shallow, normal_p);

    // The same argument under another compression is a different process, and so is the bare
    // argument.
    EXPECT_NE(normal_p, CompressedProcess(StrongBisimulate(), p()));
    EXPECT_NE(normal_p, *p());

    // Each Prioritise below is a new object, so equality and hash must come from the sets and not
    // from the pointer. The order of the sets is their priority, so the same two sets swapped make
    // a different process.
    std::vector<BitSet> const sets{BitSet{2}, BitSet{3}};
    CompressedProcess const prioritised(new Prioritise(sets), p());
    EXPECT_EQ(prioritised, CompressedProcess(new Prioritise(sets), p()));
    EXPECT_EQ(prioritised.hash_code(), CompressedProcess(new Prioritise(sets), p()).hash_code());
    EXPECT_NE(prioritised, CompressedProcess(new Prioritise(std::vector<BitSet>{BitSet{3}, BitSet{2}}), p()));
}

// The brief form replaces the parameters by an ellipsis, and a compression without parameters
// prints alike in both forms. The operator description gives the compression in full and leaves
// the argument out.
TEST_F(CompressedProcessTest, Printing)
{
    struct Row {
        CompressionPtr compression;
        std::string full;
        std::string brief;
    };
    Row const rows[] = {
        {Normalise(), "normal(P)", "normal(P)"},
        {Diamond(), "diamond(P)", "diamond(P)"},
        {new Prioritise(std::vector<BitSet>{BitSet{2}, BitSet{3}}), "prioritise(P, <{tau, a}, {b}>)",
         "prioritise(P, …)"},
        {new Prioritise(std::vector<Prioritise::EventPair>{{2, 3}, {3, 4}}), "prioritise(P, {(a, b), (b, c)})",
         "prioritise(P, …)"},
        {new TraceWatchdog(BitSet{2, 3}, 4), "trace_watchdog(P, {a, b}, c)", "trace_watchdog(P, …)"},
        {new FailureWatchdog(BitSet{2}, 4), "failure_watchdog(P, {a}, c)", "failure_watchdog(P, …)"},
    };
    for (Row const& row : rows) {
        CompressedProcess const process(row.compression, p());
        EXPECT_EQ(process.to_string(&session, false), row.full);
        EXPECT_EQ(process.to_string(&session, true), row.brief);
        EXPECT_EQ(description(process), "Compression using: " + row.compression->to_string(&session, false));
    }
}

// The inner name is stored as an id and printed through the session. Id 0 stands for no known name
// here and prints as an ellipsis.
TEST_F(CompressedProcessTest, NamesPrintTheCompressionOverTheInnerName)
{
    CompressedProcessName const normal_p(name_p, session, Normalise());
    EXPECT_EQ(normal_p.inner_name(), name_p);
    EXPECT_EQ(normal_p.to_string(&session, false), "normal(P)");
    EXPECT_EQ(CompressedProcessName(0, session, Normalise()).to_string(&session, false), "normal(…)");
    EXPECT_EQ(normal_p, CompressedProcessName(name_p, session, Normalise()));
    EXPECT_EQ(normal_p.hash_code(), CompressedProcessName(name_p, session, Normalise()).hash_code());
    EXPECT_NE(normal_p, CompressedProcessName(0, session, Normalise()));
    EXPECT_NE(normal_p, CompressedProcessName(name_p, session, StrongBisimulate()));
    // A plain word that reads exactly like the compressed name is still another name, so
    // comparison can't go by the printed text.
    EXPECT_NE(normal_p, *Testing::word_name("normal(P)"));
}

// Names of one compression kind with other parameters are other names: each
// gets its own id and so its own registered machine.
TEST_F(CompressedProcessTest, NamesOfCompressionsWithOtherParametersAreApart)
{
    // Two kinds, each with two sets of parameters. If names compared by kind alone, the second of
    // each pair would receive the first one's id and then its machine.
    std::vector<CompressionPtr> const compressions{new Prioritise(std::vector<BitSet>{BitSet{2}}),
                                                   new Prioritise(std::vector<BitSet>{BitSet{3}}),
                                                   new TraceWatchdog(BitSet{2}, 4), new TraceWatchdog(BitSet{3}, 4)};
    std::vector<unsigned int> ids;
    std::vector<MachinePtr> machines;
    for (CompressionPtr const& compression : compressions) {
        ProcessNamePtr const name = new CompressedProcessName(name_p, session, compression);
        ids.push_back(session.compile_proc_name(name));
        // A second name object with the same parts must find the id just given, or a lookup by a
        // rebuilt name would miss the machine.
        EXPECT_EQ(session.compile_proc_name(new CompressedProcessName(name_p, session, compression)), ids.back());
        // A new machine object for each name, so the pointer comparison below can tell whose
        // machine came back.
        machines.push_back(Testing::chain_machine());
        std::unique_ptr<Session::NodeNames> no_names;
        session.register_machine(new CompressedProcess(compression, p()), ids.back(), T, LowLevelMachine,
                                 machines.back(), no_names, false, 0);
    }
    for (std::size_t i = 0; i < compressions.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]) << i << " " << j;
        EXPECT_EQ(session.machine_for_name(ids[i], T, 0), machines[i]) << i;
        // Turning the id back into a name must keep the parameters. Here they stand before the
        // argument, as in trace_watchdog({a}, c)(P), while the compressed process prints
        // trace_watchdog(P, {a}, c).
        EXPECT_EQ(session.uncompile_proc_name(ids[i])->to_string(&session, false),
                  compressions[i]->to_string(&session, false) + "(P)");
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler
