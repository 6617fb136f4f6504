/*
 * Compiles an interactive assertion and checks it on a pool thread, reporting through signals, the
 * console and a task. start() queues a closure that keeps the object alive; run() waits for its
 * turn in the program-wide queue, then calls compile() and check() as the status requires. A timer
 * on the GUI thread prompts progress samples meanwhile. One mutex guards the times and the
 * compilation error, another the samples and the clock, and a third is held for a whole run.
 */
#include "core/input/interactive_assertion.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "assertions/assertion.h"
#include "core/console/interactive_console.h"
#include "core/gui_executor.h"
#include "core/input/assertion_queue.h"
#include "core/input/run_reference.h"
#include "core/pretty_print.h"
#include "core/session_action_tracker.h"
#include "core/task_monitor.h"
#include "errors/compiler_error.h"
#include "refinement/assertion.h"
#include "runtime/task.h"

namespace Corvane::GUI {

namespace {

std::shared_ptr<InteractiveAssertion::Clock const> const system_clock =
    std::make_shared<InteractiveAssertion::Clock const>();

// A timer that lives on the GUI thread is deleted there.
void delete_timer(QTimer* timer)
{
    if (timer == nullptr)
        return;
    if (timer->thread() == QThread::currentThread())
        delete timer;
    else
        timer->deleteLater();
}

// The text of an exception that is neither a compiler error nor a cancellation.
QString failure_text(std::exception_ptr const& failure)
{
    // Rethrowing is how the type behind the pointer becomes known; the pointer must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (std::exception const& error) {
        return to_qstring(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QTime InteractiveAssertion::Clock::time_of_day() const
{
    return QTime::currentTime();
}

std::int64_t InteractiveAssertion::Clock::milliseconds() const
{
    using namespace std::chrono;
    // A steady clock does not jump when the system time is set; its value has meaning only as a
    // difference, as take_sample uses it.
    return duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QDateTime InteractiveAssertion::Clock::date_time() const
{
    return QDateTime::currentDateTime();
}

QDateTime InteractiveAssertion::now() const
{
    std::shared_ptr<Clock const> clock;
    {
        std::lock_guard<std::mutex> const lock(sample_mutex_);
        clock = clock_;
    }
    return clock->date_time();
}

InteractiveAssertion::InteractiveAssertion(std::shared_ptr<ProcessCompiler::Session> const& session,
                                           ProcessCompiler::Assertion& assertion,
                                           std::unique_ptr<ProcessCompiler::Assertion>& owned)
    : session_(session), assertion_(assertion), owned_(std::move(owned)),
      description_(to_qstring(assertion.to_string(PrettyPrinter::NullState(), false))),
      sample_timer_(new QTimer, &delete_timer), clock_(system_clock)
{
    // The signals may be emitted on pool threads, and Qt can queue their arguments to another
    // thread only for registered types.
    qRegisterMetaType<InteractiveAssertion::Status>("InteractiveAssertion::Status");
    qRegisterMetaType<std::pair<QTime, Progress const*>>("std::pair<QTime,const Progress*>");
    sample_timer_->setInterval(1000);
    connect(sample_timer_.get(), &QTimer::timeout, this, &InteractiveAssertion::take_sample);
    // Needs an existing application object. From here on the timer may be started and stopped only
    // on the GUI thread.
    sample_timer_->moveToThread(QCoreApplication::instance()->thread());
}

InteractiveAssertion::~InteractiveAssertion() = default;

void InteractiveAssertion::start(InteractiveConsole& console)
{
    // A run that still waits for its turn has no task, so a second start can pass this test;
    // run_mutex_ then makes it wait, and run() decides by status whether anything is left to do.
    if (task_.load() != nullptr)
        return;
    InteractiveConsole* const target = &console;
    std::function<void()> work = [self = sharedFromThis(), this, target]() mutable {
        try {
            run(target);
        } catch (...) {
            // run() reports every failure of a check itself; what is left (no
            // memory for a signal) must not reach the pool.
        }
        // The closure is mutable so that it can give up its reference here, rather than let the
        // assertion be destroyed on this thread.
        release_on_gui_thread(std::move(self));
    };
    AssertionQueue::instance().thread_pool().start(std::move(work));
}

void InteractiveAssertion::run(InteractiveConsole* console)
{
    std::lock_guard<std::mutex> const run_lock(run_mutex_);
    // Clears a cancel left by an earlier run. It follows the lock, as resetting during another run
    // would undo that run's cancel.
    canceller_.reset();
    Status const initial = status();
    if (initial != NotStarted && initial != Compiled)
        return;
    SessionActionTracker& tracker = console->session().action_tracker();
    if (!tracker.register_action(canceller_, false))
        return;
    AssertionQueue& queue = AssertionQueue::instance();
    // However the run ends: its task is finished, its registration removed and
    // the turn passed on, in that order.
    struct RunEnd {
        InteractiveAssertion& assertion;
        SessionActionTracker& tracker;
        AssertionQueue& queue;
        std::optional<AssertionQueue::Ticket> ticket;
        ~RunEnd()
        {
            if (assertion.task_.load() != nullptr)
                assertion.finish_task(false);
            tracker.unregister_action(assertion.canceller_);
            if (ticket)
                queue.finish_turn(*ticket);
        }
    } end{*this, tracker, queue, std::nullopt};
    console_ = console;
    end.ticket = queue.draw_ticket();
    // Queued is shown only when there is a real wait. The former status must come back, since the
    // tests below choose the work by it: a run that began as Compiled skips compile() and goes to
    // check().
    if (!queue.turn_has_come(*end.ticket)) {
        set_status(Queued);
        queue.wait_for_turn(*end.ticket);
        set_status(initial);
    }
    task_.store(new Corvane::Task("Checking " + description_.toStdString(), nullptr, false));
    if (status() == NotStarted)
        compile();
    if (status() == Compiled)
        check();
}

bool InteractiveAssertion::compile()
{
    set_time(compilation_start_time_, now());
    set_status(Compiling);
    Q_EMIT compilation_will_start();
    bool result = false;
    try {
        compiled_ = assertion_.compile(task_.load(), &canceller_);
        set_status(Compiled);
        result = true;
    } catch (CancelledException const&) {
        // A cancelled compilation returns to the status it began with, so a later start compiles
        // again.
        set_time(compilation_start_time_, QDateTime());
        set_status(NotStarted);
        finish_task(true);
    } catch (ProcessCompiler::CompilerError const& error) {
        fail_compilation(to_qstring(error.to_string(session_.get(), false)));
    } catch (...) {
        fail_compilation(failure_text(std::current_exception()));
    }
    set_time(compilation_end_time_, now());
    Q_EMIT compilation_finished(result);
    return result;
}

void InteractiveAssertion::fail_compilation(QString const& error)
{
    {
        // Stored before the status changes, so a receiver of status_changed can already read the
        // error.
        std::lock_guard<std::mutex> const lock(state_mutex_);
        compilation_error_ = error;
    }
    report_error(QStringLiteral("Whilst compiling %1:\n%2"), error);
    set_status(CompilationFailed);
    finish_task(false);
}

void InteractiveAssertion::check()
{
    if (status() == Checking || status() == Finished)
        return;
    // A cancel noticed only after compiling stops here: the status stays Compiled and no checking
    // signal is emitted.
    if (canceller_.cancelled()) {
        finish_task(false);
        return;
    }
    set_time(checking_start_time_, now());
    set_status(Checking);
    Q_EMIT checking_will_start();
    {
        // Samples count their time from check_start_milliseconds_. The mutex is released before
        // the wait below, because the GUI thread may need it in take_sample.
        std::lock_guard<std::mutex> const lock(sample_mutex_);
        samples_.clear();
        samples_closed_ = false;
        check_start_milliseconds_ = clock_->milliseconds();
    }
    QTimer* const timer = sample_timer_.get();
    GUIExecutor::execute_and_wait([timer] { timer->start(); });
    bool passed = false;
    std::exception_ptr failure;
    try {
        compiled_->execute(task_.load(), &canceller_);
        passed = compiled_->passed();
    } catch (...) {
        // The exception is kept until the timer has been stopped, which must happen whether or not
        // the check threw.
        failure = std::current_exception();
    }
    GUIExecutor::execute_and_wait([timer] { timer->stop(); });
    if (failure) {
        // As after a cancellation: the check can be run again.
        report_error(QStringLiteral("Whilst checking %1:\n%2"), failure_text(failure));
        set_time(checking_start_time_, QDateTime());
        set_status(Compiled);
        finish_task(false);
    } else if (canceller_.cancelled()) {
        set_time(checking_start_time_, QDateTime());
        set_status(Compiled);
        finish_task(true);
    } else {
        // The timer's interval is 1000 ms, so a shorter check could have no sample without this
        // one; it needs compiled_, which is freed below.
        take_sample();
        set_time(checking_end_time_, now());
        set_status(Finished);
        finish_task(false);
        std::lock_guard<std::mutex> const lock(sample_mutex_);
        compiled_.reset();
    }
    {
        std::lock_guard<std::mutex> const lock(sample_mutex_);
        // A tick delivered late finds the samples closed and adds nothing.
        samples_closed_ = true;
    }
    // False also stands for a cancelled or failed check; the status is then Compiled instead of
    // Finished.
    Q_EMIT checking_finished(passed);
}

void InteractiveAssertion::take_sample()
{
    std::unique_lock<std::mutex> lock(sample_mutex_);
    if (samples_closed_ || !compiled_)
        return;
    std::unique_ptr<Progress> progress = compiled_->progress();
    if (!progress)
        return;
    samples_.push_back(
        {clock_->time_of_day(), clock_->milliseconds() - check_start_milliseconds_, std::move(progress)});
    std::pair<QTime, Progress const*> const sample(samples_.back().time_of_day, samples_.back().progress.get());
    // Unlocked before the signal, because a directly connected receiver that calls progress_sample
    // would lock the same mutex again and hang.
    lock.unlock();
    Q_EMIT new_sample_taken(sample);
}

void InteractiveAssertion::finish_task(bool cancelled)
{
    if (Corvane::Task* const task = task_.exchange(nullptr))
        task->mark_as_finished(cancelled);
}

void InteractiveAssertion::report_error(QString const& message, QString const& error)
{
    // Both texts are filled in at once, so a "%2" inside the description is not replaced by the
    // error.
    if (console_ != nullptr)
        console_->insert_before_prompt(message.arg(description_, error), InteractiveConsole::ErrorText);
}

void InteractiveAssertion::set_status(Status status)
{
    status_.store(status);
    Q_EMIT status_changed(status);
}

void InteractiveAssertion::set_time(QDateTime& time, QDateTime const& value)
{
    std::lock_guard<std::mutex> const lock(state_mutex_);
    time = value;
}

void InteractiveAssertion::request_cancel()
{
    // Does not wait for the run to end: one that is queued keeps waiting for its turn before it
    // acts on the cancel.
    canceller_.cancel();
}

QString InteractiveAssertion::compilation_error() const
{
    std::lock_guard<std::mutex> const lock(state_mutex_);
    return compilation_error_;
}

QDateTime InteractiveAssertion::compilation_start_time() const
{
    std::lock_guard<std::mutex> const lock(state_mutex_);
    return compilation_start_time_;
}

QDateTime InteractiveAssertion::compilation_end_time() const
{
    std::lock_guard<std::mutex> const lock(state_mutex_);
    return compilation_end_time_;
}

QDateTime InteractiveAssertion::checking_start_time() const
{
    std::lock_guard<std::mutex> const lock(state_mutex_);
    return checking_start_time_;
}

QDateTime InteractiveAssertion::checking_end_time() const
{
    std::lock_guard<std::mutex> const lock(state_mutex_);
    return checking_end_time_;
}

boost::intrusive_ptr<Corvane::Assertion> InteractiveAssertion::refinement_assertion() const
{
    // Compiles afresh, as compiled_ is gone after a finished check; errors go to the caller.
    return assertion_.compile(nullptr, nullptr);
}

QSharedPointer<Task> InteractiveAssertion::task() const
{
    Corvane::Task* const task = task_.load();
    TaskMonitor* const monitor = TaskMonitor::shared_instance();
    if (task == nullptr || monitor == nullptr)
        return {};
    return monitor->gui_task_for_task(task);
}

unsigned InteractiveAssertion::progress_sample_count() const
{
    std::lock_guard<std::mutex> const lock(sample_mutex_);
    return static_cast<unsigned>(samples_.size());
}

std::pair<QTime, Progress const*> InteractiveAssertion::progress_sample(unsigned index) const
{
    std::lock_guard<std::mutex> const lock(sample_mutex_);
    // The index must be below progress_sample_count(). The pointer belongs to the stored sample
    // and is lost when the next check clears the samples.
    Sample const& sample = samples_.at(index);
    return {sample.time_of_day, sample.progress.get()};
}

std::int64_t InteractiveAssertion::progress_sample_milliseconds(unsigned index) const
{
    std::lock_guard<std::mutex> const lock(sample_mutex_);
    return samples_.at(index).milliseconds;
}

void InteractiveAssertion::set_clock(std::shared_ptr<Clock const> clock)
{
    // A clock replaced during a check would give elapsed times measured from the old clock's
    // start.
    std::lock_guard<std::mutex> const lock(sample_mutex_);
    clock_ = std::move(clock);
}

} // namespace Corvane::GUI
