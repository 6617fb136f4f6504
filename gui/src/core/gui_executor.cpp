#include "core/gui_executor.h"

#include <condition_variable>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace Corvane::GUI {

namespace {

// An event of the executor's own type, carrying one closure to the GUI thread.
class ClosureEvent : public QEvent {
public:
    explicit ClosureEvent(std::function<void()> fn) : QEvent(QEvent::User), fn(std::move(fn)) {}

    std::function<void()> const fn;
};

// The application's executor and whether it still takes closures; guarded by the mutex, which also
// guards the done flags of the callers that wait.
struct Executors {
    std::mutex mutex;
    std::condition_variable changed;
    GUIExecutor* executor = nullptr;
    bool stopped = false;
};

Executors& executors()
{
    static Executors shared;
    return shared;
}

// Runs a closure that nobody waits for: what it throws is reported, since an
// exception leaving an event handler would end the program.
void run_reporting_exceptions(std::function<void()> const& fn)
{
    try {
        fn();
    } catch (std::exception const& e) {
        std::cerr << "An action on the GUI thread failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "An action on the GUI thread failed with an unknown exception." << std::endl;
    }
}

bool on_gui_thread()
{
    QCoreApplication const* const application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace

// Called by the application object's constructor (and at once when this library is loaded into a
// program whose application object exists already).
void install_gui_executor()
{
    GUIExecutor::install();
}

Q_COREAPP_STARTUP_FUNCTION(install_gui_executor)

GUIExecutor::GUIExecutor() = default;

void GUIExecutor::install()
{
    QCoreApplication* const application = QCoreApplication::instance();
    auto* const executor = new GUIExecutor;
    {
        std::lock_guard<std::mutex> const lock(executors().mutex);
        executors().executor = executor;
        executors().stopped = false;
    }
    connect(application, &QCoreApplication::aboutToQuit, executor, [] { stop(false); });
    qAddPostRoutine([] { stop(true); });
}

void GUIExecutor::stop(bool application_goes)
{
    GUIExecutor* executor = nullptr;
    {
        std::lock_guard<std::mutex> const lock(executors().mutex);
        executors().stopped = true;
        if (application_goes)
            executor = std::exchange(executors().executor, nullptr);
    }
    executors().changed.notify_all();
    // Closures still queued go with it, unrun.
    delete executor;
}

void GUIExecutor::execute(std::function<void()> const& fn)
{
    if (on_gui_thread()) {
        run_reporting_exceptions(fn);
        return;
    }
    std::lock_guard<std::mutex> const lock(executors().mutex);
    if (executors().stopped || executors().executor == nullptr)
        return;
    QCoreApplication::postEvent(executors().executor, new ClosureEvent(fn), Qt::NormalEventPriority);
}

void GUIExecutor::execute_and_wait(std::function<void()> const& fn)
{
    if (on_gui_thread()) {
        fn();
        return;
    }
    // Shared with the closure, which may outlive this call when the loop ends first.
    struct Outcome {
        bool done = false;
        std::exception_ptr failure;
    };
    auto const outcome = std::make_shared<Outcome>();
    execute([fn, outcome] {
        std::exception_ptr thrown;
        try {
            fn();
        } catch (...) {
            thrown = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> const lock(executors().mutex);
            outcome->failure = thrown;
            outcome->done = true;
        }
        executors().changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(executors().mutex);
    // With no executor (none made yet, or gone) the closure was dropped: nobody would run it.
    executors().changed.wait(
        lock, [&] { return outcome->done || executors().stopped || executors().executor == nullptr; });
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
}

bool GUIExecutor::event(QEvent* event)
{
    if (event->type() != QEvent::User)
        return QObject::event(event);
    {
        // A closure still queued when the loop ended belongs to a caller that no longer waits for it.
        std::lock_guard<std::mutex> const lock(executors().mutex);
        if (executors().stopped)
            return true;
    }
    run_reporting_exceptions(static_cast<ClosureEvent*>(event)->fn);
    return true;
}

} // namespace Corvane::GUI
