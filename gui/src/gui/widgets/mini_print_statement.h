#pragma once

// One row of the main window's print-statement list: the statement's status light, its expression, an
// Evaluate or a Cancel button and "?", which opens the statement's detail window. The status line is
// kept up to date but stays hidden: the detail window shows the same states with their times.

#include <QSharedPointer>
#include <QWidget>

#include "gui/widgets/mini_print_statement_form.h"

namespace Corvane::GUI {

class InteractiveConsole;
class InteractivePrintStatement;

// GUI thread only. The detail windows it opens have no parent and outlive it.
class MiniPrintStatement : public QWidget, public Ui::MiniPrintStatementWidget {
    Q_OBJECT

public:
    MiniPrintStatement(QSharedPointer<InteractivePrintStatement> const& statement, InteractiveConsole& console,
                       QWidget* parent);
    ~MiniPrintStatement() override;

    QSharedPointer<InteractivePrintStatement> const& displayed_statement() const { return statement_; }

public Q_SLOTS:
    void start_evaluation();

private Q_SLOTS:
    void update_display();

private:
    QSharedPointer<InteractivePrintStatement> statement_;
    InteractiveConsole& console_;
};

} // namespace Corvane::GUI
