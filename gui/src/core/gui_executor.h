#pragma once

// Runs closures on the GUI thread (the thread of the application object) from
// any thread, without waiting or until they have run: how worker threads touch
// widgets and start or stop timers that live on the GUI thread.

#include <functional>

#include <QObject>

namespace Corvane::GUI {

// Both operations are static. A closure from another thread travels inside an
// event of the executor's own type (QEvent::User, 1000) to the one executor
// object of the application, which lives on the GUI thread: the event, and with
// it the closure, is owned by the event queue until the closure has returned,
// so a nested event loop that the closure runs can never free it. A closure
// posted from one thread runs after those posted before it from the same thread.
//
// The executor object is made with the application object and deleted with it.
// Once the application's event loop has ended (QCoreApplication::exec has
// returned) or the application object is gone, closures from other threads are
// dropped without running: execute returns at once and execute_and_wait returns
// without the closure having run, rather than wait for a loop that never comes.
class GUIExecutor : public QObject {
    Q_OBJECT

public:
    // Runs `fn` on the GUI thread and returns without waiting; on the GUI thread
    // itself `fn` has run when it returns. An exception that `fn` throws is
    // written to standard error and goes no further.
    static void execute(std::function<void()> const& fn);
    // Runs `fn` on the GUI thread and returns once it has run, rethrowing what it
    // threw. Must not be called from a thread that the GUI thread is waiting for.
    static void execute_and_wait(std::function<void()> const& fn);

    // Runs the closure that an event of the executor's own type carries.
    bool event(QEvent* event) override;

private:
    GUIExecutor();
    // Made by the application object's constructor, on the GUI thread.
    static void install();
    // The application's event loop has ended; with the flag, the application object goes and the
    // executor with it.
    static void stop(bool application_goes);

    friend void install_gui_executor();
};

} // namespace Corvane::GUI
