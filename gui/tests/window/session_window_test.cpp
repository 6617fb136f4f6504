// The main window: its menus, title and task light, the assertion and print-statement lists as the
// session changes, Run All, the close sequence with running checks, Quit, and opening further files.
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest>

#include <gtest/gtest.h>

#include "core/input/interactive_print_statement.h"
#include "core/input/interactive_session.h"
#include "core/manual.h"
#include "core/task_monitor.h"
#include "expressions/expression.h"
#include "gui/widgets/mini_assertion.h"
#include "gui/widgets/mini_print_statement.h"
#include "gui/widgets/progress_spinner.h"
#include "runtime/task.h"
#include "window_fixture.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::WindowTest;

QStringList action_texts(QMenu const& menu)
{
    QStringList texts;
    for (QAction const* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

bool settings_saved()
{
    QSettings settings;
    return settings.contains(QStringLiteral("SessionWindow/geometry")) &&
           settings.contains(QStringLiteral("SessionWindow/windowState"));
}

// Whether the row lies wholly inside the scroll area's viewport.
bool shown_in_view(QScrollArea& area, QWidget& row)
{
    QRect const in_viewport(row.mapTo(area.viewport(), QPoint(0, 0)), row.size());
    return area.viewport()->rect().contains(in_viewport);
}

using SessionWindowTest = WindowTest;

TEST_F(SessionWindowTest, AFreshWindowHasNoFileNoListsAndAGreenTaskLightWhoseTipCountsTasks)
{
    SessionWindow& window = make_window();
    EXPECT_EQ(window.windowTitle(), "No File Loaded");
    EXPECT_EQ(window.assertionsLayout->count(), 0);
    EXPECT_FALSE(window.printStatementsContainer->isVisibleTo(&window));
    EXPECT_EQ(window.tasksProgressIndicator->status(), CircularProgressIndicator::Succeeded);
    EXPECT_EQ(window.tasksProgressIndicator->toolTip(), "No tasks outstanding");
    EXPECT_EQ(action_texts(*window.menuFile), (QStringList{"Open", "-", "Quit"}));
    EXPECT_EQ(action_texts(*window.menuHelp), (QStringList{"View Manual", "Check for Updates"}));
    EXPECT_EQ(window.printStatementssScrollAreaContents->objectName(), "printStatementssScrollAreaContents");
    // The first prompt is shown.
    EXPECT_TRUE(handle_events_until([&] { return !console_blocks(window).back().first.isEmpty(); }));
    save(window, "fresh-window");

    // Engine tasks running in the process light it up.
    auto first = std::make_unique<Corvane::AutoFinishingTask>(new Corvane::Task("first", nullptr, false));
    EXPECT_TRUE(handle_events_until([&] { return window.tasksProgressIndicator->toolTip() == "1 task outstanding"; }));
    EXPECT_EQ(window.tasksProgressIndicator->status(), CircularProgressIndicator::Busy);
    auto second = std::make_unique<Corvane::AutoFinishingTask>(new Corvane::Task("second", nullptr, false));
    EXPECT_TRUE(handle_events_until([&] { return window.tasksProgressIndicator->toolTip() == "2 tasks outstanding"; }));
    save(window, "two-tasks-outstanding");
    first.reset();
    second.reset();
    EXPECT_TRUE(
        handle_events_until([&] { return window.tasksProgressIndicator->toolTip() == "No tasks outstanding"; }));
    EXPECT_EQ(window.tasksProgressIndicator->status(), CircularProgressIndicator::Succeeded);
}

TEST_F(SessionWindowTest, AssertionRowsAlternateWithSeparatorsFollowTheSessionAndScrollOnlyForTypedOnes)
{
    SessionWindow& window = open_window(QStringLiteral("three.csp"));
    EXPECT_EQ(window.windowTitle(), script(QStringLiteral("three.csp")));
    EXPECT_EQ(layout_shape(window), "R-R-R");
    EXPECT_EQ(window.assertionsScrollArea->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(window.printStatementsContainer->isVisibleTo(&window));

    // Typed at the console: a row at the end, scrolled into view.
    window.session().handle_interactive_statement(QStringLiteral("assert P [F= P"));
    EXPECT_EQ(layout_shape(window), "R-R-R-R");
    MiniAssertion* const typed = assertion_rows(window).back();
    EXPECT_EQ(typed->displayed_assertion()->description(), "P [F= P");
    // Once the event loop has laid the row out.
    EXPECT_TRUE(handle_events_until([&] { return shown_in_view(*window.assertionsScrollArea, *typed); }, 5000));
    EXPECT_GT(window.assertionsScrollArea->verticalScrollBar()->value(), 0);
    save(window, "typed-assertion-scrolled-into-view");

    // The middle row goes with the separator after it; the last keeps the separator before it.
    std::vector<MiniAssertion*> const rows = assertion_rows(window);
    QSharedPointer<InteractiveAssertion> const second = rows[1]->displayed_assertion();
    QSharedPointer<InteractiveAssertion> const last = rows[3]->displayed_assertion();
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "assertion_will_remove",
                                          Q_ARG(QSharedPointer<InteractiveAssertion>, second)));
    EXPECT_EQ(layout_shape(window), "R-R-R");
    std::vector<MiniAssertion*> const left = assertion_rows(window);
    EXPECT_EQ(left[0], rows[0]);
    EXPECT_EQ(left[1], rows[2]);
    ASSERT_TRUE(
        QMetaObject::invokeMethod(&window, "assertion_will_remove", Q_ARG(QSharedPointer<InteractiveAssertion>, last)));
    EXPECT_EQ(layout_shape(window), "R-R-");
    // One not shown changes nothing.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(&window, "assertion_will_remove", Q_ARG(QSharedPointer<InteractiveAssertion>, last)));
    EXPECT_EQ(layout_shape(window), "R-R-");
}

TEST_F(SessionWindowTest, TheTitleMarksAChangedIncludedFileAndAReloadRebuildsTheLists)
{
    SessionWindow& window = open_window(QStringLiteral("good.csp"));
    QString const path = script(QStringLiteral("good.csp"));
    EXPECT_EQ(window.windowTitle(), path);
    EXPECT_EQ(layout_shape(window), "R-R");
    ASSERT_EQ(window.print_statement_rows().size(), 1U);
    EXPECT_TRUE(window.printStatementsContainer->isVisibleTo(&window));

    QFile included(script(QStringLiteral("included.csp")));
    ASSERT_TRUE(included.open(QIODevice::Append));
    included.write("\n-- touched\n");
    included.close();
    EXPECT_TRUE(handle_events_until([&] { return window.windowTitle() == path + "*"; }));
    save(window, "modified-title");

    ASSERT_TRUE(window.session().reload());
    EXPECT_EQ(window.windowTitle(), path);
    // Every old row went, with its separator, before the new ones came.
    EXPECT_EQ(layout_shape(window), "R-R");
    for (MiniAssertion* const row : assertion_rows(window))
        EXPECT_TRUE(window.session().assertions().contains(row->displayed_assertion()));

    // Two print statements give two rows with a separator; none hides the area.
    ASSERT_TRUE(window.session().load_file(script(QStringLiteral("rows.csp"))));
    ASSERT_EQ(window.print_statement_rows().size(), 3U);
    EXPECT_EQ(window.printStatementsLayout->count(), 5);
    EXPECT_EQ(window.print_statement_rows()[0]->displayed_statement(), window.session().print_statements()[0]);
    EXPECT_TRUE(window.printStatementsContainer->isVisibleTo(&window));
    ASSERT_TRUE(window.session().load_file(script(QStringLiteral("three.csp"))));
    EXPECT_TRUE(window.print_statement_rows().empty());
    EXPECT_EQ(window.printStatementsLayout->count(), 0);
    EXPECT_FALSE(window.printStatementsContainer->isVisibleTo(&window));
    EXPECT_EQ(layout_shape(window), "R-R-R");
}

TEST_F(SessionWindowTest, RunAllStartsEveryAssertionAndWithNoneDoesNothing)
{
    SessionWindow& empty = make_window();
    empty.runAllButton->click();
    empty.evaluateAllButton->click();
    EXPECT_TRUE(runs_ended());

    SessionWindow& window = open_window(QStringLiteral("three.csp"));
    QStringList compiled;
    for (QSharedPointer<InteractiveAssertion> const& assertion : window.session().assertions()) {
        QString const description = assertion->description();
        QObject::connect(assertion.data(), &InteractiveAssertion::compilation_will_start, &window,
                         [&compiled, description] { compiled << description; });
    }
    window.runAllButton->click();
    EXPECT_TRUE(handle_events_until([&] {
        for (QSharedPointer<InteractiveAssertion> const& assertion : window.session().assertions())
            if (assertion->status() != InteractiveAssertion::Finished)
                return false;
        return runs_ended();
    }));
    // Each was checked once. (The queue serves the runs in the order their pool threads draw tickets,
    // which need not be the order of the starts.)
    compiled.sort();
    EXPECT_EQ(compiled, (QStringList{"P :[deadlock free]", "P :[divergence free]", "P [T= P"}));
}

TEST_F(SessionWindowTest, AWindowClosedDuringACheckWaitsShuttingDownThenClosesAndSavesItsLayout)
{
    SessionWindow& window = open_window(QStringLiteral("slow.csp"));
    QPointer<SessionWindow> const watched(&window);
    QSharedPointer<InteractiveAssertion> const slow = window.session().assertions()[0];
    assertion_rows(window)[0]->runAssertionButton->click();
    ASSERT_TRUE(handle_events_until([&] { return slow->status() == InteractiveAssertion::Checking; }));

    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isEnabled());
    ProgressSpinner* const spinner = window.findChild<ProgressSpinner*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->message(), "Shutting Down");
    EXPECT_TRUE(slow->canceller().cancelled());
    save(window, "shutting-down");
    // A second request while it waits adds nothing.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(window.findChildren<ProgressSpinner*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    EXPECT_TRUE(handle_events_until([&] { return !watched->isVisible(); }));
    EXPECT_TRUE(settings_saved());
}

