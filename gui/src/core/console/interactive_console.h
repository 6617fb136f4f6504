#pragma once

// The command interpreter behind the console of a main window: it owns the
// window's interactive session, the table of console commands and the prompt,
// and it declares the output operations (text blocks, the prompt, the viewer
// windows) that the console widget's input handler implements. The commands
// and the command thread are in command.h and commands/, the completers in
// auto_completers/.

#include <memory>
#include <utility>

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <boost/intrusive_ptr.hpp>

#include "compiler/semantic_model.h"
#include "core/input/interactive_session.h"

namespace Corvane {
class Canceller;
class HighLevelMachine;
class Machine;
} // namespace Corvane

namespace Corvane::GUI {

class Command;
class CommandThread;
class InteractiveAssertion;
class Probeable;

// Abstract: the graphical input handler implements the pure operations. Lives
// on the GUI thread, where the session's signals reach its slots. Every pure
// operation may be called from any thread, because commands run on threads of
// their own; the graphical implementation does all display work on the GUI
// thread. A command thread must have finished before the console is destroyed.
class InteractiveConsole : public QObject {
    Q_OBJECT

public:
    // The kind of a block of console text, kept with the block; the widget formats
    // the first three.
    enum TextBlockType {
        ErrorText = 0,
        WarningText = 1,
        CommandLineText = 2,
        ResultText = 3,
        TypeText = 4,
        CompletionText = 5,
        OutputText = 7,
    };

    // The text shown in a list of candidates, and the text inserted after the
    // cursor when the candidate is taken.
    using Completion = std::pair<QString, QString>;

    struct AutocompleteResult {
        QList<Completion> completions;
        // The kind of text in which a list of the completions is shown.
        TextBlockType block_type = CompletionText;
    };

    // An empty session, the command table, the session's signals connected to the
    // console's slots, and the prompt "> ".
    InteractiveConsole();
    ~InteractiveConsole() override;

    InteractiveSession& session() { return session_; }
    QMap<QString, Command*> const& commands() const { return commands_; }
    QString prompt() const { return prompt_; }
    // "> " without a file; else the file's name without folders followed by "> ",
    // or by "*> " once the file changed on disk.
    void update_prompt();

    virtual void display_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine) = 0;
    virtual void display_machine_graph(ProcessCompiler::SemanticModel model,
                                       boost::intrusive_ptr<Machine> const& machine) = 0;
    virtual void display_machine_structure(boost::intrusive_ptr<Machine> const& machine) = 0;
    virtual void display_assertion_debugger(QSharedPointer<InteractiveAssertion> const& assertion) = 0;
    // The callee takes the probeable out of the pointer.
    virtual void display_probe(std::unique_ptr<Probeable>& probeable) = 0;
    // Appends the text as a new block of the kind after the console's content.
    virtual void insert(QString const& text, TextBlockType type) = 0;
    // The same, placed before the prompt line being edited.
    virtual void insert_before_prompt(QString const& text, TextBlockType type) = 0;
    // True redraws the prompt shown in place (or shows it on a new line when none
    // is shown); false shows it on a new line.
    virtual void display_prompt(bool redraw) = 0;
    // The texts laid out in columns over characters_per_line(), as one block.
    virtual void insert_in_columns(QStringList const& texts, TextBlockType type);
    // Runs the command that the line names on the calling thread.
    virtual void handle_command(QString const& line, Canceller* canceller);
    // A new, unstarted thread that runs the command the line names; null when the
    // line names none. The caller owns the thread.
    virtual CommandThread* handle_command_async(QString const& line, Canceller* canceller);
    // The completions of a partial line: those of the completer the line calls
    // for, or, when their inserted texts share a beginning, that beginning alone.
    virtual AutocompleteResult autocomplete(QString const& line);
    virtual int characters_per_line() const = 0;

    // The texts padded to the width of the longest plus 2, as many to a line as
    // fit in characters_per_line() (at least one); lines end with their padding
    // and the last has no line break.
    QString wrap_text_into_columns(QStringList const& texts);

    // The command that a ":" line names by a prefix of its name (the first in the
    // table's order), and whether other names begin with it too; prints nothing.
    std::pair<Command*, bool> command_for_string(QString const& line) const;
    // The command of the line and its argument: the text after the first blank,
    // untrimmed. A line without the colon is the evaluate command's whole
    // argument. An ambiguous or unknown name is reported and gives no command.
    std::pair<Command*, QString> command_argument_for_string(QString const& line);
    // The session's assertion whose 0-based index the text gives, or null after
    // reporting the text as no valid index.
    QSharedPointer<InteractiveAssertion> assertion_at_index(QString const& text);
    // The same, also null after reporting "The assertion has not been checked"
    // for an assertion whose check has not finished.
    QSharedPointer<InteractiveAssertion> checked_assertion_at_index(QString const& text);
    // Case-insensitive order of the shown texts, for lists of completions.
    static bool completion_comparator(Completion const& first, Completion const& second);

public Q_SLOTS:
    void session_error(QString const& error);
    void session_warning(QString const& warning);
    void file_modified_changed();
    void file_name_changed();

private:
    InteractiveSession session_;
    QMap<QString, Command*> commands_;
    QString prompt_;
};

} // namespace Corvane::GUI
