/*
 * Runs a command line inside a text edit: the document holds the output, and the text after the
 * input handler's prompt position is the command being typed. Keys go through keyPressEvent to
 * handle_key, which brings the cursor into the prompt before the base class edits. Return leads to
 * start_command, which may run the command on a thread; command_finished ends it, shows a prompt
 * if needed and replays the keys typed meanwhile. The last entry of history_ stands for the line
 * being entered, history_position_ for the entry now shown. One canceller_ serves command after
 * command.
 */
#include "gui/widgets/gui_console.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QSettings>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include "core/console/command.h"
#include "core/input/interactive_session.h"
#include "core/options.h"
#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/widgets/console_highlighter.h"
#include "gui/widgets/progress_spinner.h"
#include "runtime/options.h"

namespace Corvane::GUI {

namespace {

// Where the history is kept between runs, oldest entry first.
QString const history_key = QStringLiteral("console/command_history");

// The product's notice line of the welcome text.
QString const notice_line = QStringLiteral("A refinement checker for CSP.");

// The most entries the history keeps, whatever the option says: the buffer is made full at once.
constexpr unsigned int largest_history_length = 100000;

unsigned int history_length()
{
    return std::min(Options::value(console_history_length_option), largest_history_length);
}

GUIConsole::BeepFunction& beep_function()
{
    static GUIConsole::BeepFunction function = [] { QApplication::beep(); };
    return function;
}

bool printable_key(QKeyEvent const* event)
{
    Qt::KeyboardModifiers const modifiers = event->modifiers();
    return event->key() >= 0x20 && event->key() <= 0x7E &&
           (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier);
}

// The modifiers must match exactly, so Shift+Return is not Return.
bool is_key(QKeyEvent const* event, int key, Qt::KeyboardModifiers modifiers)
{
    return event->key() == key && event->modifiers() == modifiers;
}

} // namespace

GUIConsole::GUIConsole(QWidget* parent) : QTextEdit(parent), input_handler_(this)
{
    unsigned int const length = history_length();
    history_.set_capacity(length);
    // Filled with empty entries first, so that the stored ones push the oldest out and the buffer
    // stays full: with a length of 5 and a, b and an empty entry stored, it holds two empty
    // entries, a, b and the empty one, and the position is 4.
    for (unsigned int i = 0; i < length; ++i)
        history_.push_back(QString());
    QStringList const stored = QSettings().value(history_key, QStringList{QString()}).toStringList();
    for (QString const& entry : stored)
        history_.push_back(entry);
    history_position_ = static_cast<int>(history_.size()) - 1;

    // Every text in the fixed-width font, whichever cursor inserts it.
    document()->setDefaultFont(Theme::instance()->fixed_width_font());
    setCurrentFont(Theme::instance()->fixed_width_font());
    setPalette(Theme::instance()->palette());
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable);
    document()->setUndoRedoEnabled(false);
    setWordWrapMode(QTextOption::WrapAnywhere);

    highlighter_ = new ConsoleHighlighter(this);

    spinner_ = new ProgressSpinner(this);
    spinner_->setFadeParent(true);
    spinner_->setAllowCancel(&canceller_);

    notifier_id_ = Options::add_notifier(console_history_length_option.name(), [this] { history_length_changed(); });

    write_welcome();
}

GUIConsole::~GUIConsole()
{
    input_handler_.detach();
    if (command_thread_) {
        // The command refers to the console: it must end first. Closures that it posts to the GUI
        // thread and waits for run meanwhile (those of the console itself are dropped).
        canceller_.cancel();
        // Only events of type User are delivered here. The thread's finished signal is queued as
        // another type, so command_finished cannot run and release the thread a second time.
        while (!command_thread_->wait(10))
            QCoreApplication::sendPostedEvents(nullptr, QEvent::User);
        delete command_thread_.data();
        input_handler_.session().action_tracker().unregister_action(canceller_);
    }
    Options::remove_notifier(notifier_id_);
    QSettings().setValue(history_key, QStringList(history_.begin(), history_.end()));
    delete highlighter_;
}

