// The low-level constructor: tau chains, memoisation of states, named
// processes, status lines and cancellation; the constructors' fixed answers
// and the execution protocol they share.

#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "constructors/finalising_machine_constructor.h"
#include "constructors/pre_existing_machine_constructor.h"
#include "options/compiler_options.h"
#include "runtime/cancellation.h"
#include "support/compiler_fixtures.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using Transition = std::tuple<unsigned int, unsigned int, unsigned int>;

// Flattens the machine's row layout into triples of source, event and target. The result is a set,
// so the tests that compare it do not depend on the order of the transitions, and a transition
// stored twice would look the same as one stored once.
std::set<Transition> transitions_of(Machine& machine)
{
    TabularEnumeratedMachine const& table = *machine.view_as_tabular_enumerated_machine();
    std::set<Transition> result;
    // The transitions of a state fill the slots from its own offset up to, but not including, the
    // offset of the next state. Reading entry state + 1 for the last state relies on the table
    // holding one more offset than it has states.
    for (unsigned int state = 0; state < table.state_count(); ++state)
        for (unsigned int i = table.state_offsets()[state]; i < table.state_offsets()[state + 1]; ++i)
            result.emplace(state, table.transitions()[i].event, table.transitions()[i].target);
    return result;
}

unsigned int state_count(Machine& machine)
{
    return machine.view_as_tabular_enumerated_machine()->state_count();
}

// Makes constructors through the standard factory with the fixture's compiler. low_level() hands
// back a constructor that has not run, for tests that set it up or run it themselves, while
// build() runs it and keeps only the machine.
class LowLevelConstructorTest : public ::testing::Test, public CompilerFixture {
protected:
    MachineConstructorPtr low_level(ProcessPtr const& process, unsigned int id = 0)
    {
        return StandardMachineConstructorFactory::instance().new_low_level_constructor(compiler(), id, process);
    }
    MachinePtr build(ProcessPtr const& process)
    {
        MachineConstructorPtr const constructor = low_level(process);
        constructor->execute();
        return constructor->constructed_machine();
    }
};

// Event numbers put straight into transitions; no test in this file compiles an event for them.
constexpr unsigned int a = 2, b = 3;

// P has an a-move to Q, and Q can only do a tau to R. The target Q is replaced by R before it gets
// a number, so P is state 0, R is state 1 and Q appears nowhere.
TEST_F(LowLevelConstructorTest, AProcessWhoseOnlyMoveIsOneTauHasNoStateOfItsOwn)
{
    TestProcessPtr const r = leaf("R");
    TestProcessPtr const q = leaf("Q", {{TAU, r}});
    MachinePtr const machine = build(leaf("P", {{a, q}}));
    EXPECT_EQ(state_count(*machine), 2u);
    EXPECT_EQ(transitions_of(*machine), (std::set<Transition>{{0, a, 1}}));
}

TEST_F(LowLevelConstructorTest, ACycleOfSingleTausStopsBeforeTheRepeatAndBecomesATauLoop)
{
    // The three leaves are made empty first, because each one's transition needs the next one to
    // exist already; set_transitions then closes the ring.
    TestProcessPtr const x = leaf("X"), y = leaf("Y"), z = leaf("Z");
    x->set_transitions({{TAU, y}});
    y->set_transitions({{TAU, z}});
    z->set_transitions({{TAU, x}});
    MachinePtr const machine = build(leaf("P", {{a, x}}));
    // P -a-> Z (the last before X repeats), and Z's tau leads round to Z again.
    EXPECT_EQ(state_count(*machine), 2u);
    EXPECT_EQ(transitions_of(*machine), (std::set<Transition>{{0, a, 1}, {1, TAU, 1}}));
}

// Q offers b beside its tau, so skipping it would lose the b. It stays as state 1, and both of its
// moves lead to the one state of R, which is state 2.
TEST_F(LowLevelConstructorTest, ATauThatIsNotTheOnlyMoveIsKept)
{
    TestProcessPtr const r = leaf("R");
    TestProcessPtr const q = leaf("Q", {{TAU, r}, {b, r}});
    MachinePtr const machine = build(leaf("P", {{a, q}}));
    EXPECT_EQ(state_count(*machine), 3u);
    EXPECT_EQ(transitions_of(*machine), (std::set<Transition>{{0, a, 1}, {1, TAU, 2}, {1, b, 2}}));
}

