// The console widget under an X server: keys typed into the active window reach the console through the
// keyboard focus, and the command they make runs.
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest>

#include <gtest/gtest.h>

#include "core/options.h"
#include "core/solarized_light_theme.h"
#include "event_loop.h"
#include "gui/widgets/gui_console.h"
#include "pictures.h"

namespace Corvane::GUI {
namespace {

// The keys go to the native window rather than the console, so the test passes only if Qt routes
// them by focus.
TEST(ConsoleOnX11, KeysTypedIntoTheActiveWindowRunACommand)
{
    SolarizedLightTheme::activate();
    initialise_options();
    QWidget window;
    window.resize(640, 300);
    auto* const layout = new QVBoxLayout(&window);
    // Made without a parent; adding it to the layout hands it to the window, which deletes it.
    auto* const console = new GUIConsole;
    layout->addWidget(console);
    QStringList processed;
    QObject::connect(console, &GUIConsole::command_processed,
                     [&](QString const& command) { processed.append(command); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    console->setFocus();
    // Focus must have arrived before the first key, or the key would go to another widget.
    ASSERT_TRUE(Testing::handle_events_until([&] { return QApplication::focusWidget() == console; }, 5000));
    console->input_handler()->display_prompt(false);

    for (char const character : QByteArray("6*7"))
        QTest::keyClick(window.windowHandle(), character);
    // Checked before Return, so a lost key shows up here and not as a wrong result later.
    EXPECT_EQ(console->current_command(), "6*7");
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(Testing::handle_events_until([&] { return !processed.isEmpty(); }, 60000));
    EXPECT_EQ(processed, QStringList{"6*7"});
    // Once the command is done a new prompt is the last block, so the result stands one block
    // above: "42", then "> ".
    QTextBlock const result = console->document()->lastBlock().previous();
    EXPECT_EQ(result.text(), "42");
    EXPECT_EQ(console->document()->lastBlock().text(), "> ");
    EXPECT_EQ(QApplication::focusWidget(), console);
    // An empty path means that no picture was saved.
    EXPECT_FALSE(Testing::save_picture(window, 72, QStringLiteral("console_xcb")).isEmpty());
}

} // namespace
} // namespace Corvane::GUI
