#pragma once

// What the tests of the interactive session, assertions and print statements share: the scripts copied
// into a folder of the test's own (so that a test may touch them), recorders of signals in the order the
// GUI thread receives them, waiting for runs on other threads, and the GUI task monitor that the
// graphical program installs.

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "core/input/assertion_queue.h"
#include "core/input/interactive_assertion.h"
#include "core/input/interactive_print_statement.h"
#include "core/input/interactive_session.h"
#include "core/session_action_tracker.h"
#include "core/task_monitor.h"
#include "event_loop.h"
#include "recording_console.h"
#include "runtime/task_monitor.h"

// Texts in the messages of failed expectations.
inline void PrintTo(QString const& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Corvane::GUI::Testing {

// The GUI task monitor for the whole program, as the graphical program installs it at start-up.
class TaskMonitorEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Corvane::TaskMonitor::set_shared_task_monitor(new TaskMonitor); }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents();
        Corvane::TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);
    }
};

// True once no run of an assertion or print statement is under way and the references they let go on
// the GUI thread have been dropped. A run's thread goes idle just after it posted its last event, which
// the GUI thread may already have handled: that moment is waited for on the pools, briefly, since a run
// still at work may need the GUI thread.
inline bool no_run_under_way()
{
    if (!AssertionQueue::instance().thread_pool().waitForDone(50) || !QThreadPool::globalInstance()->waitForDone(50))
        return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

// A recording console over the scripts of gui/tests/session/scripts, copied into a fresh folder. At the
// end of a test every run is cancelled and waited for, so that none reaches into the next test.
class SessionTest : public ::testing::Test {
protected:
    SessionTest()
    {
        QDir const source(QString::fromUtf8(CORVANE_GUI_SESSION_SCRIPTS));
        for (QString const& name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), folder_.filePath(name));
    }

    ~SessionTest() override
    {
        for (QSharedPointer<InteractiveAssertion> const& assertion : session().assertions())
            assertion->request_cancel();
        for (QSharedPointer<InteractivePrintStatement> const& statement : session().print_statements())
            statement->request_cancel();
        EXPECT_TRUE(handle_events_until(no_run_under_way, 60000));
        console_.reset();
        QCoreApplication::sendPostedEvents();
    }

    // The path of the script's copy.
    QString script(QString const& name) const { return folder_.filePath(name); }

    RecordingConsole& console() { return *console_; }
    InteractiveSession& session() { return console_->session(); }

    // Loads the script's copy and expects it to load.
    void load(QString const& name) { ASSERT_TRUE(session().load_file(script(name))) << name.toStdString(); }

    // The session's assertion whose text is `text`.
    QSharedPointer<InteractiveAssertion> assertion(QString const& text)
    {
        for (QSharedPointer<InteractiveAssertion> const& assertion : session().assertions())
            if (assertion->description() == text)
                return assertion;
        ADD_FAILURE() << "no assertion " << text.toStdString();
        return {};
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<RecordingConsole> console_ = std::make_unique<RecordingConsole>();
};

// Records what one object emits, as texts, in the order the GUI thread receives the signals: signals
// of other threads arrive queued, in the order they were emitted.
class SignalRecorder : public QObject {
public:
    // Every signal of the session and the tracker's session_created().
    void record_session(InteractiveSession& session)
    {
        record(&session, &InteractiveSession::assertion_added,
               [](QSharedPointer<InteractiveAssertion> const& assertion, bool file_loading) {
                   return "assertion_added(" + assertion->description() + (file_loading ? ", true)" : ", false)");
               });
        record(&session, &InteractiveSession::assertion_will_remove,
               [](QSharedPointer<InteractiveAssertion> const& assertion) {
                   return "assertion_will_remove(" + assertion->description() + ")";
               });
        record(&session, &InteractiveSession::error_encountered, [](QString const&) { return QString("error"); });
        record(&session, &InteractiveSession::file_loaded, [&session] {
            return QStringLiteral("file_loaded with %1 print statements").arg(session.print_statements().size());
        });
        record(&session, &InteractiveSession::file_is_modified_changed,
               [] { return QStringLiteral("file_is_modified_changed"); });
        record(&session, &InteractiveSession::file_name_changed, [] { return QStringLiteral("file_name_changed"); });
        record(&session, &InteractiveSession::reload_will_happen, [] { return QStringLiteral("reload_will_happen"); });
        record(&session, &InteractiveSession::warning_encountered, [](QString const&) { return QString("warning"); });
        record(&session.action_tracker(), &SessionActionTracker::session_created,
               [] { return QStringLiteral("session_created"); });
    }

    // The status changes and the other signals of an assertion.
    void record_assertion(InteractiveAssertion& assertion)
    {
        record(&assertion, &InteractiveAssertion::status_changed,
               [](InteractiveAssertion::Status status) { return QString::number(status); });
        record(&assertion, &InteractiveAssertion::compilation_will_start,
               [] { return QStringLiteral("compilation_will_start"); });
        record(&assertion, &InteractiveAssertion::compilation_finished,
               [](bool result) { return QStringLiteral("compilation_finished(%1)").arg(text_of(result)); });
        record(&assertion, &InteractiveAssertion::checking_will_start,
               [] { return QStringLiteral("checking_will_start"); });
        record(&assertion, &InteractiveAssertion::checking_finished,
               [](bool result) { return QStringLiteral("checking_finished(%1)").arg(text_of(result)); });
    }

    // The signals of a print statement.
    void record_print_statement(InteractivePrintStatement& statement)
    {
        record(&statement, &InteractivePrintStatement::status_changed,
               [](InteractivePrintStatement::Status status) { return QString::number(status); });
        record(&statement, &InteractivePrintStatement::evaluation_will_start,
               [] { return QStringLiteral("evaluation_will_start"); });
        record(&statement, &InteractivePrintStatement::evaluation_finished,
               [](bool result) { return QStringLiteral("evaluation_finished(%1)").arg(text_of(result)); });
    }

    QStringList const& recorded() const { return recorded_; }
    // What was recorded since the last call.
    QStringList take() { return std::exchange(recorded_, {}); }
    bool contains(QString const& entry) const { return recorded_.contains(entry); }

private:
    static QString text_of(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

    template <class Sender, class Signal, class Text>
    void record(Sender* sender, Signal signal, Text text)
    {
        connect(sender, signal, this, [this, text](auto const&... arguments) { recorded_.append(text(arguments...)); });
    }

    QStringList recorded_;
};

} // namespace Corvane::GUI::Testing
