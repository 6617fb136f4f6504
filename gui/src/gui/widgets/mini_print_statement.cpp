/*
 * Connects one print statement to its row: Evaluate starts the statement on the console, Cancel
 * goes straight to the statement, and the row redraws itself when the statement signals a new
 * status. update_display derives the light, the label text and both buttons from that status
 * alone, apart from asking the canceller when the statement is idle.
 */
#include "gui/widgets/mini_print_statement.h"

#include "core/input/interactive_print_statement.h"
#include "core/theme.h"
#include "gui/widgets/print_statement_widget.h"
#include "gui/widgets/row_styling.h"

namespace Corvane::GUI {

MiniPrintStatement::MiniPrintStatement(QSharedPointer<InteractivePrintStatement> const& statement,
                                       InteractiveConsole& console, QWidget* parent)
    : QWidget(parent), statement_(statement), console_(console)
{
    setupUi(this);
    progressPulser->setMinimum(0);
    progressPulser->setMaximum(0);
    progressPulser->setDiameter(12);
    statusLabel->setPalette(with_role(palette(), QPalette::WindowText, Theme::instance()->primary_text_color()));

    connect(evaluateButton, SIGNAL(clicked()), this, SLOT(start_evaluation()));
    // The statement is the receiver, so the row has no cancel slot of its own and learns of the
    // outcome through status_changed.
    connect(cancelButton, SIGNAL(clicked()), statement_.data(), SLOT(request_cancel()));
    connect(statement_.data(), SIGNAL(status_changed(InteractivePrintStatement::Status)), this, SLOT(update_display()));
    connect(infoButton, &QToolButton::clicked, infoButton, [this] {
        auto* const window = new PrintStatementWidget(statement_, nullptr);
        window->show();
        place_left_of(*window, *this, *progressPulser);
    });

    expressionLabel->setText(statement_->description());
    expressionLabel->setToolTip(plain_tool_tip(statement_->description()));

    statusLabel->hide();
    // Brings the light and buttons in line with a statement that may already have run; it sets the
    // label's text without showing the label.
    update_display();
}

MiniPrintStatement::~MiniPrintStatement() = default;

void MiniPrintStatement::start_evaluation()
{
    statement_->start(console_);
}

void MiniPrintStatement::update_display()
{
    auto const status = static_cast<int>(statement_->status());
    // Larger values leave the row exactly as it was.
    if (status > 4)
        return;
    switch (status) {
    case 0:
        progressPulser->setStatus(CircularProgressIndicator::Inactive);
        // A cancelled statement that is back at 0 can be told from one not yet started only by its
        // canceller.
        statusLabel->setText(statement_->canceller().cancelled() ? QStringLiteral("Cancelled") : QString());
        break;
    case 2:
        progressPulser->setStatus(CircularProgressIndicator::Busy);
        statusLabel->setText(QStringLiteral("Evaluating"));
        break;
    case 4:
        progressPulser->setStatus(CircularProgressIndicator::Succeeded);
        statusLabel->setText(QStringLiteral("Evaluated"));
        break;
    // Reached by 1 and 3, the values up to 4 without a case of their own.
    default:
        progressPulser->setStatus(CircularProgressIndicator::Failed);
        statusLabel->setText(QStringLiteral("Evaluated to error"));
        break;
    }
    // At most one button shows: Cancel at 2, Evaluate at 0, and neither at 4, so an evaluated
    // statement cannot be started again from here.
    cancelButton->setVisible(status == 2);
    evaluateButton->setVisible(status == 0);
    statusLabel->repaint();
    repaint();
}

} // namespace Corvane::GUI