TEST_F(SessionWindowTest, QuitClosesAnIdleWindowAtOnceAndSavesItsGeometryAndState)
{
    SessionWindow& window = make_window();
    window.resize(1300, 800);
    QPointer<SessionWindow> const watched(&window);
    window.actionQuit->trigger();
    // Closed at once.
    EXPECT_FALSE(watched->isVisible());
    ASSERT_TRUE(settings_saved());

    // The next window takes the saved geometry.
    SessionWindow& next = make_window();
    EXPECT_EQ(next.size(), QSize(1300, 800));
}

// Quit, from the menu or typed at the console, asks every window on its own: two windows that must first
// cancel their work (a check, an evaluation) both close once it has ended. (Asking the application to
// close all windows stopped at the first that waited, and the other stayed open.)
TEST_F(SessionWindowTest, QuitByMenuOrCommandClosesEveryWindowOnceItsWorkHasBeenCancelled)
{
    for (bool const typed : {false, true}) {
        SCOPED_TRACE(typed ? ":quit" : "File > Quit");
        SessionWindow& checking = open_window(QStringLiteral("slow.csp"));
        SessionWindow& evaluating = open_window(QStringLiteral("slow.csp"));
        QSharedPointer<InteractiveAssertion> const check = checking.session().assertions()[0];
        QSharedPointer<InteractivePrintStatement> const evaluation = evaluating.session().print_statements()[0];
        assertion_rows(checking)[0]->runAssertionButton->click();
        evaluating.print_statement_rows()[0]->start_evaluation();
        ASSERT_TRUE(handle_events_until([&] {
            return check->status() == InteractiveAssertion::Checking &&
                   evaluation->status() == InteractivePrintStatement::Evaluating;
        }));
        if (typed) {
            QTest::keyClicks(evaluating.textEdit, QStringLiteral(":quit"));
            QTest::keyClick(evaluating.textEdit, Qt::Key_Return);
        } else {
            checking.actionQuit->trigger();
        }
        EXPECT_TRUE(handle_events_until([&] { return live_windows() == 0; }, 60000));
        EXPECT_TRUE(check->canceller().cancelled());
    }
}

