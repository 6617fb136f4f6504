/*
 * Owns the compiler session of the loaded script, with the assertions, print statements and file
 * watches that belong to it. reload() first empties the lists and installs a new session, then
 * loads the script on the calling thread, then fills the lists and announces them. Typed
 * statements go to the current session through the later methods, which turn a compiler error into
 * error_encountered and an empty or null result. The lists change inside
 * GUIExecutor::execute_and_wait, whose lambdas use the caller's locals by reference and so depend
 * on the wait.
 */
#include "core/input/interactive_session.h"

#include <string>
#include <utility>
#include <vector>

#include <QStringList>
#include <QThread>

#include "core/gui_executor.h"
#include "core/input/interactive_assertion.h"
#include "core/input/interactive_print_statement.h"
#include "core/pretty_print.h"
#include "cspm/csp_session.h"
#include "errors/compiler_error.h"
#include "expressions/expression.h"
#include "expressions/process_expression.h"

namespace Corvane::GUI {

namespace {

using ProcessCompiler::CompilerError;
using ProcessCompiler::CSP::CSPSession;

QStringList to_qstrings(std::vector<std::string> const& texts)
{
    QStringList converted;
    for (std::string const& text : texts)
        converted.append(to_qstring(text));
    return converted;
}

} // namespace

// session_ holds a session from the start, so statements can be handled before a script is loaded.
// The tracker is told of each new session, here and in reload().
InteractiveSession::InteractiveSession() : session_(std::make_shared<CSPSession>())
{
    connect(&file_watcher_, &QFileSystemWatcher::fileChanged, this, &InteractiveSession::file_disk_changed);
    action_tracker_.new_session_created(*session_);
}

InteractiveSession::~InteractiveSession() = default;

bool InteractiveSession::load_file(QString const& file_name)
{
    // Set before the load, so the new name stays even when reload() returns false.
    GUIExecutor::execute_and_wait([&] {
        file_name_ = file_name;
        Q_EMIT file_name_changed();
    });
    return reload();
}

// Returns false after a CompilerError; other exceptions pass to the caller. The old script is
// given up before the new one is read, so a failure does not bring its assertions back.
bool InteractiveSession::reload()
{
    std::shared_ptr<ProcessCompiler::Session> const fresh = std::make_shared<CSPSession>();
    GUIExecutor::execute_and_wait([&] {
        QStringList const watched = file_watcher_.files() + file_watcher_.directories();
        // The new script may depend on other files, so the old watches go first. Qt prints a
        // warning for an empty list, hence the test.
        if (!watched.isEmpty())
            file_watcher_.removePaths(watched);
        Q_EMIT reload_will_happen();
        // Iterating over a copy keeps the loop valid if a slot changes assertions_, and keeps the
        // assertions alive past the clear() below.
        Assertions const removed = assertions_;
        for (QSharedPointer<InteractiveAssertion> const& assertion : removed)
            Q_EMIT assertion_will_remove(assertion);
        assertions_.clear();
        print_statements_.clear();
        session_ = fresh;
        action_tracker_.new_session_created(*fresh);
        file_is_modified_ = false;
        Q_EMIT file_is_modified_changed();
    });

    std::string const path = file_name_.toStdString();
    ProcessCompiler::Session::Warnings warnings;
    try {
        // Runs outside the executor, so a slow load on a worker thread does not hold up the GUI
        // thread.
        warnings = fresh->load_file(path);
    } catch (CompilerError const& error) {
        // The files the script depends on are watched, so that a fix is noticed.
        QStringList const dependencies = to_qstrings(CSPSession::files_loaded_by_file(path));
        QString const text = to_qstring(error.to_string(fresh.get(), false));
        GUIExecutor::execute_and_wait([&] {
            if (!dependencies.isEmpty())
                file_watcher_.addPaths(dependencies);
            Q_EMIT error_encountered(text);
        });
        return false;
    }

    auto const [main_file, files] = fresh->loaded_files();
    QStringList loaded = to_qstrings(files);
    loaded.prepend(to_qstring(main_file));
    // The main file may also be among the others: main a with files b, a gives a, b, a and then a,
    // b, so each path is watched once.
    loaded.removeDuplicates();
    GUIExecutor::execute_and_wait([&] {
        for (std::string const& warning : warnings)
            Q_EMIT warning_encountered(to_qstring(warning));
        // Built before file_loaded, whose receivers thus find the print statements complete; the
        // assertions follow one by one through assertion_added.
        for (auto [statement, last] = fresh->print_statements(); statement != last; ++statement)
            print_statements_.append(QSharedPointer<InteractivePrintStatement>::create(fresh, *statement));
        file_watcher_.addPaths(loaded);
        Q_EMIT file_loaded();
        for (auto [assertion, last] = fresh->assertions(); assertion != last; ++assertion) {
            // Stays null, since the session owns the script's assertions. add_assertion() enters
            // execute_and_wait again from inside this lambda, so the executor must run a nested
            // call directly rather than wait for itself.
            std::unique_ptr<ProcessCompiler::Assertion> none;
            add_assertion(QSharedPointer<InteractiveAssertion>::create(fresh, **assertion, none), true);
        }
    });
    return true;
}

InteractiveSession::Assertions InteractiveSession::current_assertions() const
{
    Assertions copy;
    // Copied where the list is changed, so a reload cannot alter it halfway. The copy shares the
    // assertion objects and keeps them alive after their removal.
    GUIExecutor::execute_and_wait([&] { copy = assertions_; });
    return copy;
}

QString InteractiveSession::file_name() const
{
    return file_name_;
}

void InteractiveSession::file_disk_changed(QString const&)
{
    // A change to any watched file counts, so the path is not needed. The flag stays set until
    // reload() clears it.
    file_is_modified_ = true;
    Q_EMIT file_is_modified_changed();
}

void InteractiveSession::add_assertion(QSharedPointer<InteractiveAssertion> const& assertion, bool file_loading)
{
    // Only the object's own thread can hand it over.
    if (assertion->thread() == QThread::currentThread())
        assertion->moveToThread(thread());
    GUIExecutor::execute_and_wait([&] {
        assertions_.append(assertion);
        Q_EMIT assertion_added(assertions_.last(), file_loading);
    });
}

void InteractiveSession::emit_warnings(std::vector<std::string> const& warnings)
{
    // Spares the caller a wait for the GUI thread when there is nothing to tell.
    if (warnings.empty())
        return;
    GUIExecutor::execute_and_wait([&] {
        for (std::string const& warning : warnings)
            Q_EMIT warning_encountered(to_qstring(warning));
    });
}

void InteractiveSession::emit_error(CompilerError const& error, ProcessCompiler::Session const& session)
{
    // The text is made here, while the caller still holds the session it is built from; the lambda
    // then needs only the string.
    QString const text = to_qstring(error.to_string(&session, false));
    GUIExecutor::execute_and_wait([&] { Q_EMIT error_encountered(text); });
}

QString InteractiveSession::type_of_expression(QString const& expression)
{
    // The local copy keeps this session alive through the call and the error text, even if
    // reload() puts another one in session_.
    std::shared_ptr<ProcessCompiler::Session> const session = session_;
    try {
        auto const [type, warnings] = session->type_of_expression(expression.toStdString());
        emit_warnings(warnings);
        return to_qstring(type);
    } catch (CompilerError const& error) {
        emit_error(error, *session);
        return {};
    }
}

std::unique_ptr<ProcessCompiler::ProcessExpression> InteractiveSession::parse_process(QString const& expression)
{
    std::shared_ptr<ProcessCompiler::Session> const session = session_;
    try {
        auto [process, warnings] = session->parse_process(expression.toStdString());
        emit_warnings(warnings);
        // A structured binding is not moved implicitly on return, so the unique_ptr needs
        // std::move, and the binding above must not be const.
        return std::move(process);
    } catch (CompilerError const& error) {
        emit_error(error, *session);
        return nullptr;
    }
}

std::unique_ptr<ProcessCompiler::Expression> InteractiveSession::handle_interactive_statement(QString const& statement)
{
    using Result = ProcessCompiler::Session::InteractiveStatementResult;
    std::shared_ptr<ProcessCompiler::Session> const session = session_;
    try {
        Result result = session->process_interactive_statement(statement.toStdString());
        emit_warnings(result.warnings);
        switch (result.kind) {
        case Result::AssertionStatement: {
            // Bound before create(), whose constructor empties result.assertion. Only the
            // ownership moves, so the reference stays valid.
            ProcessCompiler::Assertion& assertion = *result.assertion;
            add_assertion(QSharedPointer<InteractiveAssertion>::create(session, assertion, result.assertion), false);
            return nullptr;
        }
        // Null is a success here, as for an assertion; callers learn of an error from
        // error_encountered, not from the null.
        case Result::DeclarationStatement: return nullptr;
        case Result::ExpressionStatement: return std::move(result.expression);
        }
        return nullptr;
    } catch (CompilerError const& error) {
        emit_error(error, *session);
        return nullptr;
    }
}

} // namespace Corvane::GUI