TEST_F(LowLevelConstructorTest, MachineProcessesThatShareAnAccessorAreFollowedThroughTauChains)
{
    // The successors of a machine process share its locked accessor: the tau
    // chain of a successor is followed after the visit, not inside it.
    boost::intrusive_ptr<MutableEnumeratedMachine> source(new MutableEnumeratedMachine({{0, a, 1}, {1, TAU, 2}}));
    // The source has states 0, 1 and 2, and state 1 can only do a tau to 2. Following that chain
    // drops state 1, so source state 2 comes out as state 1 of the result and the tau is gone.
    source->finalise();
    MachinePtr const machine = build(new MachineProcess(source, true, Default));
    EXPECT_EQ(state_count(*machine), 2u);
    EXPECT_EQ(transitions_of(*machine), (std::set<Transition>{{0, a, 1}}));
}

TEST_F(LowLevelConstructorTest, AProcessWithoutTransitionsGivesOneStateAndNoTransitions)
{
    // The scope has to exist before the construction runs, since the status lines read back below
    // are recorded through its monitor.
    MonitorScope scope;
    MachinePtr const machine = build(leaf("STOP"));
    EXPECT_EQ(state_count(*machine), 1u);
    EXPECT_EQ(machine->view_as_tabular_enumerated_machine()->transition_count(), 0u);
    // The first line is written when the root has been explored but not yet counted, hence 0
    // states; the closing line gives the totals.
    EXPECT_EQ(scope.monitor.record("Constructing STOP").status_lines,
              (std::vector<std::string>{"Constructed 0 states with 0 transitions",
                                        "Constructed 1 states with 0 transitions"}));
}

TEST_F(LowLevelConstructorTest, EqualProcessesShareAStateOnlyWhenTheFirstWasMemoised)
{
    // Both leaves get the same flag in a round. With memoisation the second Q finds the state of
    // the first, giving P and one Q, 2 states; without it each object gets a state of its own,
    // giving 3.
    for (bool memoise : {true, false}) {
        // Two distinct objects for one process, each reached once.
        TestProcessPtr const first = leaf("Q", {}, memoise), second = leaf("Q", {}, memoise);
        MachinePtr const machine = build(leaf("P", {{a, first}, {b, second}}));
        EXPECT_EQ(state_count(*machine), memoise ? 2u : 3u) << memoise;
    }
}

// A leaf that counts the structural comparisons made with it on the left.
class ComparedLeaf : public TestProcess {
public:
    // All leaves of a chain share the counter by reference, so it must outlive them; the test
    // declares it before the chain, which means it is destroyed after it.
    ComparedLeaf(std::string word, Transitions transitions, unsigned int& comparisons)
        : TestProcess(std::move(word), Shape{}, {}, std::move(transitions)), comparisons_(comparisons)
    {}
    // Only adds the count: the answer is still that of TestProcess, so the construction behaves as
    // it would with plain leaves.
    bool operator==(Process const& other) const override
    {
        ++comparisons_;
        return TestProcess::operator==(other);
    }

private:
    unsigned int& comparisons_;
};

// Comparing a state with every one its lookup probes meets walks both processes as deep as they agree,
// which made a long chain of prefixes quadratic; only processes of equal hashes may be compared.
TEST_F(LowLevelConstructorTest, StatesOfDifferentHashesAreNeverComparedStructurally)
{
    unsigned int comparisons = 0;
    ProcessPtr chain = new ComparedLeaf("end", {}, comparisons);
    // Built from the end backwards, so P2999 is the root. The 3000 prefixes and the final leaf
    // make the 3001 states expected below.
    for (unsigned int i = 0; i < 3000; ++i)
        chain = new ComparedLeaf("P" + std::to_string(i), {{a, chain}}, comparisons);
    MachinePtr const machine = build(chain);
    EXPECT_EQ(state_count(*machine), 3001u);
    // Every process in the chain has a different word. A lookup that compares hashes first has no
    // reason to call operator== here, unless two of the 3001 processes happen to hash alike.
    EXPECT_EQ(comparisons, 0u);
}

TEST_F(LowLevelConstructorTest, ANamedProcessAndItsDefinitionShareOneState)
{
    // N = a -> N, reached once by name and once through its definition.
    TestProcessPtr const definition = leaf("Ndef");
    // The leaf is made empty, bound to N, and only then given its move back to N, which closes the
    // recursion.
    define("N", definition);
    definition->set_transitions({{a, named("N")}});
    MachineConstructorPtr const constructor = low_level(leaf("P", {{a, named("N")}, {b, definition}}));
    constructor->execute();
    MachinePtr const machine = constructor->constructed_machine();
    EXPECT_EQ(state_count(*machine), 2u);
    // P's a-move goes to the name and its b-move to the definition, yet both arrive at state 1.
    // The recursive move inside the definition also returns to 1 and opens no third state.
    EXPECT_EQ(transitions_of(*machine), (std::set<Transition>{{0, a, 1}, {0, b, 1}, {1, a, 1}}));
}

