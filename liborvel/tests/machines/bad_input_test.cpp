// Bad input across the interface: each case raises an error of its class and
// text, loses nothing and does not crash. Each runs in a process of its own,
// since one of them ends the library.

#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/precondition.h"
#include "api/semantic_model.h"
#include "machines_fixture.h"
#include "runtime/task.h"

namespace Orvel {
namespace {

using Testing::precondition_text;
using Testing::Thrown;
using Testing::thrown_by;

// `seen` runs the case and answers what it raised.
struct Case {
    char const* name;
    std::function<Thrown()> seen;
    Thrown expected;
};

std::shared_ptr<LTS::Machine> explicit_machine()
{
    return LTS::MachineImplementation::construct(Testing::explicit_machine());
}

// Calls `action` from within the task_started callback of an active reporter.
class CallingReporter : public ProgressReporter {
public:
    explicit CallingReporter(std::function<void()> action) : action_(std::move(action)) {}
    void task_started(TaskId, TaskId, const std::string&) override { action_(); }

private:
    std::function<void()> action_;
};

void make_a_task_under(ProgressReporter& reporter)
{
    reporter.activate();
    auto* task = new Corvane::Task("task", nullptr, false);
    task->mark_as_finished(false);
    reporter.deactivate();
}

std::vector<Case> const cases = {
    {"afters with event 0",
     [] {
         auto const machine = explicit_machine();
         return thrown_by([&] { machine->afters(*machine->root_node(), LTS::INVALID_EVENT); });
     },
     {"PreconditionError",
      precondition_text(FunctionText::machine_afters, "afters() may not be called with INVALID_EVENT")}},
    {"a node of another machine",
     [] {
         auto const machine = explicit_machine();
         auto const other = explicit_machine()->root_node();
         return thrown_by([&] { machine->initials(*other); });
     },
     {"PreconditionError", precondition_text(FunctionText::machine_initials, foreign_node_message)}},
    {"a model value of 9",
     [] {
         return thrown_by([] {
             LTS::checked_compiler_semantic_model(static_cast<LTS::SemanticModel>(9),
                                                  FunctionText::has_trace_assertion_constructor);
         });
     },
     {"PreconditionError",
      precondition_text(FunctionText::has_trace_assertion_constructor, "unknown semantic model 9")}},
    {"an operation after library_exit",
     [] {
         auto const machine = explicit_machine();
         library_exit();
         return thrown_by([&] { machine->root_node(); });
     },
     {"PreconditionError", precondition_text(FunctionText::machine_root_node, library_exited_message)}},
    {"activate called inside a callback",
     [] {
         // The callback sees the error, and the task is made all the same.
         ProgressReporter other;
         Thrown seen;
         CallingReporter reporter([&] { seen = thrown_by([&] { other.activate(); }); });
         make_a_task_under(reporter);
         return seen;
     },
     {"PreconditionError", precondition_text(FunctionText::reporter_activate, inside_callback_message)}},
    {"a callback that throws",
     [] {
         CallingReporter reporter([] { throw std::runtime_error("the reporter failed"); });
         Thrown const seen = thrown_by([&] { make_a_task_under(reporter); });
         reporter.deactivate();
         return seen;
     },
     {"std::runtime_error", "the reporter failed"}},
};

using BadInputDeathTest = ::testing::Test;

TEST_F(BadInputDeathTest, EachCaseRaisesItsErrorAndTheProcessGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::expect_thrown_in_own_process(c.seen, c.expected);
    }
}

} // namespace
} // namespace Orvel
