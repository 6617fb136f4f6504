// The process graph: numbering, recursion types, strongly connected groups,
// the names that stay entirely low level, the errors of the walk, and its
// tasks; groups and recursive names against a plain reachability computation
// on random systems of names.

#include <random>

#include <gtest/gtest.h>

#include "compressions/prioritise.h"
#include "errors/graphing_errors.h"
#include "graph/process_graph.h"
#include "options/compiler_options.h"
#include "processes/compressed_process.h"
#include "runtime/cancellation.h"
#include "support/compiler_fixtures.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// CompilerFixture is a base, so it is complete before graph is built from compiler(). Googletest
// makes a new object for each test, so definitions and numbering do not carry over from one test
// to the next.
class ProcessGraphTest : public ::testing::Test, public CompilerFixture {
protected:
    ProcessGraph graph{compiler()};
};

// Stores a machine for the name, as an earlier compilation would have.
void store_machine(TestSession& session, unsigned int name, bool prioritise_safe = true)
{
    std::unique_ptr<Session::NodeNames> node_names;
    session.register_machine(nullptr, name, Default, LowLevelMachine, chain_machine(), node_names, prioritise_safe, 0);
}

// Two operands without recursion still combine to Guarded, so the result of combining is not a
// test for whether there is a recursion. Several pairs appear in both orders, because the order of
// the operands must not matter.
TEST(RecursionTypes, CombiningTakesDiscardingOverStaticOverGuarded)
{
    struct Row {
        RecursionType a, b, combined;
    };
    for (Row const& row : {Row{NoRecursion, NoRecursion, Guarded}, Row{Guarded, Guarded, Guarded},
                           Row{Guarded, Static, Static}, Row{Static, Guarded, Static}, Row{Static, Static, Static},
                           Row{Discarding, Static, Discarding}, Row{Guarded, Discarding, Discarding},
                           Row{NoRecursion, Static, Static}, Row{Discarding, NoRecursion, Discarding}})
        EXPECT_EQ(combine_recursion_types(row.a, row.b), row.combined) << int(row.a) << " " << int(row.b);
}

TEST_F(ProcessGraphTest, NumberingANameTwiceAnswersFalseAndChangesNothing)
{
    define("P", leaf("p"));
    EXPECT_TRUE(graph.allocate_dfs_number(id("P")));
    EXPECT_TRUE(graph.is_entirely_low_level(id("P")));
    // The answer false tells a caller that the name has been numbered already. That is also how
    // the next test finds out that a walk has numbered P.
    EXPECT_FALSE(graph.allocate_dfs_number(id("P")));
    EXPECT_TRUE(graph.in_same_scc(id("P"), id("P")));
}

TEST_F(ProcessGraphTest, ANameWithAStoredMachineIsNumberedButNeverWalked)
{
    MonitorScope scope;
    store_machine(session(), id("P"));
    // P has no definition: walking it would stop the program.
    graph.graph_process(named("P"));
    // False here shows that the walk gave P a number, although the status line below counts no
    // visited process. The stored machine ends the walk at the name, and P is then neither
    // recursive nor entirely low level.
    EXPECT_FALSE(graph.allocate_dfs_number(id("P")));
    EXPECT_FALSE(graph.is_recursive_name(id("P")));
    EXPECT_FALSE(graph.is_entirely_low_level(id("P")));
    EXPECT_EQ(scope.monitor.record("Graphing P").status_lines,
              std::vector<std::string>{"Visited 0 processes and discovered 0 recursive names"});
}

TEST_F(ProcessGraphTest, ARecursionThroughAPrefixIsGuardedAndStaysEntirelyLowLevel)
{
    TestProcessPtr const definition = op("a ->", prefix_shape(), {named("P")});
    define("P", definition);
    graph.graph_process(named("P"));
    EXPECT_TRUE(graph.is_recursive_name(id("P")));
    // The walk marks the process object as well as the name, so the recursion can be read from the
    // definition without asking the graph.
    EXPECT_TRUE(definition->is_recursive());
    EXPECT_EQ(graph.name_recursion_type(id("P")), Guarded);
    EXPECT_TRUE(graph.is_entirely_low_level(id("P")));
}

