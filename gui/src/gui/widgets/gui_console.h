#pragma once

// The interactive console of a main window: a text editor in which the program's messages accumulate
// and in which, after the prompt at the end, the user types a command line. Only the text after the
// prompt can be edited. Return runs the line as a console command on a thread of its own, Tab completes
// it, and the up and down keys walk a command history that is kept in the program's settings. While a
// command runs, a spinner says so and offers to cancel it; Control+C cancels it too.

#include <deque>
#include <functional>
#include <memory>

#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QTextEdit>

#include <boost/circular_buffer.hpp>

#include "gui/widgets/gui_console_input_handler.h"
#include "runtime/cancellation.h"

class QThread;

namespace Corvane::GUI {

class ConsoleHighlighter;
class InteractiveSession;
class ProgressSpinner;

// A widget of the GUI thread. The history keeps as many entries as the option
// "gui.console.history_length" says, at most 100,000. It owns the input handler, which owns the window's interactive session;
// every output of the commands, the session and the main window reaches the document through the
// handler. A command's thread is deleted once its end has been handled; a console destroyed while a
// command runs cancels the command and waits for its thread. Keys typed while a command runs (but
// Control+C, which cancels it) are kept and handled in order once it has ended, as if typed then: a
// Return among them runs the line typed so far, and the keys after it wait for that command in turn.
class GUIConsole : public QTextEdit {
    Q_OBJECT

public:
    using BeepFunction = std::function<void()>;

    explicit GUIConsole(QWidget* parent = nullptr);
    ~GUIConsole() override;

    InteractiveConsole* console() { return &input_handler_; }
    GUIConsoleInputHandler* input_handler() { return &input_handler_; }
    InteractiveSession* session() { return &input_handler_.session(); }

    // The command line: the text from the prompt to the end of the document, each line break read as
    // a blank (a pasted text of several lines is one command).
    QString current_command() const;
    // With the flag, the selection is cancelled first. Then, when the cursor or either end of its
    // selection lies before the prompt, the cursor goes to the end of the document.
    void ensure_in_prompt(bool cancel_selection_first);
    // The cursor goes to the end of its selection, leaving none.
    void cancel_selection();
    // Completes the command line at the cursor, lists the candidates or beeps.
    void autocomplete(QString const& command);
    // Records the command as the newest history entry and runs it on a thread of its own.
    void start_command(QString const& command);
    // Unregisters the command's canceller, takes the keyboard focus and handles the keys typed ahead.
    void start_queued_command();

    // Every beep of every console goes through this function; QApplication::beep() unless replaced.
    // Returns the function replaced.
    static BeepFunction replace_beep(BeepFunction beep);

Q_SIGNALS:
    // Once for each command that ended, with its text.
    void command_processed(QString const& command);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(QMimeData const* source) const override;
    void insertFromMimeData(QMimeData const* source) override;

private Q_SLOTS:
    void command_finished();

private:
    static void beep();
    // The start of the editable region, within the document.
    int editable_start() const;
    // The keys of the table; false for a key that is ignored.
    bool handle_key(QKeyEvent* event);
    // The keys typed while the command ran, until a Return among them starts another.
    void handle_typed_ahead();
    void step_history(bool up);
    void history_length_changed();
    void write_welcome();
    void append_plain_paragraph(QString const& text);

    GUIConsoleInputHandler input_handler_;
    // Oldest first; the newest entry is the line being edited.
    boost::circular_buffer<QString> history_;
    int history_position_ = 0;
    ConsoleHighlighter* highlighter_;
    unsigned int notifier_id_ = 0;
    ProgressSpinner* spinner_;
    bool running_ = false;
    Canceller canceller_;
    // The thread of the command running, until its end is handled.
    QPointer<QThread> command_thread_;
    // Keys pressed while a command ran, oldest first.
    std::deque<std::unique_ptr<QKeyEvent>> typed_ahead_;
};

} // namespace Corvane::GUI
