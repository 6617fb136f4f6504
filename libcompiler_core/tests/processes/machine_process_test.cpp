/*
 * Tests processes that stand for a node of a state machine, and their use by several threads at
 * once. A MachineProcess pairs a machine with a node, and visiting its transitions hands out
 * successor processes at other nodes of that machine. The helpers transitions_of and collect_paths
 * turn this into lists that can be compared, the second by following successors until a process
 * offers nothing. Low-level machines built here are finalised before a process is made over them,
 * while a high-level machine is compiled by making the process.
 */
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "process_fixtures.h"
#include "processes/high_level_transitions.h"
#include "processes/machine_process.h"
#include "processes/named_process.h"
#include "support/test_machines.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::chain_machine;
using Testing::NoNames;

using Transitions = std::vector<std::pair<unsigned int, ProcessPtr>>;

// The visitor accepts every transition, so the visit runs to its end, and the stored pointers keep
// the successors alive afterwards. Names cannot be resolved here, which the death test below uses
// to reach the error for an undefined name.
Transitions transitions_of(Process const& process)
{
    Transitions found;
    process.visit_transitions(NoNames(), [&](unsigned int event, ProcessPtr const& successor) {
        found.emplace_back(event, successor);
        return true;
    });
    return found;
}

// The events of every path from the process, depth first, as "2 3 " texts.
void collect_paths(Process const& process, std::string const& prefix, std::vector<std::string>& paths)
{
    Transitions const next = transitions_of(process);
    // A path is recorded only at a process without transitions. The recursion therefore needs a
    // machine without cycles: a loop such as the event 4 in VisitsStopWhereTheVisitorRefuses would
    // never end.
    if (next.empty())
        paths.push_back(prefix);
    for (auto const& [event, successor] : next)
        collect_paths(*successor, prefix + std::to_string(event) + " ", paths);
}

TEST(MachineProcess, EqualOverOneMachineAtEqualNodesOnly)
{
    MachinePtr const machine = chain_machine();
    ProcessPtr const root = new MachineProcess(machine, true, T);
    // Flag and model differ from those of root, and the node is given explicitly. Equality and
    // hash must ignore the first two and treat a missing node as node 0.
    ProcessPtr const again = new MachineProcess(machine, false, F, IntNode(0));
    EXPECT_TRUE(*root == *again);
    EXPECT_EQ(root->hash_code(), again->hash_code());
    EXPECT_FALSE(*root == *new MachineProcess(machine, true, T, IntNode(1)));
    // A second machine from the same helper is another object, so equal structure is not enough
    // for equality.
    EXPECT_FALSE(*root == *new MachineProcess(chain_machine(), true, T));
    EXPECT_TRUE(*root != *new MachineProcess(chain_machine(), true, T));
    EXPECT_FALSE(*root == *Testing::atom("a"));
    EXPECT_FALSE(*root == NamedProcess(1));
}

TEST(MachineProcess, ProcessesAtOtherNodesShareTheAccessorAndTheData)
{
    MachinePtr const machine = chain_machine();
    boost::intrusive_ptr<MachineProcess> const root = new MachineProcess(machine, true, FD);
    // process_for_node returns a general process pointer, so the cast is needed to reach the node,
    // model and flag. The values true and FD given to root must reappear at node 1.
    auto const middle = boost::static_pointer_cast<MachineProcess>(root->process_for_node(IntNode(1)));
    EXPECT_EQ(middle->machine(), machine);
    EXPECT_TRUE(middle->is_prioritise_safe());
    EXPECT_EQ(middle->semantic_model(), FD);
    EXPECT_EQ(middle->node(), IntNode(1));
    auto const copy = boost::static_pointer_cast<MachineProcess>(middle->clone(true));
    EXPECT_TRUE(*copy == *middle);
    EXPECT_EQ(copy->argument_count(), 0u);
    EXPECT_TRUE(copy->preferred_compilation_level(false));
    EXPECT_EQ(copy->kind(), 4);
    EXPECT_EQ(Testing::printed(*copy), "MachineProcess");
    EXPECT_EQ(copy->pretty_print_information(), (PrintingInformation{0, PrettyPrinter::NonAssociative}));
    EXPECT_TRUE(copy->pretty_print_is_same_operator(*root));
}