TEST_F(ProcessGraphTest, DiscardingWinsInItsGroup)
{
    // P = a -> Q, Q = P [] b: one group, through a prefix and a choice.
    define("P", op("a ->", prefix_shape(), {named("Q")}));
    // P reaches Q through a prefix, but Q reaches P back through a choice, which discards. The
    // type belongs to the whole group, so P is reported as Discarding too, although its own call
    // is guarded.
    define("Q", op("[]", choice_shape(), {named("P"), leaf("b")}));
    graph.graph_process(named("P"));
    EXPECT_TRUE(graph.in_same_scc(id("P"), id("Q")));
    EXPECT_EQ(graph.name_recursion_type(id("P")), Discarding);
    EXPECT_EQ(graph.name_recursion_type(id("Q")), Discarding);
}

TEST_F(ProcessGraphTest, AStaticRecursionIsReportedGuardedUnlessSomethingPrefersHighLevel)
{
    // P = SKIP ; P, and H = X ; H where X prefers a high-level machine.
    define("P", op(";", sequence_shape(), {leaf("SKIP"), named("P")}));
    // The extra arguments to leaf set X apart from SKIP. Otherwise H has the same form as P, so
    // the different answers below come from X.
    define("H", op(";H", sequence_shape(), {leaf("X", {}, true, true), named("H")}));
    graph.graph_process(named("P"));
    graph.graph_process(named("H"));
    EXPECT_EQ(graph.name_recursion_type(id("P")), Guarded);
    EXPECT_EQ(graph.name_recursion_type(id("H")), Static);
    // Being reported as Guarded does not make P entirely low level: the recursion still runs
    // through a sequence. The two questions have to be asked separately.
    EXPECT_FALSE(graph.is_entirely_low_level(id("P")));
    EXPECT_TRUE(graph.is_high_level_name(id("H")));
    // Both names were walked by the same graph, one after the other. Neither calls the other, so
    // they stay in separate groups.
    EXPECT_FALSE(graph.in_same_scc(id("P"), id("H")));
}

TEST_F(ProcessGraphTest, EntirelyLowLevelIsLostThroughCalledNames)
{
    // A = a -> B, B = C ||| C, C = c -> STOP.
    define("A", op("a ->", prefix_shape(), {named("B")}));
    // The parallel operator is what costs B its low level status. The loss travels from a called
    // name to its callers, so A loses it as well although A is a plain prefix, while C, which B
    // calls, keeps it.
    define("B", op("|||", parallel_shape(2), {named("C"), named("C")}));
    define("C", op("c ->", prefix_shape(), {leaf("STOP")}));
    graph.graph_process(named("A"));
    EXPECT_FALSE(graph.is_entirely_low_level(id("A")));
    EXPECT_FALSE(graph.is_entirely_low_level(id("B")));
    EXPECT_TRUE(graph.is_entirely_low_level(id("C")));
    EXPECT_TRUE(graph.is_high_level_name(id("A")));
    EXPECT_FALSE(graph.is_recursive_name(id("A")));
    EXPECT_EQ(graph.name_recursion_type(id("A")), NoRecursion);
}