// A chain of n + 1 processes, each with one a-transition to the next.
ProcessPtr chain(unsigned int n)
{
    ProcessPtr process = leaf("end");
    // Each new process leads to the one made before it, so the last one made is the first in the
    // chain: chain(2500) starts at c2499, the name its construction task carries.
    for (unsigned int i = 0; i < n; ++i)
        process = leaf("c" + std::to_string(i), {{a, process}});
    return process;
}

// The periodic lines come after the states numbered 0, 1000 and 2000 and quote that number as the
// count, while the transitions already include that state's own move: 1001 moves at state 1000.
// Only the closing line gives the full totals, 2501 states and 2500 transitions.
TEST_F(LowLevelConstructorTest, StatusLinesComeAfterTheFirstStateThenEveryThousandStates)
{
    MonitorScope scope;
    build(chain(2500));
    EXPECT_EQ(scope.monitor.record("Constructing c2499").status_lines,
              (std::vector<std::string>{
                  "Constructed 0 states with 1 transitions", "Constructed 1000 states with 1001 transitions",
                  "Constructed 2000 states with 2001 transitions", "Constructed 2501 states with 2500 transitions"}));
}

// A process that fires a canceller when it is explored.
class Cancelling : public TestProcess {
public:
    Cancelling(Canceller& canceller, Transitions transitions)
        : TestProcess("cancelling", Shape(), {}, std::move(transitions)), canceller_(canceller)
    {}
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override
    {
        // Fires before the moves are handed over, so this state is still explored in full; the
        // cancellation takes effect at the constructor's next check.
        canceller_.cancel();
        return TestProcess::visit_transitions(source, visitor);
    }

private:
    Canceller& canceller_;
};

// Counts what the compiler tells its observers, so that a test can tell one notification from two
// or none.
struct CountingObserver : public Compiler::Observer {
    void constructor_generated(MachineConstructor const&) override { ++generated; }
    void constructor_started(MachineConstructor const&) override { ++started; }
    void constructor_finished(MachineConstructor const&) override { ++finished; }
    int generated = 0, started = 0, finished = 0;
};

TEST(LowLevelConstructorCancellation, TheCancellerIsCheckedAfterTheFirstStateThenEveryThousandStates)
{
    TestSession session;
    Canceller canceller;
    // This test makes its own compiler, because the canceller is passed in when the compiler is
    // constructed.
    Compiler compiler(session, FD, nullptr, &canceller);
    // The 1500th state explored fires the canceller: the check after the 2001st sees it.
    ProcessPtr process = leaf("end");
    // The root is c2999, numbered 0, so the process made at i = 1500 is number 1499. The check at
    // number 1000 comes too early to see the cancellation, and the next one is at number 2000.
    for (unsigned int i = 0; i < 3000; ++i)
        process = i == 1500 ? ProcessPtr(new Cancelling(canceller, {{a, process}})) :
                              ProcessPtr(leaf("c" + std::to_string(i), {{a, process}}));
    CountingObserver observer;
    compiler.add_observer(observer);
    MonitorScope scope;
    MachineConstructorPtr const constructor =
        StandardMachineConstructorFactory::instance().new_low_level_constructor(compiler, 0, process);
    EXPECT_THROW(constructor->execute(), CancelledException);
    // A construction that is cancelled leaves no partial machine behind: the pointer stays null.
    EXPECT_FALSE(constructor->constructed_machine());
    // The cancelled construction finished its task and told the observers.
    EXPECT_EQ(observer.started, 1);
    EXPECT_EQ(observer.finished, 1);
    RecordingTaskMonitor::Record const record = scope.monitor.record("Constructing c2999");
    EXPECT_TRUE(record.finished);
    // The line for state 2000 is still there, so at a checkpoint the status is reported before the
    // canceller is consulted. The closing line with the totals is missing because the construction
    // never got that far.
    EXPECT_EQ(record.status_lines, (std::vector<std::string>{"Constructed 0 states with 1 transitions",
                                                             "Constructed 1000 states with 1001 transitions",
                                                             "Constructed 2000 states with 2001 transitions"}));
    // The observer is a local registered by reference, so it is taken off before it goes out of
    // scope.
    compiler.remove_observer(observer);
}

// The second execute() must leave everything as it was: the same machine object, one start, one
// finish and a single recorded task.
TEST_F(LowLevelConstructorTest, ExecutingTwiceBuildsOnceAndTellsNobodyTheSecondTime)
{
    CountingObserver observer;
    compiler().add_observer(observer);
    MonitorScope scope;
    MachineConstructorPtr const constructor = low_level(leaf("P", {{a, leaf("Q")}}));
    constructor->execute();
    MachinePtr const first = constructor->constructed_machine();
    constructor->execute();
    EXPECT_EQ(constructor->constructed_machine(), first);
    EXPECT_EQ(observer.started, 1);
    EXPECT_EQ(observer.finished, 1);
    EXPECT_EQ(scope.monitor.task_names(), std::vector<std::string>{"Constructing P"});
    // The fixture's compiler lives longer than this local observer, so the observer has to be
    // removed before the test returns.
    compiler().remove_observer(observer);
}

