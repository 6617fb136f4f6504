// The partial order reduction strategy end to end over the compiler: which
// reduction machine each check gets and how it is wrapped, the unsupported
// machine error, and cancellation while the reduction machine compiles.

#include <gtest/gtest.h>

#include "assertions/partial_order_reduction_strategy.h"
#include "errors/strategy_errors.h"
#include "lts/mutable_enumerated_machine.h"
#include "por/failures_divergences_partial_order_reduction_machine.h"
#include "processes/machine_process.h"
#include "refinement/constructed_machines.h"
#include "refinement/counterexamples/counterexample_eliding_machine.h"
#include "refinement/refinement_assertion.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"

#include "assertion_fixtures.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using Mode = PartialOrderReductionStrategy::Mode;

// Cancels the canceller when the reduction machine starts compiling.
class CancellingTaskMonitor : public RecordingTaskMonitor {
public:
    // The monitor keeps a reference, so the canceller must outlive it for as long as tasks are
    // still reported to it.
    explicit CancellingTaskMonitor(Canceller& canceller) : canceller_(canceller) {}

    // The base records the task first, so that record() can find it even though this call cancels
    // the compilation.
    void task_added(Task* task) override
    {
        RecordingTaskMonitor::task_added(task);
        // The name has to match exactly, and fired_ limits the cancellation to the first such
        // task. A second compilation under the same monitor therefore adds the same task without
        // being cancelled.
        if (task->get_name() == "Compiling partial-order reduction" && !fired_) {
            fired_ = true;
            canceller_.cancel();
        }
    }

private:
    Canceller& canceller_;
    bool fired_ = false;
};

class Reduction : public ::testing::Test {
protected:
    // The events are numbered in the fixture's own session before a test body runs, so the tables
    // and rules below can use a and b as plain numbers.
    Reduction()
    {
        a = session.compile_event(word_event("a"));
        b = session.compile_event(word_event("b"));
    }

    // a -> STOP ||| b -> STOP as a high-level machine, at its root.
    ProcessPtr interleaving()
    {
        // Each component has one transition, from state 0 to state 1 by its own event. The format
        // places both components side by side, and each rule lets one of them move alone.
        std::vector<MachinePtr> components;
        HighLevelMachine::UnCompiledFormat format;
        format.components = {0, 1};
        for (unsigned int event : {a, b}) {
            boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine({{0, event, 1}}));
            machine->finalise();
            // The component's index is the vector's size before the push_back two lines down: 0
            // for a, then 1 for b. Pushing first would make each rule name the wrong component.
            format.rules.push_back(rule(event, {{static_cast<unsigned int>(components.size()), event}}));
            components.push_back(machine);
        }
        return new MachineProcess(compiled_high_level_machine(components, {format}, nullptr), true, Default);
    }
    // a -> b -> STOP |~| b -> a -> STOP, explicit.
    ProcessPtr explicit_process()
    {
        auto const table = std::make_shared<StateProcess::Table>();
        // State 0 chooses silently between state 1 (a, then b through state 3) and state 2 (b,
        // then a through state 4), and both branches end in state 5, which has no transitions. The
        // traces are those of the interleaving, but after its tau the process offers just one of
        // the two events.
        table->transitions = {{{TAU, 1}, {TAU, 2}}, {{a, 3}}, {{b, 4}}, {{b, 5}}, {{a, 5}}, {}};
        // One flag for each of the six states in the table; a state added there needs another flag
        // here.
        table->memoise.assign(6, true);
        return new StateProcess(table, 0);
    }
    std::unique_ptr<ProcessExpression> expression(ProcessPtr const& process)
    {
        return std::make_unique<PreEvaluatedProcessExpression>(process);
    }
    std::string printed(CompilerError const& error) { return error.to_string(&session, false); }

    TestSession session;
    unsigned int a = 0;
    unsigned int b = 0;
};

