#pragma once

// The loaded script of one main window: the CSPM session (a new one at every
// reload), the script's file name, the watch on every file the script read, the
// script's assertions and print statements as the GUI's interactive objects,
// and the window's action tracker. Statements typed at the console, type
// queries and process expressions go through it too. It tells every outcome by
// signals and shows nothing itself.

#include <memory>
#include <string>
#include <vector>

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include "core/session_action_tracker.h"

namespace Corvane::ProcessCompiler {
class CompilerError;
class Expression;
class ProcessExpression;
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

class InteractiveAssertion;
class InteractivePrintStatement;

// Made without parent by the window's console and living on the GUI thread.
// The session holder and both lists are changed only on the GUI thread, and
// every signal is emitted there, whichever thread calls; compiler work (loading,
// type checking, parsing) runs on the calling thread, which may be a console
// command's thread. load_file and reload must not be called from a thread that
// the GUI thread waits for. The lists are the session's only references to its
// interactive objects; an object is deleted when its last reference goes.
class InteractiveSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString file_name READ file_name)

public:
    using Assertions = QList<QSharedPointer<InteractiveAssertion>>;
    using PrintStatements = QList<QSharedPointer<InteractivePrintStatement>>;

    // An empty CSPM session, no file; the tracker counts the session as age 0.
    InteractiveSession();
    ~InteractiveSession() override;

    // Stores the name, emits file_name_changed(), then reloads.
    bool load_file(QString const& file_name);
    // Replaces the session by a new one with the file loaded: true when it
    // loaded, false after a compiler error (reported by error_encountered). Only
    // once the tracker allowed a file change. Other failures are thrown.
    bool reload();

    QString file_name() const;
    bool file_is_modified() const { return file_is_modified_; }
    // Read on the GUI thread.
    std::shared_ptr<ProcessCompiler::Session> const& session() const { return session_; }
    Assertions const& assertions() const { return assertions_; }
    PrintStatements const& print_statements() const { return print_statements_; }
    // A copy of the assertions taken on the GUI thread, for any thread.
    Assertions current_assertions() const;
    SessionActionTracker& action_tracker() { return action_tracker_; }

    // Moves the assertion to the session's thread, appends it and emits
    // assertion_added. `file_loading`: it came from loading the script.
    void add_assertion(QSharedPointer<InteractiveAssertion> const& assertion, bool file_loading);

    // The type of the expression in the script; the empty text after an error.
    QString type_of_expression(QString const& expression);
    // The process expression, parsed and type-checked; null after an error.
    std::unique_ptr<ProcessCompiler::ProcessExpression> parse_process(QString const& expression);
    // A statement typed at the console: a declaration joins the session, an
    // assertion joins the list; an expression comes back for the caller to
    // evaluate. Null for the others and after an error.
    std::unique_ptr<ProcessCompiler::Expression> handle_interactive_statement(QString const& statement);

Q_SIGNALS:
    void assertion_added(QSharedPointer<InteractiveAssertion> const& assertion, bool file_loading);
    // Only at a reload.
    void assertion_will_remove(QSharedPointer<InteractiveAssertion> const& assertion);
    // A compiler error printed with the session.
    void error_encountered(QString const& error);
    // The file loaded without error; its print statements exist.
    void file_loaded();
    void file_is_modified_changed();
    void file_name_changed();
    void reload_will_happen();
    void warning_encountered(QString const& warning);

private Q_SLOTS:
    // Any change of any watched file sets the flag until the next reload.
    void file_disk_changed(QString const& file_name);

private:
    // Both emit on the GUI thread and return once emitted.
    void emit_warnings(std::vector<std::string> const& warnings);
    void emit_error(ProcessCompiler::CompilerError const& error, ProcessCompiler::Session const& session);

    std::shared_ptr<ProcessCompiler::Session> session_;
    QString file_name_;
    bool file_is_modified_ = false;
    Assertions assertions_;
    PrintStatements print_statements_;
    QFileSystemWatcher file_watcher_;
    SessionActionTracker action_tracker_;
};

} // namespace Corvane::GUI
