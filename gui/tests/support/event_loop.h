#pragma once

// Waiting on the GUI thread for work of other threads, without sleeping: the GUI thread handles events
// until a condition holds. Other threads that change the condition without posting an event of their
// own call wake_gui_thread() afterwards.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace Corvane::GUI::Testing {

// Handles the GUI thread's events until the condition holds, at most `timeout_ms` milliseconds (the
// time only bounds a failing test); true when it holds.
template <class Condition>
bool handle_events_until(Condition const& condition, int timeout_ms = 30000)
{
    QDeadlineTimer const deadline(timeout_ms);
    // A precise timer: a coarse one may fire early, before the deadline, and leave the loop waiting.
    QTimer timeout;
    timeout.setTimerType(Qt::PreciseTimer);
    timeout.setSingleShot(true);
    timeout.start(timeout_ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}

// Posts an empty event to the GUI thread, so that handle_events_until looks at its condition again.
inline void wake_gui_thread()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

} // namespace Corvane::GUI::Testing