TEST_F(LowLevelConstructorTest, MachinesAreRegisteredUnderTheRootNameOnlyWhileReuseIsOn)
{
    for (char const* reuse : {"on", "off"}) {
        ASSERT_EQ(Options::set_value("compiler.reuse_machines", reuse), "");
        // Each round has its own name, Non and Noff, so a machine registered in the first round
        // cannot answer the lookup in the second.
        std::string const word = std::string("N") + reuse;
        TestProcessPtr const definition = leaf(word + "def", {{a, leaf("Q")}});
        define(word, definition);
        MachineConstructorPtr const constructor = low_level(named(word));
        // The root name has to be set before execute(), because the registration checked below is
        // in place once execute() returns.
        constructor->set_root_process_name(id(word));
        constructor->execute();
        bool const on = std::string(reuse) == "on";
        EXPECT_EQ(session().machine_is_registered(constructor->constructed_machine()), on) << reuse;
        // With reuse off, the lookup by name must not give back the machine that was just built.
        EXPECT_EQ(session().machine_for_name(id(word), FD, 0) == constructor->constructed_machine(), on) << reuse;
        if (on) {
            // Registered without a model, under the name's definition, with its named state.
            EXPECT_EQ(session().machine_semantic_model(constructor->constructed_machine()), Default);
            // The processes are compared through the pointers, so an equal process is enough and
            // it need not be the same object.
            EXPECT_TRUE(*session().machine_process(constructor->constructed_machine()) == *definition);
            EXPECT_EQ(session().name_for_node(constructor->constructed_machine(), IntNode(0)), id(word));
        }
    }
    // Options are set through static calls and so outlive the fixture; the reset keeps the last
    // value, off, from reaching later tests.
    Options::reset_value("compiler.reuse_machines");
}

// The number given to the factory, here 3, is the one shown in the heading.
TEST_F(LowLevelConstructorTest, PrintsItsRootProcessAndFlags)
{
    EXPECT_EQ(printed(*low_level(leaf("P"), 3)), "Low-Level Machine 3:\n"
                                                 "    Root Process: P\n"
                                                 "    Semantic Model Dependent: false\n"
                                                 "    Prioritise Safe: true\n");
}

// What each constructor answers whatever its process.
TEST_F(LowLevelConstructorTest, FixedAnswersOfTheConstructors)
{
    MachineConstructorPtr const low = low_level(leaf("P"));
    MachineConstructorPtr const finalising =
        StandardMachineConstructorFactory::instance().new_finalising_constructor(compiler(), 1, low);
    // The machine process carries the model F, which is what makes this constructor model
    // dependent at the end of the test, whereas the low-level one is not.
    MachineConstructorPtr const pre_existing =
        StandardMachineConstructorFactory::instance().new_pre_existing_machine_constructor(
            compiler(), 2, new MachineProcess(chain_machine(), true, F), chain_machine());
    struct Row {
        char const* name;
        MachineConstructorPtr constructor;
        MachineType type;
        bool leaf_compression;
        bool low_level_constructible;
    };
    // The finalising constructor wraps the low-level one but does not pass on these three answers:
    // it reports a high-level machine and false for both flags.
    for (Row const& row : {Row{"low-level", low, LowLevelMachine, true, true},
                           Row{"finalising", finalising, HighLevelMachineType, false, false},
                           Row{"pre-existing", pre_existing, LowLevelMachine, true, false}}) {
        EXPECT_EQ(row.constructor->machine_type(), row.type) << row.name;
        EXPECT_EQ(row.constructor->needs_leaf_compression(), row.leaf_compression) << row.name;
        EXPECT_EQ(row.constructor->is_low_level_constructible(), row.low_level_constructible) << row.name;
    }
    EXPECT_EQ(StandardMachineConstructorFactory::instance().kind(), 0);
    EXPECT_FALSE(low->is_model_dependent());
    EXPECT_TRUE(low->is_prioritise_safe());
    EXPECT_TRUE(low->constructor_dependencies().empty());
    // The finalising constructor takes the inner constructor's process and flags, and depends on it alone.
    EXPECT_EQ(finalising->root_process(), low->root_process());
    EXPECT_EQ(finalising->constructor_dependencies(), std::vector<MachineConstructorPtr>{low});
    // The pre-existing one takes the machine process's model.
    EXPECT_TRUE(pre_existing->is_model_dependent());
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
