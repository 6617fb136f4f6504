#pragma once

// How a background run keeps the GUI object it works for alive: it holds a
// reference of its own until it returns, so that a reload that empties the
// session's lists cannot free the object under it, and it lets that reference
// go on the GUI thread, where the object lives and may be deleted.

#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSharedPointer>

namespace Corvane::GUI {

// Hands the reference to the GUI thread's event loop, which drops it; the
// caller keeps no copy.
template <class T>
void release_on_gui_thread(QSharedPointer<T>&& reference)
{
    if (!reference)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reference = std::move(reference)]() mutable { reference.reset(); },
        Qt::QueuedConnection);
}

} // namespace Corvane::GUI
