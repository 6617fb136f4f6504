// The main window as a user drives it, on an X server with one 1280x800 screen: lines typed at the
// console go through the server's keyboard (xdotool) to the focused window and run on the console's
// command threads, whose results reach the GUI thread through the GUI executor. Commands that add
// assertions run without a crash, the first line after a load with warnings is what was typed, a line
// typed while a long value is on its way runs after it, and the main window and the debugger open at
// sizes at which their texts are readable (pictures in gui-pictures/91).
#include <algorithm>
#include <iostream>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QProcess>
#include <QScreen>
#include <QTextBlock>
#include <QtTest>

#include <gtest/gtest.h>

#include "core/input/interactive_assertion.h"
#include "core/input/interactive_session.h"
#include "core/theme.h"
#include "gui/assertion_debug_window.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/viewer_windows.h"
#include "gui/widgets/eliding_label.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/mini_assertion.h"
#include "gui/widgets/mini_task.h"
#include "window_fixture.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::save_picture;

constexpr int desktop_issue = 91;

QString example(char const* name)
{
    return QString::fromUtf8(CORVANE_EXAMPLES) + QStringLiteral("/") + QString::fromLatin1(name);
}

class DesktopTest : public Testing::WindowTest {
protected:
    DesktopTest()
    {
        static bool const installed = [] {
            install_viewer_openers();
            return true;
        }();
        static_cast<void>(installed);
    }

    // A window over the script at the path, shown.
    SessionWindow& open_path(QString const& path)
    {
        auto* const window = new SessionWindow(path);
        adopt(window);
        window->show();
        return *window;
    }