TEST(MachineProcess, TakesFlagAndModelFromTheSession)
{
    Testing::TestSession session;
    MachinePtr const machine = chain_machine();
    std::unique_ptr<Session::NodeNames> names;
    // Registration has to come before the process is made, because the constructor below is given
    // only the machine and the session and must find F and true there.
    session.register_machine(nullptr, 0, F, LowLevelMachine, machine, names, true, 0);
    MachineProcess const process(machine, session);
    EXPECT_TRUE(process.is_prioritise_safe());
    EXPECT_EQ(process.semantic_model(), F);
    EXPECT_EQ(process.node(), IntNode(0));
}

TEST(MachineProcess, VisitsStopWhereTheVisitorRefuses)
{
    // Each triple is source node, event, target node. Node 0 thus offers events 2, 3 and 4, while
    // nodes 1 and 2 offer none.
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(
        new MutableEnumeratedMachine({{0, 2, 1}, {0, 3, 2}, {0, 4, 0}}));
    machine->finalise();
    MachineProcess const root(machine, false, T);
    std::vector<unsigned int> events;
    // The visitor refuses at event 3, so the visit returns false and event 4 is never offered.
    EXPECT_FALSE(root.visit_transitions(NoNames(), [&](unsigned int event, ProcessPtr const& successor) {
        events.push_back(event);
        EXPECT_EQ(static_cast<MachineProcess const&>(*successor).node(), IntNode(event == 2 ? 1 : 2));
        return event != 3;
    }));
    EXPECT_EQ(events, (std::vector<unsigned int>{2, 3}));

    unsigned int calls = 0;
    MachineProcess const end(machine, false, T, IntNode(1));
    // With no transitions there is nothing to refuse, so the visit counts as complete and returns
    // true.
    EXPECT_TRUE(end.visit_transitions(NoNames(), [&](unsigned int, ProcessPtr const&) { return ++calls, true; }));
    EXPECT_EQ(calls, 0u);
}

TEST(MachineProcess, CompilesAHighLevelMachineWhenMade)
{
    auto formats = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>(1);
    // The deque already holds one element, which becomes format 0: it passes events 2 and 3 of
    // component 0 through unchanged.
    make_identity_format(*formats, 0, BitSet{2, 3}, 0);
    boost::intrusive_ptr<HighLevelMachine> const machine(new HighLevelMachine({chain_machine()}, formats, 0));
    MachineProcess const process(machine, true, T);
    // Nothing in the test compiles the machine explicitly, so making the process must have done
    // it.
    EXPECT_TRUE(machine->compiled());
    std::vector<std::string> paths;
    collect_paths(process, "", paths);
    EXPECT_EQ(paths, std::vector<std::string>{"2 3 "});
}

// Eight threads explore the same machine at once through processes that share
// one accessor, each from its own process at the root.
TEST(MachineProcessConcurrency, EightThreadsShareOneAccessor)
{
    // Two branches meet at node 3 and split again before node 6, which gives 2 * 2 = 4 paths: 2 4
    // 6 8, 2 4 7 9, 3 5 6 8 and 3 5 7 9.
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine(
        {{0, 2, 1}, {0, 3, 2}, {1, 4, 3}, {2, 5, 3}, {3, 6, 4}, {3, 7, 5}, {4, 8, 6}, {5, 9, 6}}));
    machine->finalise();
    boost::intrusive_ptr<MachineProcess> const root = new MachineProcess(machine, false, T);
    std::vector<std::string> expected;
    collect_paths(*root, "", expected);
    ASSERT_EQ(expected.size(), 4u);
    std::vector<std::vector<std::string>> found(8);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread walks from its own clone and writes only to found[t], so the vectors of
            // results need no lock.
            ProcessPtr const mine = root->clone(false);
            for (unsigned int round = 0; round < 50; ++round)
                collect_paths(*mine, "", found[t]);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (auto const& paths : found) {
        // Each of the 50 rounds appends the same 4 paths, giving 200. Path 5 is the second of
        // round two and is compared with expected[5 % 4], that is expected[1].
        ASSERT_EQ(paths.size(), 200u);
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(paths[i], expected[i % 4]);
    }
}

TEST(MachineProcessDeathTest, QuestionsAboutArgumentsAndUnknownNamesStopTheProgram)
{
    // This style runs each death test in a freshly started copy of the test program instead of
    // only forking, which matters once other tests have used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MachineProcess const process(chain_machine(), false, T);
    EXPECT_DEATH(process.argument(0), "machine process was asked for an argument");
    EXPECT_DEATH(process.recursion_type(), "machine process was asked for its recursion type");
    EXPECT_DEATH(process.high_level_formats({}), "machine process was asked for its high-level formats");
    EXPECT_DEATH(transitions_of(NamedProcess(12)), "named process 12 has no definition");
}

} // namespace
} // namespace Corvane::ProcessCompiler