TEST_F(ProcessGraphTest, ARecursionThroughAnArgumentThatForbidsItIsRefusedWithTheChain)
{
    // P = a -> (P ||| STOP)
    TestProcessPtr const interleave = op("P ||| STOP", parallel_shape(2), {named("P"), leaf("STOP")});
    // The walk goes from P into the prefix, then into the interleaving, and there meets P again.
    // The prefix would allow the recursion; the parallel operator beneath it does not.
    TestProcessPtr const definition = op("a -> (P ||| STOP)", prefix_shape(), {interleave});
    define("P", definition);
    try {
        graph.graph_process(named("P"));
        FAIL() << "no error";
    } catch (DisallowedRecursionError const& error) {
        // ASSERT_EQ leaves the test on a mismatch, so the indexing below is not reached with an
        // empty stack.
        ASSERT_EQ(error.operator_stack().size(), 1u);
        EXPECT_EQ(error.operator_stack()[0].first, id("P"));
        // The frame lists the processes from the definition inwards, and the last one is the
        // operator that refused.
        EXPECT_EQ(error.operator_stack()[0].second, (std::vector<ProcessPtr>{definition, interleave}));
        EXPECT_EQ(printed(error), "An operator that cannot be recursed through was recursed through. In particular, "
                                  "the process:\n"
                                  "    P\n"
                                  "contains a recursion through the process:\n"
                                  "    P ||| STOP\n"
                                  "However, the operator <P ||| STOP> does not allow recursion.\n"
                                  "Operator Stack:\n"
                                  "    P:\n"
                                  "        a -> (P ||| STOP)\n"
                                  "        P ||| STOP\n");
    }
}

TEST_F(ProcessGraphTest, TheChainRunsFromTheOutermostName)
{
    // An unnamed root calls Q = b -> R, R = SKIP ; (R ||| STOP).
    TestProcessPtr const inner = op("R ||| STOP", parallel_shape(2), {named("R"), leaf("STOP")});
    define("Q", op("b -> R", prefix_shape(), {named("R")}));
    define("R", op("SKIP ; (R ||| STOP)", sequence_shape(), {leaf("SKIP"), inner}));
    TestProcessPtr const root = op("c -> Q", prefix_shape(), {named("Q")});
    try {
        graph.graph_process(root);
        FAIL() << "no error";
    } catch (DisallowedRecursionError const& error) {
        std::vector<unsigned int> names;
        for (auto const& frame : error.operator_stack())
            names.push_back(frame.first);
        // The recursion lies wholly within R, yet the frames lead down from the root, so the
        // reader can see how R was reached. The unnamed root has the frame with name 0.
        EXPECT_EQ(names, (std::vector<unsigned int>{0, id("Q"), id("R")}));
        EXPECT_EQ(error.operator_stack().back().second.back(), inner);
    }
}

TEST_F(ProcessGraphTest, AnUnnamedRootIsWalkedUnderNameZeroAndMarkedNothing)
{
    define("P", op("a ->", prefix_shape(), {named("P")}));
    TestProcessPtr const root = op("b -> P", prefix_shape(), {named("P")});
    graph.graph_process(root);
    // The root calls a recursive name, but nothing calls the root back, so it is not part of the
    // recursion and must not be marked.
    EXPECT_FALSE(root->is_recursive());
    EXPECT_TRUE(graph.is_recursive_name(id("P")));
    EXPECT_EQ(graph.name_recursion_type(0), NoRecursion);
    // Name 0 stands for no real name, so it shares a group with none of these, not even with
    // itself. A numbered name such as P does answer true for itself.
    for (unsigned int name : {0u, id("P"), 99u})
        EXPECT_FALSE(graph.in_same_scc(0, name)) << name;
}

TEST_F(ProcessGraphTest, ImmediateRecursionsAreRefusedOnlyWhileTheOptionIsOn)
{
    // P = P [] Q, Q = b -> STOP.
    define("P", op("P [] Q", choice_shape(), {named("P"), named("Q")}));
    define("Q", op("b -> STOP", prefix_shape(), {leaf("STOP")}));
    // The option is global, so it has to be reset before the second half and before other tests
    // run. EXPECT_NO_THROW does not leave the test on failure, so the reset below is reached even
    // then.
    ASSERT_EQ(Options::set_value("compiler.check_for_immediate_recursions", "off"), "");
    ProcessGraph accepting(compiler());
    EXPECT_NO_THROW(accepting.graph_process(named("P")));
    Options::reset_value("compiler.check_for_immediate_recursions");
    try {
        // A different graph from the one above is needed: there P is already numbered and would
        // not be walked again. In this one nothing has been walked yet.
        graph.graph_process(named("P"));
        FAIL() << "no error";
    } catch (ImmediateRecursionError const& error) {
        ASSERT_EQ(error.chain().size(), 1u);
        EXPECT_EQ(printed(error), "A diallowed immediate recursion was detected. In particular, the process:\n"
                                  "    P\n"
                                  "can recurse through only on arguments of operators by the following chain of "
                                  "calls:\n"
                                  "    P:\n"
                                  "        P [] Q\n"
                                  "    P\n");
    }
}

