// The lazy road over the real bridge: a lazily evaluated process expands one operator at a time, a call
// expands to the session's named process with its body bound in the context, and a clone outlives the
// process it was cloned from; a chain of names that comes back to itself fails; and the strict road over
// the same session: a recursive name registered once, the task's count and the machine's one state.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lts/machine.h"
#include "lts/node.h"

#include "compiler/compiler.h"
#include "compiler/semantic_model.h"
#include "cspm/csp_session.h"
#include "cspm/lazy_csp_process.h"
#include "errors/compiler_error.h"
#include "csp/external_choice_process.h"
#include "expressions/process_expression.h"
#include "processes/named_process.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"
#include "support/transition_system.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

using Testing::explore_machine;
using Testing::TransitionSystem;

class LazyRoad : public ::testing::Test {
protected:
    void SetUp() override { session_.load_string_as_file("lazy.csp", "channel a, b\nP = a -> P\nQ = P\n"); }

    ProcessExpression::LazyResult lazily(std::string const& expression)
    {
        auto [parsed, warnings] = session_.parse_process(expression);
        return parsed->evaluate_to_process_lazily(session_, nullptr);
    }

    CSPSession session_;
};

TEST_F(LazyRoad, AnExternalChoiceExpandsOverTwoLazyProcesses)
{
    auto [context, process] = lazily("a -> STOP [] b -> P");
    ASSERT_NE(dynamic_cast<LazyCSPProcess*>(process.get()), nullptr);
    auto const* choice =
        dynamic_cast<ExternalChoiceProcess const*>(static_cast<LazyProcess&>(*process).inner_process().get());
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->arguments().size(), 2u);
    for (ProcessPtr const& argument : choice->arguments())
        EXPECT_NE(dynamic_cast<LazyCSPProcess const*>(argument.get()), nullptr);
}

TEST_F(LazyRoad, ACallExpandsToTheSessionsNamedProcessAndBindsItsBody)
{
    auto [context, process] = lazily("Q"); // Q stands for P
    ProcessPtr const& inner = static_cast<LazyProcess&>(*process).inner_process();
    auto const* named = dynamic_cast<NamedProcess const*>(inner.get());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(inner, session_.named_process_for_proc_name(named->name()));
    ProcessPtr body = context->process_for_name(named->name());
    ASSERT_NE(body, nullptr);
    // A second call of the same name keeps the first binding.
    auto [other, again] = lazily("P");
    EXPECT_EQ(static_cast<LazyProcess&>(*again).inner_process(), inner);
}

TEST_F(LazyRoad, ACloneOutlivesTheOriginal)
{
    auto [context, process] = lazily("a -> P");
    ProcessPtr clone = process->clone(false);
    std::uint64_t hash = process->hash_code();
    process.reset();
    EXPECT_EQ(clone->hash_code(), hash);
}

// Keeps the status lines of every task, in order; deletes finished tasks as the silent monitor does.
class RecordingTaskMonitor : public TaskMonitor {
public:
    // The shared monitor while it lives; a silent one again after.
    struct Installed {
        explicit Installed(std::vector<std::string>& lines)
        {
            TaskMonitor::set_shared_task_monitor(new RecordingTaskMonitor(lines));
        }
        ~Installed() { TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor()); }
    };

    explicit RecordingTaskMonitor(std::vector<std::string>& lines) : lines_(lines) {}
    void task_added(Task*) override {}
    void task_finished(Task* task) override { delete task; }
    void task_message_output(Task*, std::string const&) override {}
    void task_progress_updated(Task*) override {}
    void task_status_line_updated(Task* task) override
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(task->get_status_line());
    }

private:
    std::mutex mutex_;
    std::vector<std::string>& lines_;
};

TEST_F(LazyRoad, StrictEvaluationOfARecursiveNameRegistersItOnceAndGivesOneStateAndOneTransition)
{
    auto [parsed, warnings] = session_.parse_process("P");
    std::vector<std::string> lines;
    Compiler compiler(session_, SemanticModel::T, nullptr, nullptr);
    ProcessPtr root;
    {
        RecordingTaskMonitor::Installed recording(lines);
        root = parsed->evaluate_to_process_strictly(compiler);
    }
    EXPECT_EQ(lines, std::vector<std::string>{"Found 2 processes including 1 names"});
    ASSERT_EQ(root->kind(), NamedProcessKind);
    ProcessPtr const body = compiler.process_for_name(static_cast<NamedProcess const&>(*root).name());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->kind(), PrefixProcessKind);

    compiler.add_process_to_compile(root);
    compiler.run();
    TransitionSystem const machine = explore_machine(*compiler.machine_for_process(root));
    EXPECT_EQ(machine.state_count(), 2u) << machine.text(); // the final state and P's one state
    EXPECT_EQ(machine.transitions(TransitionSystem::initial_state).size(), 1u) << machine.text();
}

// A chain of names that comes back to itself is an error when the lazy process is first expanded.
TEST_F(LazyRoad, ACyclicChainOfNamesFailsTheExpansion)
{
    session_.load_string_as_file("cycle.csp", "X = Y\nY = X\n");
    auto [context, process] = lazily("X");
    try {
        process->hash_code();
        ADD_FAILURE() << "expanded";
    } catch (PreFormattedError const& e) {
        EXPECT_NE(e.text().find("itself"), std::string::npos) << e.text();
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
