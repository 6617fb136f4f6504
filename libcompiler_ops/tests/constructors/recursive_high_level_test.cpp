// The recursive high-level constructor over CSP processes: the formats of
// sequential-composition and exception recursions, the leaves they switch on
// and reset, its status lines, and, through the strategy generator, whole
// recursions whose machines must behave as the processes explored plainly.

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "constructors/recursive_high_level_machine_constructor.h"
#include "constructors/standard_machine_constructor_factory.h"
#include "csp/exception_operator.h"
#include "csp/internal_choice_process.h"
#include "csp/sequential_composition_process.h"
#include "generator/strategy_generator.h"
#include "graph/process_graph.h"
#include "lts/high_level_machine.h"
#include "processes/named_process.h"
#include "runtime/job_scheduler.h"
#include "support/compiler_fixtures.h"
#include "support/fd_reference.h"
#include "support/process_helpers.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using CSP::TICK;
using Rule = HighLevelMachine::UnCompiledRule;

ProcessPtr skip()
{
    return prefix(TICK, CSP::STOP);
}
ProcessPtr sequence(ProcessPtr const& left, ProcessPtr const& right)
{
    return new CSP::SequentialCompositionProcess(left, right);
}
ProcessPtr exception(unsigned int event, ProcessPtr const& left, ProcessPtr const& right)
{
    return apply(new CSP::ExceptionOperator(BitSet{event}), {left, right});
}
ProcessPtr internal(std::vector<ProcessPtr> const& arguments)
{
    return new CSP::InternalChoiceProcess(array_of(arguments));
}

class RecursiveHighLevelTest : public ::testing::Test {
protected:
    RecursiveHighLevelTest() : compiler_(session_, FD, nullptr, nullptr) {}

    ProcessPtr name(std::string const& word) { return new NamedProcess(id(word)); }
    unsigned int id(std::string const& word) { return session_.compile_proc_name(word_name(word)); }
    void define(std::string const& word, ProcessPtr const& definition)
    {
        compiler_.add_named_process(id(word), dynamic_cast<CompilableProcess*>(definition.get()));
    }
    static StandardMachineConstructorFactory const& factory() { return StandardMachineConstructorFactory::instance(); }

    // The recursive high-level constructor of the root over low-level leaves, built with the leaves.
    boost::intrusive_ptr<RecursiveHighLevelMachineConstructor> built(ProcessPtr const& root,
                                                                     std::vector<ProcessPtr> const& leaves)
    {
        auto table = std::make_unique<LeafTable>();
        for (ProcessPtr const& leaf : leaves) {
            MachineConstructorPtr const constructor =
                factory().new_low_level_constructor(compiler_, static_cast<unsigned int>(table->size()), leaf);
            constructor->execute();
            table->emplace(leaf, constructor);
        }
        boost::intrusive_ptr<RecursiveHighLevelMachineConstructor> const constructor =
            static_cast<RecursiveHighLevelMachineConstructor*>(
                factory().new_recursive_high_level_constructor(compiler_, 10, root, table).get());
        constructor->execute();
        return constructor;
    }
    // The leaf index of the process: its position among the constructor's dependencies.
    static unsigned int leaf_index(RecursiveHighLevelMachineConstructor const& constructor, ProcessPtr const& leaf)
    {
        MachineConstructorPtr const& leaf_constructor = constructor.leaves().at(leaf);
        auto const& dependencies = constructor.constructor_dependencies();
        return static_cast<unsigned int>(std::find(dependencies.begin(), dependencies.end(), leaf_constructor) -
                                         dependencies.begin());
    }
    static HighLevelMachine& machine_of(MachineConstructor const& constructor)
    {
        return *constructor.constructed_machine()->view_as_high_level_machine();
    }
    // The finished machine behaves as the root explored plainly.
    bool behaves_as_root(MachinePtr const& machine, ProcessPtr const& root)
    {
        machine->view_as_high_level_machine()->compile(nullptr, &scheduler_);
        return fd_equivalent(explore_processes(compiler_, new MachineProcess(machine, false, T)), 0,
                             explore_processes(compiler_, root), 0);
    }

