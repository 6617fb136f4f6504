#pragma once

// Runs closures on the GUI thread (the thread of the application object) from
// any thread, without waiting or until they have run: how worker threads touch
// widgets and start or stop timers that live on the GUI thread.

#include <functional>

#include <QObject>

namespace Corvane::GUI {

// Both operations are static; an executor object only carries one closure from
// execute() to the GUI thread's event loop, which runs it and then deletes the
// object. A closure posted from one thread runs after those posted before it
// from the same thread.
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

    // Runs the closure on the executor's own event type (QEvent::User, 1000).
    bool event(QEvent* event) override;

private:
    explicit GUIExecutor(std::function<void()> const& fn);

    std::function<void()> fn_;
};

} // namespace Corvane::GUI
