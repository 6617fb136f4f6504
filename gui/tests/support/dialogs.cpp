/*
 * Polls every 10 ms with a timer, which still fires while the code under test waits in a dialog's
 * nested event loop.
 */
#include "dialogs.h"

#include <QApplication>

namespace Corvane::GUI::Testing {

QPointer<QTimer> answer_next_dialog(std::function<void(QWidget&)> answer)
{
    auto* const timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        for (QWidget* const widget : QApplication::topLevelWidgets())
            if (modal == nullptr && widget->isVisible() && widget->isModal())
                modal = widget;
        if (modal == nullptr)
            return;
        // Stopped before the answer runs, because an answer that handles events itself could
        // otherwise be called again.
        timer->stop();
        timer->deleteLater();
        answer(*modal);
    });
    timer->start();
    return timer;
}

} // namespace Corvane::GUI::Testing