TEST_F(ProcessGraphTest, AnImmediateRecursionChainStartsAtTheNameThatRecurses)
{
    // A = a -> B, B = C [] STOP, C = B [] STOP: B and C recurse immediately; B is checked first.
    for (char const* name : {"A", "B", "C", "D"})
        id(name);
    define("A", op("a -> B", prefix_shape(), {named("B")}));
    define("B", op("C [] STOP", choice_shape(), {named("C"), leaf("STOP")}));
    define("C", op("B [] STOP", choice_shape(), {named("B"), leaf("STOP")}));
    define("D", op("d -> A", prefix_shape(), {named("A")}));
    try {
        // The walk enters through D and A, which lead to the cycle but are not on it. The chain
        // must leave them out and hold just B and C, starting at B.
        graph.graph_process(op("D [] A", choice_shape(), {named("D"), named("A")}));
        FAIL() << "no error";
    } catch (ImmediateRecursionError const& error) {
        ASSERT_EQ(error.chain().size(), 2u);
        EXPECT_EQ(error.chain()[0].first, id("B"));
        EXPECT_EQ(error.chain()[1].first, id("C"));
    }
}

TEST_F(ProcessGraphTest, TheImmediateRecursionTaskCountsTheNamesChecked)
{
    MonitorScope scope;
    define("P", op("a -> P", prefix_shape(), {named("P")}));
    define("Q", op("b -> Q", prefix_shape(), {named("Q")}));
    graph.graph_process(op("P [] Q", choice_shape(), {named("P"), named("Q")}));
    // Progress is the number of names already checked over the total: with P and Q that is 0/2 and
    // then 1/2. No 1.0 is reported after the last name.
    EXPECT_EQ(scope.monitor.record("Checking for immediate recursions").progress, (std::vector<double>{0.0, 0.5}));
    // The three processes are the choice at the root and the two prefixes. Calls of names are not
    // counted as visits.
    EXPECT_EQ(scope.monitor.record("Graphing P [] Q").status_lines,
              std::vector<std::string>{"Visited 3 processes and discovered 2 recursive names"});
}

TEST_F(ProcessGraphTest, StatusLinesComeEveryThousandProcessesAndAtTheEnd)
{
    MonitorScope scope;
    ProcessPtr process = leaf("STOP");
    // 2499 prefixes over one STOP make 2500 processes. The outermost is labelled 2498, which gives
    // the task its name. The reports fall at 1000 and 2000, and the closing one gives 2500.
    for (unsigned int i = 0; i < 2499; ++i)
        process = op("a -> " + std::to_string(i), prefix_shape(), {process});
    graph.graph_process(process);
    EXPECT_EQ(scope.monitor.record("Graphing a -> 2498").status_lines,
              (std::vector<std::string>{"Visited 1000 processes and discovered 0 recursive names",
                                        "Visited 2000 processes and discovered 0 recursive names",
                                        "Visited 2500 processes and discovered 0 recursive names"}));
}

TEST_F(ProcessGraphTest, AFiredCancellerStopsTheWalk)
{
    Canceller canceller;
    Compiler cancellable(session(), FD, nullptr, &canceller);
    ProcessGraph stopped(cancellable);
    // Cancelled before the walk starts, and the process is a single leaf, so the walk has to look
    // at the canceller even when there is almost nothing to do.
    canceller.cancel();
    EXPECT_THROW(stopped.graph_process(leaf("STOP")), CancelledException);
}

