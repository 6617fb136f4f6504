#include "core/gui_executor.h"

#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace Corvane::GUI {

namespace {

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

} // namespace

GUIExecutor::GUIExecutor(std::function<void()> const& fn) : fn_(fn)
{}

void GUIExecutor::execute(std::function<void()> const& fn)
{
    QThread* const gui_thread = QCoreApplication::instance()->thread();
    if (QThread::currentThread() == gui_thread) {
        run_reporting_exceptions(fn);
        return;
    }
    auto* const executor = new GUIExecutor(fn);
    executor->moveToThread(gui_thread);
    QCoreApplication::postEvent(executor, new QEvent(QEvent::User), Qt::NormalEventPriority);
    executor->deleteLater();
}

void GUIExecutor::execute_and_wait(std::function<void()> const& fn)
{
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    std::exception_ptr failure;
    execute([&] {
        std::exception_ptr thrown;
        try {
            fn();
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        failure = thrown;
        done = true;
        ran.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    ran.wait(lock, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
}

bool GUIExecutor::event(QEvent* event)
{
    if (event->type() != QEvent::User)
        return QObject::event(event);
    run_reporting_exceptions(fn_);
    return true;
}

} // namespace Corvane::GUI