    // Shows the window, makes it the active one and gives its console the keyboard focus; counts the
    // commands that the console reports ended.
    void activate(SessionWindow& window)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.textEdit->setFocus();
        ASSERT_TRUE(handle_events_until([&] { return QApplication::focusWidget() == window.textEdit; }, 5000));
        processed_.clear();
        QObject::connect(window.textEdit, &GUIConsole::command_processed,
                         [this](QString const& command) { processed_.append(command); });
    }

    // Types the text through the X server's keyboard into the focused window, a line break being Return,
    // while the GUI thread handles events.
    static void type(QString const& text)
    {
        QStringList const lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (!lines[i].isEmpty())
                xdotool({"type", "--delay", "15", "--", lines[i]});
            if (i + 1 < lines.size())
                xdotool({"key", "Return"});
        }
    }

    static void xdotool(QStringList const& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(process.waitForStarted(10000)) << "xdotool cannot start";
        ASSERT_TRUE(handle_events_until([&] { return process.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(process.exitCode(), 0);
    }

    bool wait_for_commands(int count, int timeout_ms = 120000)
    {
        return handle_events_until([&] { return processed_.size() >= count; }, timeout_ms);
    }

    // The window lies on the screen, frame and all.
    static void expect_on_screen(QWidget& window)
    {
        QRect const screen = window.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(window.frameGeometry()))
            << "window " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on a screen of "
            << screen.width() << "x" << screen.height();
    }

    // The label shows its whole text.
    static void expect_whole(ElidingLabel const& label)
    {
        EXPECT_GE(label.width(), label.sizeHint().width()) << label.text().toStdString();
    }

    QStringList processed_;
};

// Every line of the table, typed at the console of a window over the script, runs to its end, and the
// window goes on with the rows the line leaves. The lines add assertion rows on the GUI thread from the
// command's thread: the row of a typed assertion used to handle events there, which freed the closure
// that carried it, and the program ended with a segmentation fault.
TEST_F(DesktopTest, TypedCommandsThatChangeTheAssertionsRunAndTheWindowGoesOn)
{
    struct Case {
        char const* name;
        QString script;
        QStringList lines;
        int rows;
    };
    Case const cases[] = {
        {"reload", example("dining_philosophers.csp"), {":reload", ":reload", ":reload"}, 9},
        {"load of a script with assertions", example("dining_philosophers.csp"),
         {QStringLiteral(":load %1").arg(script(QStringLiteral("three.csp")))}, 3},
        {"an assertion typed", script(QStringLiteral("three.csp")), {"assert P [T= P"}, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SessionWindow& window = open_path(c.script);
        activate(window);
        for (int i = 0; i < c.lines.size(); ++i) {
            type(c.lines[i] + QLatin1Char('\n'));
            ASSERT_TRUE(wait_for_commands(i + 1));
        }
        EXPECT_EQ(processed_, c.lines);
        EXPECT_EQ(static_cast<int>(assertion_rows(window).size()), c.rows);
        EXPECT_EQ(window.session().assertions().size(), c.rows);
        for (auto const& [text, kind] : console_blocks(window))
            EXPECT_NE(kind, static_cast<int>(InteractiveConsole::ErrorText)) << text.toStdString();
        window.close();
        ASSERT_TRUE(handle_events_until([&] { return live_windows() == 0; }));
    }
}

// The script's warning comes before a fresh prompt, and the first line typed is the command that runs.
TEST_F(DesktopTest, TheFirstLineAfterALoadWithWarningsIsWhatWasTyped)
{
    SessionWindow& window = open_window(QStringLiteral("good.csp"));
    activate(window);
    type(QStringLiteral("1+1\n"));
    ASSERT_TRUE(wait_for_commands(1));
    EXPECT_EQ(processed_, QStringList{"1+1"});
    // The warning (a block of its kind and the lines after it), then the command, its result and a prompt.
    std::vector<std::pair<QString, int>> const blocks = console_blocks(window);
    auto const warning = std::find_if(blocks.rbegin(), blocks.rend(), [](auto const& block) {
        return block.second == static_cast<int>(InteractiveConsole::WarningText);
    });
    ASSERT_NE(warning, blocks.rend());
    EXPECT_TRUE(warning->first.contains(QLatin1String("P shadows the definition"))) << warning->first.toStdString();
    std::vector<std::pair<QString, int>> const after(warning.base(), blocks.end());
    ASSERT_GE(after.size(), 3u);
    std::vector<std::pair<QString, int>> const last(after.end() - 3, after.end());
    EXPECT_EQ(last[0], std::make_pair(QStringLiteral("good.csp> 1+1"), static_cast<int>(InteractiveConsole::CommandLineText)));
    EXPECT_EQ(last[1], std::make_pair(QStringLiteral("2"), static_cast<int>(InteractiveConsole::ResultText)));
    EXPECT_EQ(last[2], std::make_pair(QStringLiteral("good.csp> "), static_cast<int>(InteractiveConsole::CommandLineText)));
    // Between the warning and the command only the warning's own lines.
    for (auto block = after.begin(); block != after.end() - 3; ++block)
        EXPECT_EQ(block->second, -1) << block->first.toStdString();
}

// A value of 200,001 numbers, and a command typed while it is computed and shown: the command runs after
// it. The console shows the value's beginning and says how much it left out; the times from the Return
// to the value and from the value to the next command's end are written out (they bound nothing).
TEST_F(DesktopTest, ACommandTypedWhileALongValueIsShownRunsAfterIt)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("desktop test version"));
    SessionWindow& window = open_window(QStringLiteral("three.csp"));
    activate(window);
    QElapsedTimer clock;
    qint64 value_shown = -1;
    QObject::connect(window.textEdit->document(), &QTextDocument::contentsChange, [&](int, int, int added) {
        if (value_shown < 0 && added > 10000)
            value_shown = clock.elapsed();
    });
    clock.start();
    type(QStringLiteral("{0..200000}\n:version\n"));
    qint64 const typed = clock.elapsed();
    ASSERT_TRUE(wait_for_commands(2));
    qint64 const version_run = clock.elapsed();
    EXPECT_EQ(processed_, (QStringList{"{0..200000}", ":version"}));

    // The command line, the value's first 20,000 characters (a line for each number), the line saying
    // what was left out, then the next command with its output and a prompt.
    std::vector<std::pair<QString, int>> const blocks = console_blocks(window);
    auto const command = std::find(blocks.begin(), blocks.end(),
                                   std::make_pair(QStringLiteral("three.csp> {0..200000}"),
                                                  static_cast<int>(InteractiveConsole::CommandLineText)));
    ASSERT_NE(command, blocks.end());
    ASSERT_GE(blocks.end() - command, 6);
    EXPECT_TRUE(command[1].first.startsWith(QLatin1String("{0,"))) << command[1].first.toStdString();
    EXPECT_EQ(command[1].second, static_cast<int>(InteractiveConsole::ResultText));
    int shown = 0;
    auto line = command + 1;
    for (; line != blocks.end() && !line->first.startsWith(QLatin1String("... ")); ++line)
        shown += line->first.size();
    ASSERT_NE(line, blocks.end());
    EXPECT_EQ(shown, GUIConsoleInputHandler::longest_shown_text - (line - command - 2));
    EXPECT_TRUE(line->first.endsWith(QLatin1String(" in all)"))) << line->first.toStdString();
    EXPECT_EQ(blocks.end() - line, 4);
    EXPECT_EQ(line[1], std::make_pair(QStringLiteral("three.csp> :version"),
                                      static_cast<int>(InteractiveConsole::CommandLineText)));
    EXPECT_EQ(line[2].first, "desktop test version");
    EXPECT_EQ(line[3].first, "three.csp> ");
    std::cout << "{0..200000}: both lines typed after " << typed << " ms, the value shown after " << value_shown
              << " ms, :version done " << version_run - value_shown << " ms after the value showed" << std::endl;
    save_picture(window, desktop_issue, QStringLiteral("long-value-then-version"));
}