GUIConsole::BeepFunction GUIConsole::replace_beep(BeepFunction beep)
{
    return std::exchange(beep_function(), std::move(beep));
}

void GUIConsole::beep()
{
    beep_function()();
}

// The plain paragraphs carry no block kind, so the highlighter leaves them uncoloured, while each
// option line is inserted as a warning.
void GUIConsole::write_welcome()
{
    append_plain_paragraph(QStringLiteral("Welcome to %1 %2")
                               .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    append_plain_paragraph(notice_line);
    append_plain_paragraph(QStringLiteral("Type :help for help"));
    for (auto const& [name, information] : Options::available_options()) {
        // The whole value text: a typed read stops at the first blank.
        std::string const& value = Options::value_text(name);
        if (value == information.default_value)
            continue;
        input_handler_.insert(QStringLiteral("Option %1 is set to a non-default value %2 (default is %3)")
                                  .arg(to_qstring(name), to_qstring(value), to_qstring(information.default_value)),
                              InteractiveConsole::WarningText);
    }
}

void GUIConsole::append_plain_paragraph(QString const& text)
{
    // As QTextEdit::append, but never read as markup: the first paragraph fills the empty document.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
}

int GUIConsole::editable_start() const
{
    // The last cursor position is one less than the character count, which includes the final
    // paragraph separator. A new cursor refuses a position past it and would stay at the start,
    // making the whole document the command.
    return std::min(input_handler_.prompt_position(), document()->characterCount() - 1);
}

QString GUIConsole::current_command() const
{
    QTextCursor cursor(document());
    cursor.setPosition(editable_start());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // selectedText gives paragraph separators in place of newlines; with these turned into blanks,
    // a command pasted as two lines a and b reads "a b".
    QString command = cursor.selectedText();
    for (QChar& character : command) {
        if (character == QChar::ParagraphSeparator || character == QChar::LineSeparator ||
            character == QLatin1Char('\n'))
            character = QLatin1Char(' ');
    }
    return command;
}

void GUIConsole::cancel_selection()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    // The cursor ends after the selected text, so what is typed next is added behind it, not put
    // in its place.
    cursor.setPosition(cursor.selectionEnd());
    setTextCursor(cursor);
}

