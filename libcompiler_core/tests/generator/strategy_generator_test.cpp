// The strategy generator's decisions, as the kind of constructor each process
// tree becomes, and its protocol: shared decisions of named processes, open
// recursive names, numbering, naming, tasks, cancellation and depth.

#include <functional>
#include <pthread.h>

#include <gtest/gtest.h>

#include "errors/graphing_errors.h"
#include "generator/generator_fixture.h"
#include "options/compiler_options.h"
#include "processes/compressed_process.h"
#include "processes/lazy_process.h"
#include "runtime/cancellation.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

TEST(StrategyGenerator, DecisionsOfProcessTrees)
{
    struct Row {
        char const* name;
        // A function rather than a finished tree, because names and words come from the compiler
        // and fixture made for the row.
        std::function<ProcessPtr(GeneratorTest&)> tree;
        char const* expected;
        bool mixed_level_allowed = true;
        char const* recursive_high_level = "on";
        // No compression is applied on its own (leaf compressions of high-level machines aside).
        bool uncompressed = false;
    };
    // The expected kind is that of the root. Roots above the explicit level are wrapped in a
    // finaliser, hence "finalising(...)"; explicit, compressed and stored ones are not.
    // Neighbouring rows often differ in one setting or argument only, to show what tips the
    // decision: a second mixed-level argument keeps a choice mixed-level, while a low-level one
    // beside it makes the choice high-level.
    std::vector<Row> const rows{
        {"a choice over two mixed-level arguments", [](GeneratorTest& t) { return t.choice(t.mixed(), t.mixed()); },
         "finalising(mixed-level)"},
        {"a choice over a mixed-level and a low-level argument",
         [](GeneratorTest& t) { return t.choice(t.mixed(), t.x()); }, "finalising(high-level)"},
        {"a parallel composition of low-level arguments", [](GeneratorTest& t) { return t.parallel(t.x(), t.x()); },
         "finalising(high-level)"},
        {"a parallel composition of mixed-level arguments",
         [](GeneratorTest& t) { return t.parallel(t.mixed(), t.mixed()); }, "finalising(high-level)"},
        {"low-level arguments without a preference", [](GeneratorTest& t) { return t.prefix(t.choice(t.x(), t.x())); },
         "low-level"},
        {"a prefix over a parallel composition", [](GeneratorTest& t) { return t.mixed(); }, "finalising(mixed-level)"},
        {"the same without mixed level", [](GeneratorTest& t) { return t.choice(t.mixed(), t.mixed()); }, "low-level",
         false},
        {"a forced process whose arguments are all low-level constructible",
         [](GeneratorTest& t) {
             // P returns to itself below a prefix. The parallel composition, high-level when it
             // stands alone, is here explored as part of P's explicit machine, because its
             // arguments allow that.
             t.define("P", t.choice(t.prefix(t.named("P")), t.parallel(t.x(), t.x())));
             return t.named("P");
         },
         "low-level"},
        {"a forced process over a big stored machine",
         [](GeneratorTest& t) {
             // The machine has 101 states and 100 transitions, too many to be absorbed, so it
             // stays a leaf and P becomes mixed-level.
             t.define("P", t.choice(t.prefix(t.named("P")), new MachineProcess(big_machine(), true, Default)));
             return t.named("P");
         },
         "finalising(mixed-level)"},
        {"the same without mixed level",
         [](GeneratorTest& t) {
             // With no mixed level to hold the big machine as a leaf, P becomes explicit in spite
             // of the size.
             t.define("P", t.choice(t.prefix(t.named("P")), new MachineProcess(big_machine(), true, Default)));
             return t.named("P");
         },
         "low-level", false},
        {"a compressed process in a forced context",
         [](GeneratorTest& t) {
             // P is explored as one explicit machine, compressed argument included. The flag at
             // the end of the row makes the loop below check that no compression constructor was
             // made.
             t.define("P", t.choice(t.prefix(t.named("P")), new CompressedProcess(Normalise(), t.x())));
             return t.named("P");
         },
         "low-level", true, "on", true},
        {"a compressed process", [](GeneratorTest& t) { return new CompressedProcess(Normalise(), t.x()); },
         "compressed"},
        {"a static recursion",
         [](GeneratorTest& t) {
             // R recurs as an argument of the sequence itself, not below a prefix, so the loop can
             // be tied between components of a high-level machine.
             t.define("R", t.sequence(t.high(), t.named("R")));
             return t.named("R");
         },
         "finalising(recursive high-level)"},
        {"the same with compiler.recursive_high_level off",
         [](GeneratorTest& t) {
             t.define("R", t.sequence(t.high(), t.named("R")));
             return t.named("R");
         },
         "low-level", true, "off"},
        {"a stored machine", [](GeneratorTest&) { return new MachineProcess(big_machine(), true, Default); },
         "pre-existing"},
    };
    for (Row const& row : rows) {
        // Set for every row, so the "off" of one row does not carry over to the next.
        ASSERT_EQ(Options::set_value("compiler.recursive_high_level", row.recursive_high_level), "");
        // Several rows define P or R, so each needs a compiler of its own.
        GeneratorTest test;
        test.compiler().set_mixed_level_allowed(row.mixed_level_allowed);
        MachineConstructorPtr const constructor = test.generate(row.tree(test));
        EXPECT_EQ(kind_of(*constructor), row.expected) << row.name;
        // Goes through everything the generator made, as an unwanted constructor could sit below a
        // root of the right kind.
        for (MachineConstructorPtr const& made : test.generator().constructors()) {
            // A compression inside an explicit machine is not applied on its own.
            if (row.uncompressed) {
                EXPECT_EQ(dynamic_cast<CompressedMachineConstructor*>(made.get()), nullptr) << row.name;
            }
            if (std::string(row.recursive_high_level) == "off") {
                EXPECT_NE(kind_of(*made), "recursive high-level") << row.name;
            }
        }
    }
    Options::reset_value("compiler.recursive_high_level");
}

