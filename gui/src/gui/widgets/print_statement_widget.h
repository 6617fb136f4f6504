#pragma once

// The detail window of one print statement: its expression, the state of its evaluation with the time
// taken (growing each second while it evaluates), the error, the warnings and the result. A tool window
// that stays on top and deletes itself when closed; it keeps its statement alive, so it stays valid
// after its main window has loaded another file.

#include <QSharedPointer>
#include <QTimer>
#include <QWidget>

#include "gui/widgets/print_statement_widget_form.h"

namespace Corvane::GUI {

class InteractivePrintStatement;

// GUI thread only. Script text and results are shown as plain text.
class PrintStatementWidget : public QWidget, public Ui::PrintStatementWidget {
    Q_OBJECT

public:
    PrintStatementWidget(QSharedPointer<InteractivePrintStatement> const& statement, QWidget* parent);
    ~PrintStatementWidget() override;

    // For tests: the refresh timer runs while the statement evaluates.
    bool refreshing() const { return timer_.isActive(); }

private Q_SLOTS:
    void update_display();

private:
    QTimer timer_;
    QSharedPointer<InteractivePrintStatement> statement_;
};

} // namespace Corvane::GUI
