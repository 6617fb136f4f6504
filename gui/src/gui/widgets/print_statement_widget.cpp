/*
 * Shows a print statement and follows its evaluation. The constructor sets up the form, colours
 * and plain-text labels once; after that update_display rebuilds the changing parts from the
 * statement's current state. It runs at construction, on each status_changed signal and on the
 * ticks of a one-second timer that it starts while the statement evaluates. Since it reads
 * everything afresh, it keeps no record of earlier states and may be called at any time on the GUI
 * thread.
 */
#include "gui/widgets/print_statement_widget.h"

#include <QAction>
#include <QDateTime>
#include <QKeySequence>

#include "core/input/interactive_print_statement.h"
#include "core/theme.h"
#include "gui/widgets/row_styling.h"

namespace Corvane::GUI {

namespace {

// Shows or hides the widget; true when that changed its visibility.
bool set_shown(QWidget& widget, bool shown)
{
    // isVisibleTo asks whether the widget would show if its parent did. isVisible would be false
    // for every child while the constructor runs, before the window is on screen.
    if (widget.isVisibleTo(widget.parentWidget()) == shown)
        return false;
    widget.setVisible(shown);
    return true;
}

// Sets a label's text as plain text, repainting it when it changed.
void set_plain_text(QLabel& label, QString const& text)
{
    // The format is compared too, so a label still on automatic detection is switched even if its
    // text stays the same.
    if (label.text() == text && label.textFormat() == Qt::PlainText)
        return;
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
    // Paints at once instead of waiting for the event loop to get round to it.
    label.repaint();
}

} // namespace

PrintStatementWidget::PrintStatementWidget(QSharedPointer<InteractivePrintStatement> const& statement, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), statement_(statement)
{
    setupUi(this);
    // Closing frees the window, so it must be created with new and not used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* const close_action = new QAction(QStringLiteral("Close"), this);
    close_action->setShortcuts(QKeySequence::Close);
    connect(close_action, SIGNAL(triggered()), this, SLOT(close()));
    addAction(close_action);

    Theme const& theme = *Theme::instance();
    QPalette palette = with_role(theme.palette(), QPalette::Window, theme.base_color());
    palette = with_role(palette, QPalette::Text, theme.primary_text_color());
    palette = with_role(palette, QPalette::WindowText, theme.prompt_color());
    setFont(theme.fixed_width_font());
    setPalette(palette);
    printStatement->setPalette(palette);
    printStatement->setFont(theme.fixed_width_font());
    printStatement->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultGroupBox->setPalette(palette);
    resultGroupBox->setFont(theme.fixed_width_font());
    QPalette const primary = with_role(palette, QPalette::WindowText, theme.primary_text_color());
    statusLabel->setPalette(primary);
    resultLabel->setPalette(primary);
    errorLabel->setPalette(with_role(palette, QPalette::WindowText, theme.error_color()));
    warningLabel->setPalette(with_role(palette, QPalette::WindowText, theme.warning_color()));
    // Under automatic detection, output that looks like HTML would be rendered as markup instead
    // of shown literally.
    for (QLabel* const label : {statusLabel, errorLabel, warningLabel, resultLabel})
        label->setTextFormat(Qt::PlainText);

    printStatement->setText(statement_->description());

    timer_.setInterval(1000);
    connect(&timer_, SIGNAL(timeout()), this, SLOT(update_display()));
    // The connection is matched by the signature's text at run time, so the type has to be spelled
    // as in the signal's declaration.
    connect(statement_.data(), SIGNAL(status_changed(InteractivePrintStatement::Status)), this, SLOT(update_display()));

    // Covers a statement that was already evaluating or finished before the window opened, for
    // which no signal may follow.
    update_display();
    // The style's fonts and margins count in the size: polish first.
    ensurePolished();
    adjustSize();
}

PrintStatementWidget::~PrintStatementWidget()
{
    timer_.stop();
}

void PrintStatementWidget::update_display()
{
    // The numbers select the text below: 0 not evaluated or cancelled, 1 error without a time, 2
    // evaluating, 3 error with a time, 4 result.
    auto const status = static_cast<int>(statement_->status());
    bool changed = false;

    if (status <= 4) {
        if (status == 0) {
            set_plain_text(*statusLabel, statement_->canceller().cancelled() ? QStringLiteral("Cancelled") :
                                                                               QStringLiteral("Not Evaluated"));
        } else if (status == 1) {
            timer_.stop();
            set_plain_text(*statusLabel, QStringLiteral("Evaluated to error"));
        } else {
            if (status == 2)
                timer_.start();
            else
                timer_.stop();
            QString const prefix = status == 2 ? QStringLiteral("Evaluating for") :
                                   status == 3 ? QStringLiteral("Evaluated to an error in") :
                                                 QStringLiteral("Evaluated in");
            QDateTime const end = status == 2 ? QDateTime::currentDateTime() : statement_->evaluation_end_time();
            qint64 const milliseconds = statement_->evaluation_start_time().msecsTo(end);
            // With the prefix for status 4, 12340 milliseconds give "Evaluated in 12.34s".
            set_plain_text(*statusLabel, QStringLiteral("%1 %2s").arg(prefix).arg(milliseconds / 1000.0, 0, 'f', 2));
        }
        changed |= set_shown(*statusLabel, true);
    }

    QStringList const warnings = statement_->warnings();
    if (warnings.isEmpty()) {
        changed |= set_shown(*warningLabel, false);
    } else {
        set_plain_text(*warningLabel, warnings.join(QLatin1Char('\n')));
        changed |= set_shown(*warningLabel, true);
    }

    QString const error = statement_->error();
    // Only a null string means no error; an empty one that is not null still shows the label.
    if (error.isNull()) {
        changed |= set_shown(*errorLabel, false);
    } else {
        set_plain_text(*errorLabel, error);
        changed |= set_shown(*errorLabel, true);
    }

    if (status == 4) {
        set_plain_text(*resultLabel, statement_->result());
        changed |= set_shown(*resultGroupBox, true);
    } else {
        changed |= set_shown(*resultGroupBox, false);
    }

    // Resizing only when a part appears or disappears keeps a size the user has chosen through the
    // timer's ticks.
    if (changed)
        adjustSize();
}

} // namespace Corvane::GUI
