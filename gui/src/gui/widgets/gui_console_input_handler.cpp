/*
 * Turns output requests into edits of the console's document or calls of window openers. The
 * public operations pack their arguments into a closure for on_gui_thread, which runs it only
 * while attached_ is true. The private append_block, insert_block_before_prompt and show_prompt
 * make the edits and so assume the GUI thread. They share prompt_position_, which show_prompt sets
 * and an insertion above the prompt line has to shift.
 */
#include "gui/widgets/gui_console_input_handler.h"

#include <memory>
#include <utility>

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "core/gui_executor.h"
#include "core/input/interactive_assertion.h"
#include "core/viewer_openers.h"
#include "gui/probe/probeable.h"
#include "gui/widgets/console_highlighter.h"
#include "gui/widgets/gui_console.h"
#include "lts/high_level_machine.h"
#include "lts/machine.h"
#include "lts/node.h"

namespace Corvane::GUI {

namespace {

void set_block_type(QTextBlock block, InteractiveConsole::TextBlockType type)
{
    // The document takes ownership of the data object, so nothing here deletes it.
    block.setUserData(new ConsoleHighlighter::TextBlockData(type));
}

// For tests of the whole program, which read what the console shows: when CORVANE_GUI_CONSOLE_LOG names a
// file, every block inserted is appended to it as one line, its type number, a blank and its text with
// line breaks written as "\n". GUI thread only.
void log_block(QString const& text, InteractiveConsole::TextBlockType type)
{
    // Set up once, at the first block logged. If the variable is empty or the file cannot be
    // opened, the pointer stays null and logging is off for the rest of the run.
    static std::unique_ptr<QFile> const log = []() -> std::unique_ptr<QFile> {
        QString const path = qEnvironmentVariable("CORVANE_GUI_CONSOLE_LOG");
        if (path.isEmpty())
            return nullptr;
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
            return nullptr;
        return file;
    }();
    if (log == nullptr)
        return;
    QString line = QString::number(static_cast<int>(type)) + QLatin1Char(' ') + text;
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    log->write((line + QLatin1Char('\n')).toUtf8());
    // Flushed for each block, so that a reader of the file need not wait for the buffer to fill.
    log->flush();
}

} // namespace

GUIConsoleInputHandler::GUIConsoleInputHandler(GUIConsole* console) : console_(console)
{}

GUIConsoleInputHandler::~GUIConsoleInputHandler()
{
    detach();
}

void GUIConsoleInputHandler::detach()
{
    *attached_ = false;
}

void GUIConsoleInputHandler::on_gui_thread(std::function<void()> fn)
{
    // The closure holds its own share of the flag, which therefore outlives the handler. The flag
    // has to be tested before fn runs, because fn captures the handler's bare address. Both the
    // test and detach happen on the GUI thread, so the flag cannot change between test and call.
    GUIExecutor::execute([attached = attached_, fn = std::move(fn)] {
        if (*attached)
            fn();
    });
}

void GUIConsoleInputHandler::display_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine)
{
    // The captured intrusive pointer keeps the machine alive until the closure has run, which may
    // be after the caller returned.
    on_gui_thread([this, machine] {
        if (auto const& open = ViewerOpeners::communication_graph())
            open(session().session(), session().action_tracker(), machine);
    });
}

void GUIConsoleInputHandler::display_machine_graph(ProcessCompiler::SemanticModel model,
                                                   boost::intrusive_ptr<Machine> const& machine)
{
    on_gui_thread([this, model, machine] {
        if (auto const& open = ViewerOpeners::machine_graph()) {
            // The root node belongs to this closure and is destroyed when the opener returns, so
            // an opener may use the reference only during its call.
            std::unique_ptr<Node> const root = machine->root_node();
            open(session().session(), session().action_tracker(), model, machine, *root);
        }
    });
}

void GUIConsoleInputHandler::display_machine_structure(boost::intrusive_ptr<Machine> const& machine)
{
    on_gui_thread([this, machine] {
        if (auto const& open = ViewerOpeners::machine_structure())
            open(session().session(), session().action_tracker(), machine);
    });
}

void GUIConsoleInputHandler::display_assertion_debugger(QSharedPointer<InteractiveAssertion> const& assertion)
{
    on_gui_thread([this, assertion] {
        if (auto const& open = ViewerOpeners::assertion_debugger())
            open(assertion, session().action_tracker());
    });
}