// Help > View Manual opens the manual that comes with the program, a local file: the project's README.
TEST_F(SessionWindowTest, ViewManualOpensTheManualThatComesWithTheProgram)
{
    SessionWindow& window = make_window();
    // Stands for the desktop's program for the file.
    QTextBrowser opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "setSource");
    window.viewOnlineManualAction->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opener.source(), QUrl::fromLocalFile(manual_file()));
    QFile manual(opener.source().toLocalFile());
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly)) << manual.fileName().toStdString();
    EXPECT_TRUE(manual.readLine().startsWith("# Corvane"));
}

TEST_F(SessionWindowTest, OpenMakesANewWindowForTheChosenFileAndACancelledDialogChangesNothing)
{
    SessionWindow& window = make_window();
    auto const main_windows = [] {
        int count = 0;
        for (QWidget* const widget : QApplication::topLevelWidgets())
            count += qobject_cast<SessionWindow*>(widget) != nullptr && widget->isVisible() ? 1 : 0;
        return count;
    };

    answer_next_dialog([](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Open File");
        static_cast<QDialog&>(dialog).reject();
    });
    window.actionOpenFile->trigger();
    EXPECT_EQ(main_windows(), 1);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("default_directory")));

    QString const chosen = script(QStringLiteral("three.csp"));
    answer_next_dialog([&](QWidget& dialog) {
        auto* const file_dialog = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(file_dialog, nullptr);
        file_dialog->selectFile(chosen);
        // Selecting leaves the name field alone while it has the focus, and the dialog then accepts
        // nothing: type the name as well.
        if (auto* const name = file_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(chosen);
        static_cast<QDialog*>(file_dialog)->accept();
    });
    window.actionOpenFile->trigger();
    SessionWindow* opened = nullptr;
    for (QWidget* const widget : QApplication::topLevelWidgets())
        if (auto* const candidate = qobject_cast<SessionWindow*>(widget);
            candidate != nullptr && candidate != &window && candidate->isVisible())
            opened = candidate;
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->windowTitle(), chosen);
    EXPECT_EQ(layout_shape(*opened), "R-R-R");
    EXPECT_EQ(QSettings().value(QStringLiteral("default_directory")).toString(), chosen);
    // The first window keeps its own session.
    EXPECT_EQ(window.windowTitle(), "No File Loaded");
    adopt(opened);
}

} // namespace
} // namespace Corvane::GUI