TEST_F(ProcessGraphTest, ACompressionThatDoesNotSupportTheModelIsRefused)
{
    struct TracesOnly : public RecordingCompression {
        // Accepts T alone, so the walk under the fixture's compiler must refuse it. The
        // compression sits beneath a prefix in a definition, which shows that the check is made
        // inside named processes and not just at the root.
        bool supports_semantic_model(SemanticModel model) const override { return model == T; }
    };
    define("P", op("a -> c(STOP)", prefix_shape(), {new CompressedProcess(new TracesOnly(), leaf("STOP"))}));
    EXPECT_THROW(graph.graph_process(named("P")), UnsupportedSemanticModelForCompressionError);
}

// Prioritise over P, where P calls Q, Q calls R and R applies normalisation.
class PrioritiseTest : public ProcessGraphTest {
protected:
    ProcessPtr prioritised(ProcessPtr const& process)
    {
        return new CompressedProcess(new Prioritise(std::vector<BitSet>{BitSet{2}}), process);
    }
};

TEST_F(PrioritiseTest, UnsafetyReachesEveryNameThatCallsAnUnsafeName)
{
    define("P", op("a -> Q", prefix_shape(), {named("Q")}));
    define("Q", op("b -> R", prefix_shape(), {named("R")}));
    define("R", op("c -> normal(STOP)", prefix_shape(), {new CompressedProcess(Normalise(), leaf("STOP"))}));
    // Each name needs a fresh graph, so that no answer is left over from an earlier walk. The
    // names run from R, which holds the normalisation, outwards to P, two calls away from it.
    for (char const* name : {"R", "Q", "P"}) {
        ProcessGraph fresh(compiler());
        try {
            fresh.graph_process(prioritised(named(name)));
            FAIL() << name;
        } catch (DisallowedPrioritiseError const& error) {
            // The error names the process called directly under prioritise, not the one that holds
            // the compression. For P it reports P, although the normalisation is in R.
            EXPECT_EQ(error.process_name(), id(name));
        }
    }
}

TEST_F(PrioritiseTest, UnsafetyBehindAStoredMachineReachesItsCallers)
{
    // R has no definition here, so its unsafety can come solely from the flag stored with its
    // machine. From there it must pass through Q to P.
    store_machine(session(), id("R"), false);
    define("P", op("a -> Q", prefix_shape(), {named("Q")}));
    define("Q", op("b -> R", prefix_shape(), {named("R")}));
    EXPECT_THROW(graph.graph_process(prioritised(op("x -> P", prefix_shape(), {named("P")}))),
                 DisallowedPrioritiseError);
    // The graph can still be asked after the walk has thrown, and the mark on P is kept.
    EXPECT_TRUE(graph.is_prioritise_unsafe(id("P")));
}

TEST_F(PrioritiseTest, AnUnsafeCompressionInsideThePrioritisedProcessIsRefused)
{
    for (bool directly : {true, false}) {
        // No name is involved in this test, so the error carries the compressed process instead of
        // a name. When directly is true, that process and the prioritised one are the same object;
        // otherwise a prefix stands between them.
        ProcessPtr const normalised = new CompressedProcess(Normalise(), leaf("STOP"));
        ProcessPtr const inside = directly ? normalised : op("a -> normal(STOP)", prefix_shape(), {normalised});
        ProcessGraph fresh(compiler());
        try {
            fresh.graph_process(prioritised(inside));
            FAIL() << directly;
        } catch (DisallowedPrioritiseError const& error) {
            EXPECT_EQ(error.compressed_process(), normalised) << directly;
            EXPECT_EQ(error.prioritised_process(), inside) << directly;
        }
    }
}

TEST_F(PrioritiseTest, SafeProcessesMayBePrioritised)
{
    // Strong bisimulation does not make a name unsafe as normalisation does, so P stays usable
    // under prioritise and so does its caller Q.
    define("P", op("a -> sbisim(STOP)", prefix_shape(), {new CompressedProcess(StrongBisimulate(), leaf("STOP"))}));
    define("Q", op("b -> P", prefix_shape(), {named("P")}));
    EXPECT_NO_THROW(graph.graph_process(prioritised(named("Q"))));
    EXPECT_FALSE(graph.is_prioritise_unsafe(id("Q")));
}

