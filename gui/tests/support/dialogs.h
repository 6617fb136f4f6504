#pragma once

// Answering the modal dialogs that code under test opens (and waits in) on the GUI thread.

#include <functional>

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace Corvane::GUI::Testing {

// Runs `answer` with the active modal widget (or a shown modal window) as soon as one shows, once.
// The timer that waits may be deleted to stop waiting.
QPointer<QTimer> answer_next_dialog(std::function<void(QWidget&)> answer);

} // namespace Corvane::GUI::Testing