void GUIConsole::ensure_in_prompt(bool cancel_selection_first)
{
    if (cancel_selection_first)
        cancel_selection();
    QTextCursor cursor = textCursor();
    int const start = input_handler_.prompt_position();
    // A selection that reaches into the output counts as outside even when the cursor itself is in
    // the prompt; otherwise a deletion would take output with it.
    if (cursor.position() < start || cursor.selectionStart() < start || cursor.selectionEnd() < start) {
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
}

void GUIConsole::keyPressEvent(QKeyEvent* event)
{
    if (running_) {
        // Qt's event lives only for this call, so the queue holds copies.
        if (!is_key(event, Qt::Key_C, Qt::ControlModifier)) {
            // Typed ahead: handled once the command has ended, as if typed then.
            typed_ahead_.push_back(std::make_unique<QKeyEvent>(*event));
            return;
        }
        // Control+C goes on to handle_key as well, so it also copies a selection.
        canceller_.cancel();
    }
    if (!handle_key(event))
        event->ignore();
}

void GUIConsole::handle_typed_ahead()
{
    // Handling a Return may start a command, which stops the loop with the rest still queued. The
    // command may also finish at once and come back here through command_finished, so the event is
    // taken off the queue before it is handled.
    while (!running_ && !typed_ahead_.empty()) {
        std::unique_ptr<QKeyEvent> const event = std::move(typed_ahead_.front());
        typed_ahead_.pop_front();
        handle_key(event.get());
    }
}

bool GUIConsole::handle_key(QKeyEvent* event)
{
    int const prompt = input_handler_.prompt_position();
    // Taken before anything moves the cursor. Backspace and the backward word keys depend on it:
    // at the prompt position they would reach into the prompt, so they fall through and are
    // reported as not handled.
    bool const after_prompt = textCursor().position() > prompt;
    auto const enter_region = [this] { ensure_in_prompt(true); };
    auto const keep = [this] { ensure_in_prompt(false); };

    if (printable_key(event) || is_key(event, Qt::Key_V, Qt::ControlModifier)) {
        enter_region();
        QTextEdit::keyPressEvent(event);
        return true;
    }
    if (is_key(event, Qt::Key_C, Qt::ControlModifier)) {
        QTextEdit::keyPressEvent(event);
        return true;
    }
    if (is_key(event, Qt::Key_Return, Qt::NoModifier)) {
        enter_region();
        QString const command = current_command();
        if (!command.isEmpty())
            start_command(command);
        else
            input_handler_.display_prompt(false);
        return true;
    }
    if (is_key(event, Qt::Key_Tab, Qt::NoModifier)) {
        enter_region();
        autocomplete(current_command());
        return true;
    }
    if (is_key(event, Qt::Key_Backspace, Qt::NoModifier) && after_prompt) {
        keep();
        QTextEdit::keyPressEvent(event);
        return true;
    }
    if (event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfLine) ||
        (event->matches(QKeySequence::DeleteStartOfWord) && after_prompt) ||
        event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::MoveToNextWord) ||
        (event->matches(QKeySequence::MoveToPreviousWord) && after_prompt)) {
        keep();
        QTextEdit::keyPressEvent(event);
        return true;
    }
    if (event->matches(QKeySequence::MoveToStartOfLine) || event->matches(QKeySequence::SelectStartOfLine) ||
        event->matches(QKeySequence::MoveToPreviousChar)) {
        enter_region();
        // Done by hand, since the base class would take the start of the line, or one step left,
        // into the prompt text.
        QTextCursor cursor = textCursor();
        int const start = editable_start();
        if (event->matches(QKeySequence::MoveToStartOfLine))
            cursor.setPosition(start);
        else if (event->matches(QKeySequence::SelectStartOfLine))
            cursor.setPosition(start, QTextCursor::KeepAnchor);
        else if (cursor.position() > start)
            cursor.movePosition(QTextCursor::PreviousCharacter);
        setTextCursor(cursor);
        return true;
    }
    if (event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::MoveToEndOfLine) ||
        event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectNextChar) ||
        (event->matches(QKeySequence::SelectPreviousChar) && after_prompt)) {
        keep();
        QTextEdit::keyPressEvent(event);
        return true;
    }
    if (event->matches(QKeySequence::MoveToPreviousLine) || event->matches(QKeySequence::MoveToNextLine)) {
        step_history(event->matches(QKeySequence::MoveToPreviousLine));
        return true;
    }
    return false;
}

void GUIConsole::step_history(bool up)
{
    ensure_in_prompt(true);
    // Kept before the move, so an edited entry is there again on the way back. Stepping from
    // position 4 to 3 stores the text under 4 and shows entry 3.
    history_[history_position_] = current_command();
    if (up ? history_position_ == 0 : history_position_ == static_cast<int>(history_.size()) - 1) {
        beep();
        return;
    }
    history_position_ += up ? -1 : 1;
    QTextCursor cursor(document());
    cursor.setPosition(editable_start());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(history_[history_position_]);
    setTextCursor(cursor);
}

void GUIConsole::history_length_changed()
{
    unsigned int const length = history_length();
    // rset_capacity drops entries at the front, the oldest. Going from 5 to 3, a position of 4
    // becomes 2, still the last entry.
    if (length != history_.capacity())
        history_.rset_capacity(length);
    if (history_position_ >= static_cast<int>(history_.size()))
        history_position_ = static_cast<int>(history_.size()) - 1;
}