// Random systems of names: each definition a small tree of choices and
// prefixes over calls of random names. Groups and recursive names must agree
// with mutual reachability computed by closure.
TEST(ProcessGraphRandom, GroupsAndRecursiveNamesAgreeWithReachability)
{
    // The fixed seed repeats the same systems on each run with the same library, so the round
    // number printed on a failure is enough to find the case again.
    std::mt19937 random(43);
    for (unsigned int round = 0; round < 300; ++round) {
        // A new fixture for each round keeps the definitions of N0, N1 and so on from meeting
        // those of the round before.
        CompilerFixture fixture;
        unsigned int const count = std::uniform_int_distribution<unsigned int>(1, 9)(random);
        std::vector<unsigned int> ids;
        for (unsigned int n = 0; n < count; ++n)
            ids.push_back(fixture.id("N" + std::to_string(n)));
        std::vector<std::vector<bool>> calls(count, std::vector<bool>(count, false));
        unsigned int node = 0;
        for (unsigned int n = 0; n < count; ++n) {
            // A prefix over a choice of up to three calls; every process a new object.
            std::vector<ProcessPtr> arguments;
            // With no calls drawn, the choice has no arguments and the name calls nothing. The
            // same callee may be drawn twice: the choice then holds both calls, while the matrix
            // cell is simply set again. A name may also call itself.
            for (unsigned int k = std::uniform_int_distribution<unsigned int>(0, 3)(random); k > 0; --k) {
                unsigned int const callee = random() % count;
                calls[n][callee] = true;
                arguments.push_back(fixture.named("N" + std::to_string(callee)));
            }
            ProcessPtr const choice = op("c" + std::to_string(node++), choice_shape(), arguments);
            // The prefix around the choice guards each call, so no cycle can be an immediate
            // recursion and the walk does not throw, whatever calls were drawn.
            fixture.define("N" + std::to_string(n), op("p" + std::to_string(node++), prefix_shape(), {choice}));
        }
        // reach[a][b]: b is reachable from a in one or more calls.
        std::vector<std::vector<bool>> reach = calls;
        // Warshall's closure, done in place; it needs the middle name k in the outermost loop.
        // With calls 0 to 1 and 1 to 2, the pass for k = 1 sets reach[0][2]. The diagonal is not
        // preset, so reach[a][a] holds just when a lies on a cycle.
        for (unsigned int k = 0; k < count; ++k)
            for (unsigned int a = 0; a < count; ++a)
                for (unsigned int b = 0; b < count; ++b)
                    reach[a][b] = reach[a][b] || (reach[a][k] && reach[k][b]);
        ProcessGraph graph(fixture.compiler());
        std::vector<bool> reached(count, false);
        // Both walks use the same graph, so the second one meets names that are already numbered
        // and may even start from one. Earlier groups must survive that.
        for (unsigned int roots = 0; roots < 2; ++roots) {
            unsigned int const root = random() % count;
            graph.graph_process(fixture.named("N" + std::to_string(root)));
            // Set separately, because reach[root][root] is false for a root that is not on a
            // cycle.
            reached[root] = true;
            for (unsigned int b = 0; b < count; ++b)
                reached[b] = reached[b] || reach[root][b];
        }
        for (unsigned int a = 0; a < count; ++a) {
            // The graph has not walked these names, so it has nothing to compare with the closure.
            if (!reached[a])
                continue;
            EXPECT_EQ(graph.is_recursive_name(ids[a]), bool(reach[a][a])) << "round " << round << " name " << a;
            for (unsigned int b = 0; b < count; ++b) {
                if (reached[b]) {
                    // The a == b case is needed because a name is in its own group even without
                    // recursion. If 0 calls 1 and 1 calls nothing, reach[0][0] is false, yet 0
                    // shares a group with itself.
                    EXPECT_EQ(graph.in_same_scc(ids[a], ids[b]), a == b || (reach[a][b] && reach[b][a]))
                        << "round " << round << " names " << a << " " << b;
                }
            }
        }
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
