/*
 * Evaluates one print statement on Qt's global thread pool and keeps its outcome for readers on
 * other threads. start() claims the object with a flag and queues run(), which calls evaluate()
 * and ends in one of three ways: a stored result, fail() or cancelled(). Each ending stores its
 * data first, then sets the status, and sends evaluation_finished last. The mutex is not held
 * while the session works, so the getters can answer during a long evaluation.
 */
#include "core/input/interactive_print_statement.h"

#include <exception>
#include <functional>
#include <string>

#include <QThreadPool>

#include "assertions/assertion.h"
#include "core/console/interactive_console.h"
#include "core/input/run_reference.h"
#include "core/pretty_print.h"
#include "core/session_action_tracker.h"
#include "errors/compiler_error.h"
#include "expressions/expression.h"
#include "runtime/task.h"

namespace Corvane::GUI {

InteractivePrintStatement::InteractivePrintStatement(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                     ProcessCompiler::Session::PrintStatement const& statement)
    : session_(session), statement_(statement), description_(to_qstring(statement.expression))
{
    // The status is sent from a pool thread, and a queued call can carry only a registered type.
    // The name must match the spelling in the signal's declaration.
    qRegisterMetaType<InteractivePrintStatement::Status>("InteractivePrintStatement::Status");
}

InteractivePrintStatement::~InteractivePrintStatement() = default;

void InteractivePrintStatement::start(InteractiveConsole& console)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    if (evaluation_under_way_)
        return;
    console_ = &console;
    // Reset before the registration, so that a file change or shut-down that
    // cancels the evaluation before it begins is not forgotten.
    canceller_.reset();
    // A refusal leaves evaluation_under_way_ false, so a later start() can try again.
    if (!console.session().action_tracker().register_action(canceller_, false))
        return;
    evaluation_under_way_ = true;
    // mutable lets the lambda give its captured reference away at the end. From a const capture
    // the move would only copy, and the reference left behind could destroy the object on the pool
    // thread.
    std::function<void()> work = [self = sharedFromThis(), this]() mutable {
        try {
            run();
        } catch (...) {
            // run() reports every failure of an evaluation itself; what is left
            // (no memory for a signal) must not reach the pool.
        }
        release_on_gui_thread(std::move(self));
    };
    QThreadPool::globalInstance()->start(std::move(work));
}

void InteractivePrintStatement::run()
{
    InteractiveConsole* console;
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        console = console_;
    }
    // However the evaluation ends: the registration is removed, then the task
    // finished, and a new evaluation may start.
    struct EvaluationEnd {
        InteractivePrintStatement& statement;
        InteractiveConsole* console;
        Corvane::Task* task = nullptr;
        ~EvaluationEnd()
        {
            if (console != nullptr)
                console->session().action_tracker().unregister_action(statement.canceller_);
            if (task != nullptr)
                task->mark_as_finished(false);
            // The flag falls last. If it were cleared first, a new start() could register the same
            // canceller_, and the unregister_action() above would then remove the new evaluation's
            // entry.
            std::lock_guard<std::mutex> const lock(statement.mutex_);
            statement.evaluation_under_way_ = false;
        }
    } end{*this, console};
    // Created after the guard: if this throws, end.task is still null and the destructor only ends
    // the registration and clears the flag.
    end.task = new Corvane::Task("Evaluating " + description_.toStdString(), nullptr, false);
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        evaluation_start_time_ = QDateTime::currentDateTime();
        // result_ is kept: it stays readable until a success replaces it or a cancellation clears
        // it.
        warnings_.clear();
        error_.clear();
    }
    try {
        QString const text = evaluate();
        {
            std::lock_guard<std::mutex> const lock(mutex_);
            result_ = text;
            evaluation_end_time_ = QDateTime::currentDateTime();
        }
        set_status(Evaluated);
        Q_EMIT evaluation_finished(true);
    } catch (CancelledException const&) {
        // Handlers are tried in order, so a cancellation ends here and is not shown as an error.
        cancelled();
    } catch (ProcessCompiler::CompilerError const& error) {
        fail(to_qstring(error.to_string(session_.get(), false)));
    } catch (std::exception const& error) {
        fail(to_qstring(error.what()));
    } catch (...) {
        fail(QStringLiteral("unknown error"));
    }
}

QString InteractivePrintStatement::evaluate()
{
    Q_EMIT evaluation_will_start();
    // The canceller is not passed here but first in evaluate_to_string() below. Exceptions go
    // through to run().
    ProcessCompiler::Session::InteractiveStatementResult const result =
        session_->process_interactive_statement(statement_.expression);
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        for (std::string const& warning : result.warnings)
            warnings_.append(to_qstring(warning));
    }
    // Until here the status is still that of the evaluation before, for example 4 on a second
    // start after a success.
    set_status(Evaluating);
    if (result.expression)
        return to_qstring(result.expression->evaluate_to_string(*session_, &canceller_));
    // An assertion is only written out, not checked. A statement that yields neither part gives an
    // empty text, which run() still counts as Evaluated.
    if (result.assertion)
        return to_qstring(result.assertion->to_string(PrettyPrinter::NullState(), false));
    return {};
}

void InteractivePrintStatement::fail(QString const& error)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        error_ = error;
        // The two-argument arg() fills both places in one pass, so a %2 inside the description
        // stays as it is. For f(1) and the error "bad" the text is "Whilst evaluating f(1):", then
        // "bad" on the next line.
        if (console_ != nullptr)
            console_->insert_before_prompt(QStringLiteral("Whilst evaluating %1:\n%2").arg(description_, error),
                                           InteractiveConsole::ErrorText);
        evaluation_end_time_ = QDateTime::currentDateTime();
    }
    set_status(EvaluationFailed);
    Q_EMIT evaluation_finished(false);
}

// Wipes an earlier success too: after a cancelled second evaluation result() is empty.
void InteractivePrintStatement::cancelled()
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        warnings_.clear();
        error_.clear();
        result_.clear();
        evaluation_start_time_ = QDateTime();
        evaluation_end_time_ = QDateTime();
    }
    set_status(NotEvaluated);
    Q_EMIT evaluation_finished(false);
}

// Call it without holding mutex_, which is not recursive. The signal goes out after the block, so
// that a directly connected slot may call status() without blocking on its own thread's lock.
void InteractivePrintStatement::set_status(Status status)
{
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        status_ = status;
    }
    Q_EMIT status_changed(status);
}

void InteractivePrintStatement::request_cancel()
{
    // With no evaluation under way the request has no lasting effect, since start() resets the
    // canceller.
    canceller_.cancel();
}

InteractivePrintStatement::Status InteractivePrintStatement::status() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return status_;
}

QString InteractivePrintStatement::description() const
{
    // Needs no lock: description_ is const and set in the constructor.
    return description_;
}

QString InteractivePrintStatement::error() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return error_;
}

QStringList InteractivePrintStatement::warnings() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return warnings_;
}

QString InteractivePrintStatement::result() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return result_;
}

QDateTime InteractivePrintStatement::evaluation_start_time() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return evaluation_start_time_;
}

QDateTime InteractivePrintStatement::evaluation_end_time() const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return evaluation_end_time_;
}

} // namespace Corvane::GUI