// The main window opens at a size that fits the screen, and after Run All on the dining philosophers
// every assertion row and every task row shows its whole text.
TEST_F(DesktopTest, TheMainWindowOpensReadableAfterRunAll)
{
    SessionWindow& window = open_path(example("dining_philosophers.csp"));
    activate(window);
    expect_on_screen(window);
    window.runAllButton->click();
    ASSERT_TRUE(handle_events_until(
        [&] {
            for (QSharedPointer<InteractiveAssertion> const& assertion : window.session().assertions())
                if (assertion->status() != InteractiveAssertion::Finished)
                    return false;
            return true;
        },
        240000));
    ASSERT_TRUE(handle_events_until([] { return runs_ended(); }));
    QTest::qWait(200);
    save_picture(window, desktop_issue, QStringLiteral("main-window-after-run-all"));
    for (MiniAssertion const* const row : assertion_rows(window)) {
        expect_whole(*row->nameLabel);
        expect_whole(*row->statusLabel);
    }
    // The task lines too, but for names longer than the list can be beside an 80-column console (a
    // process written out), which end faded with the whole name in the row's tool tip.
    for (MiniTask const* const row : window.tasksWidget->findChildren<MiniTask*>())
        for (ElidingLabel const* const label : row->findChildren<ElidingLabel*>())
            if (label->isVisible()) {
                EXPECT_GE(label->width(), std::min(label->sizeHint().width(), 500)) << label->text().toStdString();
            }
}

// The debugger on the deadlock of the dining philosophers opens on the screen with its selector and side
// panel whole, and draws the counterexample with text at least as large as the console's, scrolling
// rather than shrinking it.
TEST_F(DesktopTest, TheDebuggerOpensReadableOnADeadlock)
{
    SessionWindow& window = open_path(example("dining_philosophers.csp"));
    activate(window);
    MiniAssertion* const deadlock = row_of(window, QStringLiteral("SYSTEM :[deadlock free [F]]"));
    ASSERT_NE(deadlock, nullptr);
    deadlock->runAssertionButton->click();
    ASSERT_TRUE(handle_events_until([&] { return deadlock->debugButton->isVisible(); }, 240000));
    deadlock->debugButton->click();
    AssertionDebugWindow* debugger = nullptr;
    ASSERT_TRUE(handle_events_until([&] {
        for (QWidget* const widget : QApplication::topLevelWidgets())
            if (auto* const candidate = qobject_cast<AssertionDebugWindow*>(widget); candidate && candidate->isVisible())
                debugger = candidate;
        return debugger != nullptr;
    }));
    ASSERT_TRUE(handle_events_until(
        [&] { return debugger->running_divisions() == 0 && !debugger->current_item()->dividing(); }, 120000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(debugger));
    QTest::qWait(500);
    save_picture(*debugger, desktop_issue, QStringLiteral("debugger-deadlock"));
    expect_on_screen(*debugger);

    QComboBox const& selector = *debugger->ui().counterexampleComboBox;
    EXPECT_TRUE(selector.currentText().startsWith(QLatin1String("Deadlock Counterexample (Length ")))
        << selector.currentText().toStdString();
    EXPECT_GE(selector.width(), selector.sizeHint().width());
    QWidget const& sidebar = *debugger->ui().sidebar;
    EXPECT_GE(sidebar.width(), sidebar.minimumSizeHint().width());
    QWidget const& hint = *debugger->ui().selectionHintLabel;
    EXPECT_GE(hint.width(), hint.sizeHint().width());

    // Every text shown, at the size at which the view draws it.
    MapsStyleView const& view = *debugger->ui().swimLaneGraph;
    double const console_points = window.textEdit->font().pointSizeF();
    int texts = 0;
    for (QGraphicsItem const* const item : view.scene()->items()) {
        if (!item->isVisible())
            continue;
        QFont font;
        QString text;
        if (auto const* const extended = dynamic_cast<ExtendedGraphicsTextItem const*>(item)) {
            font = extended->font();
            text = extended->text();
        } else if (auto const* const simple = dynamic_cast<QGraphicsSimpleTextItem const*>(item)) {
            font = simple->font();
            text = simple->text();
        } else {
            continue;
        }
        if (text.isEmpty())
            continue;
        ++texts;
        double const drawn = font.pointSizeF() * item->deviceTransform(view.viewportTransform()).m22();
        EXPECT_GE(drawn, console_points - 0.01) << text.toStdString();
    }
    EXPECT_GT(texts, 0);
    debugger->close();
}

} // namespace
} // namespace Corvane::GUI