void GUIConsoleInputHandler::display_probe(std::unique_ptr<Probeable>& probeable)
{
    // Shared, as the closure must be copyable; deleted with the closure unless the window took it.
    auto const taken = std::make_shared<std::unique_ptr<Probeable>>(std::move(probeable));
    on_gui_thread([this, taken] {
        if (auto const& open = ViewerOpeners::probe())
            open(*taken, session().action_tracker());
        // A probeable that the opener left in the pointer is destroyed here, on the GUI thread,
        // instead of waiting for the last copy of the closure to go.
        taken->reset();
    });
}

void GUIConsoleInputHandler::insert(QString const& text, TextBlockType type)
{
    on_gui_thread([this, text, type] { append_block(text, type); });
}

void GUIConsoleInputHandler::insert_before_prompt(QString const& text, TextBlockType type)
{
    on_gui_thread([this, text, type] { insert_block_before_prompt(text, type); });
}

void GUIConsoleInputHandler::display_prompt(bool redraw)
{
    on_gui_thread([this, redraw] { show_prompt(redraw); });
}

QString GUIConsoleInputHandler::shown_text(QString const& text)
{
    if (text.size() <= longest_shown_text)
        return text;
    int length = longest_shown_text;
    // Index length - 1 is the last character kept. With 20,001 characters and a high surrogate at
    // index 19,999, the cut moves to 19,999 characters and the note reports 2 more, so the pair is
    // left out whole.
    if (text[length - 1].isHighSurrogate())
        --length;
    return text.left(length) +
           QStringLiteral("\n... %L1 more characters not shown (%L2 in all)").arg(text.size() - length).arg(text.size());
}

void GUIConsoleInputHandler::append_block(QString const& whole_text, TextBlockType type)
{
    QString const text = shown_text(whole_text);
    log_block(text, type);
    QTextCursor cursor(console_->document());
    // What is added at the end lies behind the prompt, so prompt_position_ stays valid without a
    // change.
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    // A block keeps its data when text after it is split off, so the later lines of the text carry none.
    set_block_type(cursor.block(), type);
    cursor.insertText(text);
}

void GUIConsoleInputHandler::insert_block_before_prompt(QString const& whole_text, TextBlockType type)
{
    if (prompt_position_ == no_prompt) {
        append_block(whole_text, type);
        return;
    }
    QString const text = shown_text(whole_text);
    log_block(text, type);
    QTextDocument* const document = console_->document();
    // The insertion happens wholly before the prompt position, so the distance from there to the
    // end of the document stays constant, whatever the number of lines inserted. With 51
    // characters and the prompt position at 40 it is 11; inserting "done" as a block adds 5
    // characters, and 56 - 11 gives the new position 45.
    int const distance_from_end = document->characterCount() - prompt_position_;
    QTextCursor cursor(document);
    cursor.setPosition(prompt_position_);
    cursor.movePosition(QTextCursor::StartOfBlock);
    if (cursor.atStart()) {
        // No block above the prompt line: split at its start and give each half its kind.
        cursor.insertBlock();
        set_block_type(cursor.block(), CommandLineText);
        cursor.movePosition(QTextCursor::PreviousBlock);
    } else {
        // This steps to the end of the line above. Splitting there puts the new block between the
        // two lines and leaves the prompt's own block, with its kind and the typed command, in one
        // piece.
        cursor.movePosition(QTextCursor::PreviousCharacter);
        cursor.insertBlock();
    }
    set_block_type(cursor.block(), type);
    cursor.insertText(text);
    prompt_position_ = document->characterCount() - distance_from_end;
}

void GUIConsoleInputHandler::show_prompt(bool redraw)
{
    if (redraw && prompt_position_ != no_prompt) {
        // This copy follows the edits below as the document changes. A cursor right after the
        // prompt, with no command typed, falls back to the line start on removal and is pushed
        // behind the new prompt on insertion.
        QTextCursor const user_cursor = console_->textCursor();
        QTextCursor cursor(console_->document());
        cursor.setPosition(prompt_position_);
        // The selection runs from the prompt's end back to the start of its line, so the removal
        // spares the command typed after it.
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        set_block_type(cursor.block(), CommandLineText);
        cursor.insertText(prompt());
        // The new prompt may differ in length: on a line starting at 40, going from 3 to 5
        // characters moves the position from 43 to 45. A redraw does not pass through append_block
        // and so writes nothing to the log.
        prompt_position_ = cursor.position();
        console_->setTextCursor(user_cursor);
        return;
    }
    append_block(prompt(), CommandLineText);
    QTextCursor cursor = console_->textCursor();
    // Moving without keeping the anchor drops any selection. Nothing has been typed after the new
    // prompt yet, so the end of the document is also where the command line begins.
    cursor.movePosition(QTextCursor::End);
    console_->setTextCursor(cursor);
    prompt_position_ = cursor.position();
}

} // namespace Corvane::GUI
