#pragma once

// An assertion: one check of a script (refinement, deadlock or divergence
// freedom, determinism, a trace), from a session's script, parsed from text,
// or built over machines. Executing it compiles its processes once and runs
// the check on the caller's thread; afterwards it tells whether it passed and
// which counterexamples show a failure.

#include <memory>
#include <string>
#include <vector>

#include "orvel/export.h"
#include "orvel/tasks/progress_reporter.h"

namespace Orvel {
class Canceller;
}

namespace Orvel::Assertions {

class AssertionFactory;
class Counterexample;
class Progress;

// Held through shared pointers; copies share one record. Executions of one
// assertion run one after the other. progress() may be polled from any thread
// while execute runs; passed() and counterexamples() are for after it.
class ORVEL_EXPORT Assertion {
public:
    virtual ~Assertion();

    // Compiles the assertion's processes (the first time) and runs the check.
    // InputFileError when the script's processes do not compile;
    // CancelledError when the canceller (may be null) stopped it, which keeps
    // nothing of that run: a later execute runs the check again. Each call
    // makes a new task, "Checking " and the assertion's text, for the active
    // progress reporter.
    void execute(Canceller* canceller = nullptr);
    // PreconditionError "execute() must be called first." before an execute
    // compiled the assertion.
    bool passed() const;
    // The counterexamples of the run that completed, in the order the check
    // found them; the same objects on every call. Same precondition as passed().
    const std::vector<std::shared_ptr<Counterexample>>& counterexamples() const;
    // How far the check has got; empty before an execute compiled the assertion.
    std::shared_ptr<Progress> progress() const;
    // The assertion as the script writes it; "<dynamic assertion>" for one
    // built over machines.
    std::string to_string() const;
    // The task of the last execute; ProgressReporter::INVALID_TASK before.
    TaskId root_task_id() const;

    // liborvel's own record of the assertion; opaque to programs.
    struct Data;

protected:
    // No record yet: only liborvel makes assertions this way.
    Assertion();

    std::shared_ptr<Data> data_;

private:
    friend class AssertionFactory;
};

} // namespace Orvel::Assertions
