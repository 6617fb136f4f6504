// The meta-objects of the main window, its rows, the print statement window and the update checker, and
// the main window's connections made by signature text to the session objects.
#include <gtest/gtest.h>

#include "core/auto_update/auto_updater.h"
#include "gui/widgets/mini_assertion.h"
#include "gui/widgets/mini_print_statement.h"
#include "gui/widgets/print_statement_widget.h"
#include "object_contract.h"
#include "session_object_contracts.h"
#include "window_fixture.h"

namespace Corvane::GUI {
namespace {

using Testing::ObjectContract;

// Each entry pairs a class's static meta-object with the signatures expected of it and goes to a
// shared helper, so no window has to be built. Signals stand in the first list and slots such as
// update_display() in the third. MiniAssertion has run_assertion in both, as a signal that carries
// the assertion and as a slot without arguments; the full signature tells them apart.
TEST(WindowContract, SignalsAndSlotsOfTheWindowTheRowsTheDetailWindowAndTheUpdateChecker)
{
    // The texts use Qt's normalised form, in which moc stores them: no space after a comma, and a
    // parameter const QUrl& written as QUrl. Type names stay as the declaration spells them, so
    // Corvane::Task in place of Task would be a different signature.
    std::vector<ObjectContract> const contracts{
        {SessionWindow::staticMetaObject,
         {},
         {},
         {"assertion_added(QSharedPointer<InteractiveAssertion>,bool)",
          "assertion_will_remove(QSharedPointer<InteractiveAssertion>)",
          "run_assertion(QSharedPointer<InteractiveAssertion>)", "file_name_changed()", "run_all_assertions()",
          "update_task_spinner()", "update_available(QString,QUrl)", "open_file()", "file_loaded()",
          "evaluate_all_statements()", "open_manual()"},
         {}},
        {MiniAssertion::staticMetaObject,
         {"run_assertion(QSharedPointer<InteractiveAssertion>)"},
         {},
         {"cancel_assertion()", "debug_assertion()", "run_assertion()", "update_display()",
          "assertion_compilation_starting()", "task_created(QSharedPointer<Task>)",
          "task_finished(QSharedPointer<Task>)", "task_status_changed(QString)"},
         {}},
        {MiniPrintStatement::staticMetaObject, {}, {"start_evaluation()"}, {"update_display()"}, {}},
        {PrintStatementWidget::staticMetaObject, {}, {}, {"update_display()"}, {}},
        {AutoUpdater::staticMetaObject,
         {"update_available(QString,QUrl)"},
         {"force_check_for_updates()", "done()"},
         {},
         {}},
    };
    for (ObjectContract const& contract : contracts)
        Testing::expect_object_contract(contract);
    // The meta-object's class name includes the namespaces, which the signatures above do not
    // show, so moving the class to another namespace changes this string alone.
    EXPECT_STREQ(SessionWindow::staticMetaObject.className(), "Corvane::GUI::SessionWindow");
    EXPECT_STREQ(MiniAssertion::staticMetaObject.className(), "Corvane::GUI::MiniAssertion");
}

// Every connection of the main window's table, made by its signature texts as written there.
TEST(WindowContract, TheMainWindowsSignatureTextsConnect)
{
    // Nothing is owned here: the references name static meta-objects and the texts are literals,
    // all of which last as long as the program.
    struct Connection {
        QMetaObject const& sender;
        // The bare signature, without the digit that the SIGNAL and SLOT macros put in front,
        // because indexOfSignal and indexOfSlot look up the plain text.
        char const* signal;
        QMetaObject const& receiver;
        char const* slot;
    };
    // A text that no longer matches its declaration still compiles and fails only when the
    // connection is made, so a renamed signal, slot or parameter type has to be changed here too.
    Connection const connections[] = {
        {InteractiveSession::staticMetaObject, "assertion_added(const QSharedPointer<InteractiveAssertion>&, bool)",
         SessionWindow::staticMetaObject, "assertion_added(const QSharedPointer<InteractiveAssertion>&, bool)"},
        {InteractiveSession::staticMetaObject, "assertion_will_remove(const QSharedPointer<InteractiveAssertion>&)",
         SessionWindow::staticMetaObject, "assertion_will_remove(const QSharedPointer<InteractiveAssertion>&)"},
        {InteractiveSession::staticMetaObject, "file_is_modified_changed()", SessionWindow::staticMetaObject,
         "file_name_changed()"},
        {InteractiveSession::staticMetaObject, "file_name_changed()", SessionWindow::staticMetaObject,
         "file_name_changed()"},
        {InteractiveSession::staticMetaObject, "file_loaded()", SessionWindow::staticMetaObject, "file_loaded()"},
        {TaskStatusBar::staticMetaObject, "show_task(QSharedPointer<Task>)", TaskMonitorWidget::staticMetaObject,
         "showTask(QSharedPointer<Task>)"},
        {TaskMonitor::staticMetaObject, "task_created(QSharedPointer<Task>)", SessionWindow::staticMetaObject,
         "update_task_spinner()"},
        {TaskMonitor::staticMetaObject, "task_removed(QSharedPointer<Task>)", SessionWindow::staticMetaObject,
         "update_task_spinner()"},
        {AutoUpdater::staticMetaObject, "update_available(const QString&, const QUrl&)",
         SessionWindow::staticMetaObject, "update_available(const QString&, const QUrl&)"},
        {SessionActionTracker::staticMetaObject, "shutdown_requested()", SessionWindow::staticMetaObject, "close()"},
        {SessionActionTracker::staticMetaObject, "shutdown_can_occur()", SessionWindow::staticMetaObject, "close()"},
        {MiniAssertion::staticMetaObject, "run_assertion(const QSharedPointer<InteractiveAssertion>&)",
         SessionWindow::staticMetaObject, "run_assertion(const QSharedPointer<InteractiveAssertion>&)"},
        {InteractiveAssertion::staticMetaObject, "status_changed(InteractiveAssertion::Status)",
         MiniAssertion::staticMetaObject, "update_display()"},
        {Task::staticMetaObject, "status_changed(const QString&)", MiniAssertion::staticMetaObject,
         "task_status_changed(const QString&)"},
        {InteractivePrintStatement::staticMetaObject, "status_changed(InteractivePrintStatement::Status)",
         PrintStatementWidget::staticMetaObject, "update_display()"},
    };
    for (Connection const& connection : connections) {
        // Names the row in a failure message. The std::string is needed because two char pointers
        // cannot be joined with +.
        SCOPED_TRACE(std::string(connection.signal) + " -> " + connection.slot);
        // Turns "update_available(const QString&, const QUrl&)" into
        // "update_available(QString,QUrl)", the text that the lookups below compare.
        QByteArray const signal = QMetaObject::normalizedSignature(connection.signal);
        QByteArray const slot = QMetaObject::normalizedSignature(connection.slot);
        // Both lookups also search the base classes, which is how close(), a slot of QWidget, is
        // found for SessionWindow. They give -1 for an unknown signature.
        int const signal_index = connection.sender.indexOfSignal(signal);
        int const slot_index = connection.receiver.indexOfSlot(slot);
        // Asserted, not just expected, so that -1 never reaches method() below. A failure ends the
        // test, and the rows after it go unchecked.
        ASSERT_GE(signal_index, 0);
        ASSERT_GE(slot_index, 0);
        // A slot may take fewer arguments than the signal sends, but those it takes must match in
        // type and order: task_created(QSharedPointer<Task>) fits update_task_spinner(), while the
        // reverse would not.
        EXPECT_TRUE(QMetaObject::checkConnectArgs(connection.sender.method(signal_index),
                                                  connection.receiver.method(slot_index)));
    }
}

} // namespace
} // namespace Corvane::GUI
