#pragma once

// One row of the main window's assertion list: the assertion's status light, its text, a status line
// fed by the check's child tasks, and the buttons that check it, cancel the check, open the
// counterexample debugger and open the assertion's information window. The row never starts a check
// itself: Check asks the main window through run_assertion.

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include "gui/widgets/mini_assertion_form.h"

namespace Corvane::GUI {

class InteractiveAssertion;
class SessionActionTracker;
class Task;

// GUI thread only. The windows it opens have no parent and outlive it.
class MiniAssertion : public QWidget, public Ui::MiniAssertionWidget {
    Q_OBJECT

public:
    MiniAssertion(QSharedPointer<InteractiveAssertion> const& assertion, SessionActionTracker& tracker,
                  QWidget* parent);
    ~MiniAssertion() override;

    QSharedPointer<InteractiveAssertion> const& displayed_assertion() const { return assertion_; }

Q_SIGNALS:
    void run_assertion(const QSharedPointer<InteractiveAssertion>& assertion);

private Q_SLOTS:
    void cancel_assertion();
    void debug_assertion();
    void run_assertion();
    void update_display();
    void assertion_compilation_starting();
    void task_created(QSharedPointer<Task> task);
    void task_finished(QSharedPointer<Task> task);
    void task_status_changed(QString new_status);

private:
    void open_information_window();
    void show_status(QString const& text);

    QSharedPointer<InteractiveAssertion> assertion_;
    SessionActionTracker& tracker_;
    Task* displayed_task_ = nullptr;
    QMap<Task*, QString> status_map_;
};

} // namespace Corvane::GUI