void GUIConsole::autocomplete(QString const& command)
{
    InteractiveConsole::AutocompleteResult result = input_handler_.autocomplete(command);
    if (result.completions.isEmpty()) {
        beep();
        return;
    }
    if (result.completions.size() == 1) {
        // Inserted at the cursor as it is; nothing already typed is replaced.
        textCursor().insertText(result.completions.first().second);
        return;
    }
    std::sort(result.completions.begin(), result.completions.end(), InteractiveConsole::completion_comparator);
    QStringList candidates;
    for (InteractiveConsole::Completion const& completion : result.completions)
        candidates.append(completion.first);
    input_handler_.insert_in_columns(candidates, result.block_type);
    input_handler_.display_prompt(false);
    // The typed text stayed above the list, so it is put back after the new prompt.
    textCursor().insertText(command);
}

void GUIConsole::start_command(QString const& command)
{
    // The command goes into the last entry even when it was recalled from an older one, so the
    // older entry stays where it is.
    history_.back() = command;
    canceller_.reset();
    CommandThread* const thread = input_handler_.handle_command_async(command, &canceller_);
    if (thread == nullptr) {
        // No thread means that there is nothing to wait for; the same ending runs at once, with
        // running_ never set.
        command_finished();
        return;
    }
    input_handler_.session().action_tracker().register_action(canceller_, true);
    command_thread_ = thread;
    // Connected before the start so that an early end is not missed. The slot runs in this
    // object's thread through the event loop, so running_ is set by then.
    connect(thread, &QThread::finished, this, &GUIConsole::command_finished);
    thread->start(QThread::InheritPriority);
    spinner_->setMessageWithEllipsis(QStringLiteral("Running"));
    spinner_->startAfterDelay(0.3);
    running_ = true;
}

void GUIConsole::command_finished()
{
    if (command_thread_) {
        command_thread_->deleteLater();
        command_thread_ = nullptr;
    }
    // Copied first: the push below makes the last entry a new empty one.
    QString const finished_command = history_.back();
    history_.push_back(QString());
    history_position_ = static_cast<int>(history_.size()) - 1;
    if (textCursor().position() != input_handler_.prompt_position())
        input_handler_.display_prompt(false);
    // Must be false before the queued keys are replayed, since handle_typed_ahead does nothing
    // while it is set.
    running_ = false;
    spinner_->stop();
    Q_EMIT command_processed(finished_command);
    start_queued_command();
}

void GUIConsole::start_queued_command()
{
    // Comes before the replay, which may start a command and register the same canceller anew.
    input_handler_.session().action_tracker().unregister_action(canceller_);
    setFocus(Qt::OtherFocusReason);
    handle_typed_ahead();
}

void GUIConsole::mousePressEvent(QMouseEvent* event)
{
    QTextEdit::mousePressEvent(event);
}

void GUIConsole::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
}

void GUIConsole::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTextEdit::mouseDoubleClickEvent(event);
}

void GUIConsole::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
}

bool GUIConsole::canInsertFromMimeData(QMimeData const* source) const
{
    return source->hasText();
}

void GUIConsole::insertFromMimeData(QMimeData const* source)
{
    // Text dropped or pasted while the cursor is in the output is ignored.
    if (!source->hasText() || textCursor().position() < input_handler_.prompt_position())
        return;
    cancel_selection();
    textCursor().insertText(source->text());
}

void GUIConsole::dragEnterEvent(QDragEnterEvent* event)
{
    if (canInsertFromMimeData(event->mimeData()))
        event->acceptProposedAction();
}

void GUIConsole::dragMoveEvent(QDragMoveEvent*)
{}

void GUIConsole::dragLeaveEvent(QDragLeaveEvent*)
{}

void GUIConsole::dropEvent(QDropEvent* event)
{
    // The drop position is not used: the text goes to the text cursor.
    insertFromMimeData(event->mimeData());
    event->acceptProposedAction();
}

} // namespace Corvane::GUI