// The reduction machine inside an eliding machine with the path; null when the machine is not one.
POR::PartialOrderReductionMachine const* reduction_inside(MachinePtr const& machine,
                                                          std::vector<unsigned int> const& path)
{
    // Null covers three cases: another machine on the outside, another path, or a first component
    // that is not a reduction machine. The result is a borrowed pointer, valid only while the
    // given machine is alive.
    auto const* eliding = dynamic_cast<CounterexampleElidingMachine const*>(machine.get());
    if (eliding == nullptr || eliding->component_path() != path)
        return nullptr;
    return dynamic_cast<POR::PartialOrderReductionMachine const*>(eliding->component_machines()[0].get());
}

bool failures_divergences(POR::PartialOrderReductionMachine const& machine)
{
    // The variant is told by its dynamic type, so a plain reduction machine gives false here.
    return dynamic_cast<POR::FailuresDivergencesPartialOrderReductionMachine const*>(&machine) != nullptr;
}

// Three models in two directions make six rounds, each checking the wrapping and the mode first
// and then the verdict of the engine check.
TEST_F(Reduction, ARefinementReducesTheWatchdogProductInEachModel)
{
    Mode const modes[] = {Mode::standard, Mode::precise, Mode::hybrid, Mode::fast};
    unsigned int round = 0;
    for (SemanticModel model : {T, F, FD}) {
        for (bool forwards : {true, false}) {
            // The counter runs on across both loops, so the six rounds use standard, precise,
            // hybrid, fast, standard, precise. Each mode is met at least once, without running all
            // combinations.
            Mode const mode = modes[round++ % 4];
            SCOPED_TRACE(semantic_model_name(model) + " in mode " + std::to_string(static_cast<int>(mode)));
            {
                std::unique_ptr<ProcessExpression> specification =
                    expression(forwards ? interleaving() : explicit_process());
                std::unique_ptr<ProcessExpression> implementation =
                    expression(forwards ? explicit_process() : interleaving());
                RefinementAssertion assertion(session, specification, model, implementation, "here", "S [= I");
                assertion.set_strategy(PartialOrderReductionStrategy::instance(mode));
                auto const compiled = assertion.compile(nullptr, nullptr);
                // The cast is to a reference, so a check of another type throws and fails the test
                // here.
                auto const& engine = dynamic_cast<Corvane::RefinementAssertion const&>(*compiled);
                // The expected path has two entries because the reduced machine is the product
                // with the watchdog; the property checks below expect {0}.
                auto const* reduction = reduction_inside(engine.implementation(), {0, 1});
                ASSERT_NE(reduction, nullptr);
                // In a refinement both F and FD need the failures-divergences variant, whereas
                // deadlock freedom in F, tested below, gets by with the plain one.
                EXPECT_EQ(failures_divergences(*reduction), model != T);
                EXPECT_EQ(reduction->mode(), mode);
                compiled->execute(nullptr, nullptr);
                // Each refines the other in T; in F and FD only the interleaving refines the explicit process.
                EXPECT_EQ(compiled->passed(), model == T || !forwards) << (forwards ? "forwards" : "backwards");
            }
        }
    }
}