TEST(StrategyGenerator, CombiningEventTypesIntersects)
{
    struct Row {
        EventType a, b, combined;
    };
    // Any is neutral, NoEvents absorbs everything, and Visible with Tau leaves NoEvents because
    // they have nothing in common.
    for (Row const& row :
         {Row{Any, Visible, Visible}, Row{Tau, Any, Tau}, Row{Any, Any, Any}, Row{Visible, Visible, Visible},
          Row{Tau, Tau, Tau}, Row{Visible, Tau, NoEvents}, Row{NoEvents, Any, NoEvents}, Row{Any, NoEvents, NoEvents},
          Row{NoEvents, NoEvents, NoEvents}})
        EXPECT_EQ(combine_event_types(row.a, row.b), row.combined) << int(row.a) << " " << int(row.b);
}

TEST(StrategyGenerator, ANamedProcessUsedTwiceIsDecidedOnce)
{
    // Made before the generation, so that the task's status lines are recorded.
    MonitorScope scope;
    GeneratorTest test;
    test.define("P", test.prefix(test.parallel(test.x(), test.x())));
    MachineConstructorPtr const root = test.generate(op("root", parallel_shape(2), {test.named("P"), test.named("P")}));
    // The root, then P's definition once: the prefix, the parallel composition and its two arguments.
    std::vector<std::string> const lines =
        scope.monitor.record("Generating machine constructors for root").status_lines;
    ASSERT_EQ(lines.size(), 1u);
    // Deciding P once for each use would give 1 + 4 + 4 = 9 visits instead of 5. Searching
    // backwards from position 0 matches only at the start of the line, which leaves the number of
    // machines open.
    EXPECT_EQ(lines[0].rfind("Visited 5 processes generating ", 0), 0u) << lines[0];
    MachineConstructorPtr const named = test.generator().constructor_for_name(test.id("P"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->root_process_name(), test.id("P"));
    // The root is a finaliser, so its only dependency is the high-level machine, whose two
    // components are compared next.
    MachineConstructor const& high_level = *root->constructor_dependencies().front();
    ASSERT_EQ(high_level.constructor_dependencies().size(), 2u);
    EXPECT_EQ(high_level.constructor_dependencies()[0], high_level.constructor_dependencies()[1]);
    // Components of a high-level machine are not finalised.
    EXPECT_EQ(kind_of(*high_level.constructor_dependencies()[0]), "mixed-level");
}

TEST(StrategyGenerator, ARecursiveNameMetWhileOpenTakesItsOpenDecision)
{
    MonitorScope scope;
    GeneratorTest test;
    // R is met again while its own definition is still being decided. Walking into the definition
    // a second time would never end.
    test.define("R", op("seq", sequence_shape(), {leaf("X", {}, true, true), test.named("R")}));
    MachineConstructorPtr const root = test.generate(test.named("R"));
    // The definition once (the composition and X), the inner R taken from the open names.
    EXPECT_EQ(scope.monitor.record("Generating machine constructors for R")
                  .status_lines.back()
                  .rfind("Visited 2 processes generating ", 0),
              0u);
    EXPECT_EQ(kind_of(*root), "finalising(recursive high-level)");
    EXPECT_EQ(root->root_process_name(), test.id("R"));
    // The name leads to the recursive machine, not to its finaliser, although both carry R as
    // their root process name.
    EXPECT_EQ(test.generator().constructor_for_name(test.id("R")), root->constructor_dependencies().front());
}

TEST(StrategyGenerator, APreConstructedDecisionIsReturnedAsItIs)
{
    GeneratorTest test;
    MachineConstructorPtr const first = test.generate(test.x());
    std::size_t const made = test.generator().constructors().size();
    StrategyGenerator::PartialMachine decision;
    decision.set_pre_constructed(first);
    // The process passed is a new leaf with another word, yet the constructor is returned
    // unchanged: a pre-constructed decision does not look at it.
    EXPECT_EQ(test.generator().partial_machine_to_constructor(decision, test.x()), first);
    EXPECT_EQ(test.generator().constructors().size(), made);
    decision.set_low_level();
    // Numbers are given out in order from 0, so the next constructor's id equals the number made
    // before it.
    EXPECT_EQ(test.generator().partial_machine_to_constructor(decision, test.x())->constructor_id(), made);
}

TEST(StrategyGenerator, ConstructorsAreNumberedFromZeroAndNamedConstructorsStoredByName)
{
    GeneratorTest test;
    test.define("P", test.prefix(test.parallel(test.x(), test.x())));
    MachineConstructorPtr const root = test.generate(test.named("P"));
    std::vector<unsigned int> ids;
    for (MachineConstructorPtr const& constructor : test.generator().constructors())
        ids.push_back(constructor->constructor_id());
    std::vector<unsigned int> expected(ids.size());
    for (unsigned int i = 0; i < expected.size(); ++i)
        expected[i] = i;
    // The list runs in order of creation, and an id equals the position in it, without gaps.
    EXPECT_EQ(ids, expected);
    MachineConstructorPtr const named = test.generator().constructor_for_name(test.id("P"));
    // The root finalises P's machine; the name is stored for the machine itself.
    EXPECT_EQ(root->constructor_dependencies().front(), named);
    EXPECT_EQ(named->root_process_name(), test.id("P"));
    EXPECT_EQ(root->root_process_name(), test.id("P"));
    // Once P has a constructor, no partial decision is found under its name.
    EXPECT_EQ(test.generator().partial_machine_for_name(test.id("P")), nullptr);
}

TEST(StrategyGenerator, TheTaskReportsEveryThousandVisitsAndAtTheEnd)
{
    MonitorScope scope;
    GeneratorTest test;
    // One leaf and 2500 prefixes make 2501 visits, so there are reports at 1000 and 2000 and a
    // last one at 2501. The outermost prefix, number 2499, names the task.
    ProcessPtr process = leaf("STOP");
    for (unsigned int i = 0; i < 2500; ++i)
        process = op("a -> " + std::to_string(i), prefix_shape(), {process});
    test.generate(process);
    // The machine count stays 0 because prefixes over low-level processes are merely decided; no
    // inner process needs a constructor of its own.
    EXPECT_EQ(scope.monitor.record("Generating machine constructors for a -> 2499").status_lines,
              (std::vector<std::string>{"Visited 1000 processes generating 0 machines",
                                        "Visited 2000 processes generating 0 machines",
                                        "Visited 2501 processes generating 0 machines"}));
}

TEST(StrategyGenerator, AFiredCancellerStopsTheWalk)
{
    TestSession session;
    Canceller canceller;
    // Built by hand rather than through the fixture, so that the canceller can be passed in.
    Compiler compiler(session, FD, nullptr, &canceller);
    ParallelExecution::JobScheduler scheduler(0, nullptr);
    ProcessGraph graph(compiler);
    StrategyGenerator generator(compiler, graph, scheduler);
    ProcessPtr const process = leaf("STOP");
    graph.graph_process(process);
    // Fired only after graphing, so that the exception can come only from the generator's walk.
    canceller.cancel();
    EXPECT_THROW(generator.generate_constructor(process), CancelledException);
}

// Expands to a process of its own word.
class WordLazyProcess : public LazyProcess {
public:
    WordLazyProcess(Context& context, std::string word) : LazyProcess(context), word_(std::move(word)) {}
    ProcessPtr clone(bool) const override { return new WordLazyProcess(context(), word_); }

protected:
    ProcessPtr expand() const override { return leaf(word_); }

private:
    std::string word_;
};

TEST(StrategyGenerator, ALazilyExpandedProcessIsRefusedNamingTheProcess)
{
    // Declared outside the loop, so the context outlives every process that refers to it.
    LazyProcess::Context context(nullptr);
    // Tried as the root and as an argument of a choice: the error must name the lazy process in
    // both cases, not the tree around it.
    for (bool nested : {false, true}) {
        GeneratorTest test;
        ProcessPtr const lazy = new WordLazyProcess(context, "L");
        ProcessPtr const root = nested ? ProcessPtr(test.choice(test.x(), lazy)) : lazy;
        try {
            test.generate(root);
            FAIL() << nested;
        } catch (LazyProcessCompilationError const& error) {
            EXPECT_EQ(error.process(), lazy) << nested;
            // The word is used only when the process expands, so the "L" in the message shows that
            // the error prints the expansion.
            EXPECT_EQ(test.printed(error), "The lazily expanded process:\n    L\ncannot be compiled into a machine.");
        }
    }
}

// Runs the function on a thread with an 8 MB stack.
void on_thread_with_8_mb_stack(std::function<void()> function)
{
    // A fixed stack size makes the depth tests independent of the stack limit of the thread that
    // runs them.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8u << 20);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes.
    // The function travels as a pointer to the parameter, which stays valid because the thread is
    // joined before this returns.
    auto body = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    // On failure this leaves only the helper. The caller goes on with a state count of 0 and fails
    // its own check as well.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &function), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(StrategyGenerator, ATreeAHundredThousandLevelsDeepIsGraphedDecidedAndBuilt)
{
    // Every level is kept here too, so that the tree is freed level by level.
    std::vector<ProcessPtr> levels{leaf("STOP")};
    // Each level has one transition, with event 2, to the level below, so every level is one state
    // of the final machine.
    for (unsigned int i = 0; i < 100000; ++i) {
        TestProcessPtr const level = op("a" + std::to_string(i), prefix_shape(), {levels.back()});
        level->set_transitions({{2, levels.back()}});
        levels.push_back(level);
    }
    unsigned int states = 0;
    // The stack offers about 83 bytes a level (8388608 / 100000), too little for a call per level,
    // so graphing, deciding and building must all work without recursion in depth. The fixture
    // lives inside the function, so its destruction is held to the same limit.
    on_thread_with_8_mb_stack([&] {
        GeneratorTest test;
        MachineConstructorPtr const constructor = test.generate(levels.back());
        // The scheduler has no workers, so the constructor is run by hand.
        constructor->execute();
        states = constructor->constructed_machine()->view_as_tabular_enumerated_machine()->state_count();
    });
    // One state for each of the 100000 prefixes and one for STOP.
    EXPECT_EQ(states, 100001u);
    // Freed from the outermost level inwards. The vector still holds the level below each one
    // removed, so no destructor sets off a chain of 100000 others.
    while (!levels.empty())
        levels.pop_back();
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing

namespace Corvane::ProcessCompiler::Testing {
namespace {

TEST(StrategyGenerator, AChainOfAHundredThousandNamesIsGraphedDecidedAndBuilt)
{
    unsigned int states = 0;
    on_thread_with_8_mb_stack([&] {
        GeneratorTest test;
        // N0 = a -> N1, ..., N99999 = a -> STOP.
        unsigned int const count = 100000;
        // All names get their ids first, because each definition refers to the id of the next one.
        std::vector<unsigned int> ids(count);
        for (unsigned int i = 0; i < count; ++i)
            ids[i] = test.id("N" + std::to_string(i));
        for (unsigned int i = 0; i < count; ++i) {
            // The last round, with i = 99999, has no next name and ends in STOP, although its word
            // still mentions N100000.
            ProcessPtr const next = i + 1 < count ? ProcessPtr(new NamedProcess(ids[i + 1])) : ProcessPtr(leaf("STOP"));
            TestProcessPtr const definition = op("a -> N" + std::to_string(i + 1), prefix_shape(), {next});
            // The transition leads to the named process, not to its definition, so exploring has
            // to look up a name at every step. The definitions do not contain one another, and no
            // list of levels is needed to free them.
            definition->set_transitions({{2, next}});
            test.compiler().add_named_process(ids[i], definition);
        }
        MachineConstructorPtr const constructor = test.generate(new NamedProcess(ids[0]));
        constructor->execute();
        states = constructor->constructed_machine()->view_as_tabular_enumerated_machine()->state_count();
    });
    // The names add no states of their own: 100000 definitions and STOP.
    EXPECT_EQ(states, 100001u);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
