#pragma once

// The graphical side of the console's interpreter: every text, prompt and window that the console's
// commands, the session and the main window want to show becomes an edit of the console widget's
// document or a new top-level window, always made on the GUI thread, whichever thread asked. The
// handler also keeps the prompt position, where the editable command line begins.
//
// The viewer and debugger windows are opened through the openers of core/viewer_openers.h, which each
// window's own code sets; an opener left empty opens nothing.

#include <functional>
#include <limits>
#include <memory>

#include <QSharedPointer>
#include <QString>

#include "core/console/interactive_console.h"

namespace Corvane::GUI {

class GUIConsole;

// The first member of the console widget, made and destroyed on the GUI thread with it; the widget
// outlives it. Every output operation may be called from any thread and returns at once: on the GUI
// thread its work is done before it returns, from another thread the work is posted to the GUI thread
// and done later, in the order of posting. Work still posted when the widget goes is dropped.
class GUIConsoleInputHandler : public InteractiveConsole {
    Q_OBJECT

public:
    // No prompt has been shown yet.
    static constexpr int no_prompt = std::numeric_limits<int>::max();
    // The most characters of one output that the console shows: a longer text (a large value, a long
    // listing) shows its beginning and a line saying how much was left out. Laying out a text costs the
    // GUI thread time in proportion to its length, and keys typed meanwhile wait.
    static constexpr int longest_shown_text = 20000;

    explicit GUIConsoleInputHandler(GUIConsole* console);
    ~GUIConsoleInputHandler() override;

    // The document position just after the last prompt shown; no_prompt before the first.
    int prompt_position() const { return prompt_position_; }

    // Drops the work that other threads post from now on; the widget calls it first as it goes.
    void detach();

    void display_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine) override;
    void display_machine_graph(ProcessCompiler::SemanticModel model,
                               boost::intrusive_ptr<Machine> const& machine) override;
    void display_machine_structure(boost::intrusive_ptr<Machine> const& machine) override;
    void display_assertion_debugger(QSharedPointer<InteractiveAssertion> const& assertion) override;
    // Takes the probeable out of the pointer at once.
    void display_probe(std::unique_ptr<Probeable>& probeable) override;
    // A new block of the kind at the end of the document; a text with line breaks makes several. A
    // text longer than longest_shown_text is cut there (see shown_text).
    void insert(QString const& text, TextBlockType type) override;
    // A new block of the kind directly above the prompt line; the command being typed, the text
    // cursor and the prompt stay as they are. Before the first prompt, the same as insert.
    void insert_before_prompt(QString const& text, TextBlockType type) override;
    // Redraw (true): the prompt shown is replaced in place by the current prompt, keeping the command
    // being typed and the cursor. Otherwise, or before the first prompt, a new prompt line at the end
    // with the cursor after it.
    void display_prompt(bool redraw) override;
    // The console's width for lists in columns, whatever the widget's width.
    int characters_per_line() const override { return 80; }

    // The text as the console shows it: whole when it has at most longest_shown_text characters, else
    // its first longest_shown_text characters (never half a surrogate pair) and a line that says how
    // many more there are.
    static QString shown_text(QString const& text);

private:
    // Runs the closure on the GUI thread unless the handler was detached by then.
    void on_gui_thread(std::function<void()> fn);
    void append_block(QString const& text, TextBlockType type);
    void insert_block_before_prompt(QString const& text, TextBlockType type);
    void show_prompt(bool redraw);

    GUIConsole* console_;
    int prompt_position_ = no_prompt;
    // Shared with the posted closures; false once detached. Read and written on the GUI thread.
    std::shared_ptr<bool> attached_ = std::make_shared<bool>(true);
};

} // namespace Corvane::GUI