TEST_F(Reduction, DeadlockAndDivergenceFreedomReduceTheProcessItself)
{
    struct Case {
        // Kind 1 builds a deadlock check; the other value used, 3, falls to the else branch and
        // builds a livelock check.
        int kind;
        SemanticModel model;
        bool failures_divergences;
        bool passes;
    };
    // Default is expected to select the same variant as FD. The deadlock checks fail because the
    // interleaving stops after a and b have both happened, and the divergence check passes because
    // neither component has a tau.
    Case const cases[] = {{1, F, false, false}, {1, FD, true, false}, {1, Default, true, false}, {3, FD, true, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " in " + semantic_model_name(c.model));
        std::unique_ptr<ProcessExpression> process = expression(interleaving());
        std::unique_ptr<PropertyCheckAssertion> assertion;
        if (c.kind == 1)
            assertion = std::make_unique<DeadlockFreeAssertion>(session, process, c.model, "here", "P");
        else
            assertion = std::make_unique<LivelockFreeAssertion>(session, process, c.model, "here", "P");
        assertion->set_strategy(PartialOrderReductionStrategy::instance(Mode::fast));
        auto const compiled = assertion->compile(nullptr, nullptr);
        auto const& engine = dynamic_cast<Corvane::PropertyAssertion const&>(*compiled);
        auto const* reduction = reduction_inside(engine.machine(), {0});
        // This has to be an ASSERT, as the next line dereferences the pointer.
        ASSERT_NE(reduction, nullptr);
        EXPECT_EQ(failures_divergences(*reduction), c.failures_divergences);
        compiled->execute(nullptr, nullptr);
        EXPECT_EQ(compiled->passed(), c.passes);
    }
}

TEST_F(Reduction, AnUnsupportedMachineFailsAfterCompilation)
{
    // The same explicit process is accepted as a specification elsewhere in these tests; here it
    // is the machine to be reduced, which the strategy rejects.
    std::unique_ptr<ProcessExpression> process = expression(explicit_process());
    DeadlockFreeAssertion assertion(session, process, F, "file:2", "P :[deadlock free]");
    assertion.set_strategy(PartialOrderReductionStrategy::instance(Mode::hybrid));
    try {
        assertion.compile(nullptr, nullptr);
        // Reached only if compile returns normally, so a missing exception fails the test rather
        // than passing unnoticed.
        ADD_FAILURE() << "compiled";
    } catch (UnsupportedMachineForStrategyError const& error) {
        // The location and the assertion text in the message are the strings given to the
        // constructor above.
        EXPECT_EQ(printed(error), "file:2\n"
                                  "    The compiled machine\n"
                                  "        (Unnamed)\n"
                                  "    produced when checking the assertion\n"
                                  "        P :[deadlock free]\n"
                                  "    is not supported by the strategy\n"
                                  "        partial order reduce");
    }
    // The failed compilation has left the expression with the assertion, unlike a successful one,
    // which releases it.
    EXPECT_NE(assertion.process(), nullptr);
}

TEST_F(Reduction, ACancellationWhileTheReductionCompilesLeavesTheAssertionUncompiled)
{
    Canceller canceller;
    // The monitor refers to the local canceller, so the last line of the test replaces it as the
    // shared monitor before the canceller goes out of scope.
    auto* monitor = new CancellingTaskMonitor(canceller);
    TaskMonitor::set_shared_task_monitor(monitor);
    std::unique_ptr<ProcessExpression> specification = expression(explicit_process());
    std::unique_ptr<ProcessExpression> implementation = expression(interleaving());
    RefinementAssertion assertion(session, specification, F, implementation, "here", "S [F= I");
    assertion.set_strategy(PartialOrderReductionStrategy::instance(Mode::fast));
    {
        // The inner block ends the task's lifetime while the recording monitor is still installed.
        AutoFinishingTask task(new Task("check", nullptr, false));
        EXPECT_THROW(assertion.compile(task.task(), &canceller), CancelledException);
        // The expressions must survive the cancellation, since the second compile below needs them
        // again.
        EXPECT_NE(assertion.specification(), nullptr);
        // The reduction's task has to be finished even though an exception ended the compilation.
        EXPECT_TRUE(monitor->record("Compiling partial-order reduction").finished);

        // The canceller stays cancelled until it is reset. The monitor's own flag is not reset, so
        // the second attempt runs to its end.
        canceller.reset();
        EXPECT_TRUE(assertion.compile(task.task(), &canceller));
        // Success is what releases the expression, so null here contrasts with the check after the
        // cancelled attempt.
        EXPECT_EQ(assertion.specification(), nullptr);
    }
    TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor());
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