    OpsTestSession session_;
    Compiler compiler_;
    ParallelExecution::JobScheduler scheduler_{2, nullptr};
};

TEST_F(RecursiveHighLevelTest, ASequentialRecursionBecomesALoopOfFormatsThatResetsItsLeaf)
{
    // X = (a -> SKIP) ; X
    ProcessPtr const body = prefix(A, skip());
    define("X", sequence(body, name("X")));
    auto const constructor = built(name("X"), {body});
    HighLevelMachine& machine = machine_of(*constructor);
    std::deque<HighLevelMachine::UnCompiledFormat> const& formats = machine.uncompiled_formats();
    EXPECT_EQ(machine.uncompiled_root_format(), 0u);
    EXPECT_EQ(formats.at(0).components, std::vector<std::uint32_t>{0});
    unsigned int into_x = 0;
    for (auto const& format : formats)
        for (Rule const& rule : format.rules) {
            // Only the termination of the leaf leads back to X, which starts afresh.
            bool const terminates = rule.component_events.size() == 1 && rule.component_events[0].event == TICK;
            EXPECT_EQ(rule.target_format == 0, terminates);
            EXPECT_EQ(rule.reset_components, terminates ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
            EXPECT_EQ(rule.event, terminates ? TAU : rule.component_events.at(0).event);
            into_x += terminates ? 1 : 0;
        }
    EXPECT_GT(into_x, 0u);
    EXPECT_EQ(machine.component_machines().size(), 1u);
    EXPECT_TRUE(behaves_as_root(constructor->constructed_machine(), name("X")));
}

TEST_F(RecursiveHighLevelTest, AnExceptionRecursionCompilesTheSameWay)
{
    // X = (a -> b -> STOP) [| {b} |> X
    ProcessPtr const body = prefix(A, prefix(B, CSP::STOP));
    define("X", exception(B, body, name("X")));
    auto const constructor = built(name("X"), {body});
    HighLevelMachine& machine = machine_of(*constructor);
    EXPECT_EQ(machine.uncompiled_formats().at(0).components, std::vector<std::uint32_t>{0});
    for (auto const& format : machine.uncompiled_formats())
        for (Rule const& rule : format.rules) {
            bool const handled = rule.event == B;
            EXPECT_EQ(rule.target_format == 0, handled);
            EXPECT_EQ(rule.reset_components, handled ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
        }
    EXPECT_TRUE(behaves_as_root(constructor->constructed_machine(), name("X")));
}

// R = (a -> SKIP) ; Q with Q a leaf: named (Q = b -> STOP), or unnamed and
// itself a choice whose arguments are no leaves. Either way the termination
// enters Q's identity format and restarts Q's machine. Only R's format is
// counted as filled.
TEST_F(RecursiveHighLevelTest, ARuleIntoALeafRestartsThatLeaf)
{
    MonitorScope scope;
    define("Q", prefix(B, CSP::STOP));
    for (ProcessPtr const& then : {name("Q"), external({prefix(B, CSP::STOP), prefix(C, CSP::STOP)})}) {
        ProcessPtr const body = prefix(A, skip());
        ProcessPtr const root = sequence(body, then);
        auto const constructor = built(root, {body, then});
        HighLevelMachine& machine = machine_of(*constructor);
        unsigned int const q = leaf_index(*constructor, then);
        std::vector<Rule> into_q;
        for (Rule const& rule : machine.uncompiled_formats().at(0).rules)
            if (rule.event == TAU)
                into_q.push_back(rule);
        ASSERT_EQ(into_q.size(), 1u) << then->to_string(&session_, false);
        EXPECT_EQ(into_q[0].reset_components, std::vector<std::uint32_t>{q});
        EXPECT_EQ(machine.uncompiled_formats().at(into_q[0].target_format).components, std::vector<std::uint32_t>{q});
        EXPECT_TRUE(behaves_as_root(constructor->constructed_machine(), root));
        EXPECT_EQ(scope.monitor.record("Constructing " + root->to_string(&session_, true)).status_lines,
                  (std::vector<std::string>{"Constructed 0 formats", "Constructed 1 formats"}));
    }
}

// The handler of T [| {b} |> T is the leaf T itself: after b it must start
// again from T, not go on from where the first T stopped.
TEST_F(RecursiveHighLevelTest, AHandlerThatIsTheRunningLeafStartsAfresh)
{
    ProcessPtr const t = prefix(A, prefix(B, CSP::STOP));
    ProcessPtr const root = exception(B, t, t);
    auto const constructor = built(root, {t});
    EXPECT_TRUE(behaves_as_root(constructor->constructed_machine(), root));
}

TEST_F(RecursiveHighLevelTest, TheStatusLineCountsTheFormatsFilledEveryTenAndAtTheEnd)
{
    MonitorScope scope;
    // X0 = (a -> SKIP) ; X1, ..., X11 = (a -> SKIP) ; X0: each name's format
    // and its definition's own format (the target of a), 24 filled in all.
    ProcessPtr const body = prefix(A, skip());
    for (unsigned int i = 0; i < 12; ++i)
        define("X" + std::to_string(i), sequence(body, name("X" + std::to_string((i + 1) % 12))));
    auto const constructor = built(name("X0"), {body});
    EXPECT_EQ(machine_of(*constructor).uncompiled_formats().size(), 24u);
    EXPECT_EQ(scope.monitor.record("Constructing X0").status_lines,
              (std::vector<std::string>{"Constructed 0 formats", "Constructed 10 formats", "Constructed 20 formats",
                                        "Constructed 24 formats"}));
    EXPECT_TRUE(behaves_as_root(constructor->constructed_machine(), name("X0")));
}

// What the strategy generator makes of whole recursions, built on a scheduler:
// the root's machine behaves as the root explored plainly.
class GeneratedRecursionTest : public RecursiveHighLevelTest {
protected:
    MachineConstructorPtr generate(ProcessPtr const& root)
    {
        graph_.graph_process(root);
        MachineConstructorPtr const constructor = generator_.generate_constructor(root);
        constructor->wait_for_completion();
        return constructor;
    }
    RecursiveHighLevelMachineConstructor const* recursive_constructor() const
    {
        for (MachineConstructorPtr const& constructor : generator_.constructors())
            if (auto const* recursive = dynamic_cast<RecursiveHighLevelMachineConstructor const*>(constructor.get()))
                return recursive;
        return nullptr;
    }

    ProcessGraph graph_{compiler_};
    StrategyGenerator generator_{compiler_, graph_, scheduler_};
};

// X = ((a -> SKIP) ||| (b -> SKIP)) ; (X |~| (c -> STOP [] a -> STOP)): the
// choice is a leaf that the internal choice enters afresh.
TEST_F(GeneratedRecursionTest, ARecursionWithAnUnnamedLeafEnteredAfresh)
{
    ProcessPtr const choice = external({prefix(C, CSP::STOP), prefix(A, CSP::STOP)});
    define("X", sequence(interleave({prefix(A, skip()), prefix(B, skip())}), internal({name("X"), choice})));
    MachineConstructorPtr const root = generate(name("X"));
    RecursiveHighLevelMachineConstructor const* const recursive = recursive_constructor();
    ASSERT_NE(recursive, nullptr);
    EXPECT_EQ(recursive->leaves().size(), 2u);
    EXPECT_EQ(recursive->leaves().count(choice), 1u);
    EXPECT_TRUE(behaves_as_root(root->constructed_machine(), name("X")));
}

TEST_F(GeneratedRecursionTest, AnExceptionRecursionOverAHighLevelLeaf)
{
    // X = ((a -> b -> STOP) ||| (c -> SKIP)) [| {b} |> X
    define("X", exception(B, interleave({prefix(A, prefix(B, CSP::STOP)), prefix(C, skip())}), name("X")));
    MachineConstructorPtr const root = generate(name("X"));
    ASSERT_NE(recursive_constructor(), nullptr);
    EXPECT_TRUE(behaves_as_root(root->constructed_machine(), name("X")));
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
