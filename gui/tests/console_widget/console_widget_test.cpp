// The console widget: the welcome text, the editing keys, paste and drop, completion, the command history
// and its settings, and commands run on their own threads with the spinner, cancellation and the
// session's action tracker.
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSettings>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "console_widget_fixture.h"
#include "core/input/interactive_session.h"
#include "core/options.h"
#include "core/theme.h"
#include "event_loop.h"
#include "gui/widgets/progress_spinner.h"
#include "runtime/options.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

using ConsoleTest = ConsoleWidgetTest;

// The settings key of the saved history, a string list from oldest to newest. Tests write it
// before a console is made and read it after one is destroyed.
QString const history_key = QStringLiteral("console/command_history");

// The block expected for a command line while no file is loaded. Without an argument it is the
// bare prompt "> " of a line waiting for input.
ShownBlock prompt_line(QString const& command = {})
{
    return {"> " + command, InteractiveConsole::CommandLineText};
}

// The last `count` blocks.
std::vector<ShownBlock> last_blocks(std::vector<ShownBlock> const& blocks, std::size_t count)
{
    // The min keeps the start iterator inside the vector: with 2 blocks and a count of 3 both
    // blocks come back, and the caller's comparison fails instead of reading before the beginning.
    return {blocks.end() - static_cast<std::ptrdiff_t>(std::min(count, blocks.size())), blocks.end()};
}

TEST_F(ConsoleTest, TheWelcomeTextNamesTheApplicationAndEveryOptionAwayFromItsDefault)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.4"));
    // The option has to differ while the console is being made, since that is when the welcome
    // text is written. It can be reset straight afterwards, because the line already in the
    // document stays.
    ASSERT_EQ(Options::set_value("refinement.track_history", "off"), "");
    make_console();
    Options::reset_value("refinement.track_history");
    std::vector<ShownBlock> const shown = blocks();
    // Three fixed lines and one warning. A second option away from its default would add a line
    // and fail here.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Welcome to " + QCoreApplication::applicationName() + " 3.1.4");
    EXPECT_EQ(shown[1].text, "A refinement checker for CSP.");
    EXPECT_EQ(shown[2].text, "Type :help for help");
    EXPECT_EQ(shown[3], (ShownBlock{"Option refinement.track_history is set to a non-default value off (default is on)",
                                    InteractiveConsole::WarningText}));
    // The loop leaves `block` on the fourth block, the warning, which the two checks after it rely
    // on.
    QTextBlock block = console().document()->begin();
    for (int i = 0; i < 3; ++i, block = block.next()) {
        EXPECT_EQ(shown[i].kind, no_kind);
        EXPECT_TRUE(plain(block)) << i;
    }
    EXPECT_TRUE(bold_in(format_at(block, 0), Theme::instance()->warning_color()));
    // A block's length counts its paragraph separator, so the last visible character is at length
    // - 2. Checking both ends shows that the warning format covers the line.
    EXPECT_TRUE(bold_in(format_at(block, block.length() - 2), Theme::instance()->warning_color()));
    show_prompt();
    save("welcome");
    // The version belongs to the whole application, so it is cleared for the tests that run later
    // in the same process.
    QCoreApplication::setApplicationVersion({});
}

// Sets "gui.console.history_length" back to its default when it goes.
struct DefaultHistoryLengthAfterwards {
    // Doing this in a destructor restores the option even when a failed ASSERT leaves the test
    // early.
    ~DefaultHistoryLengthAfterwards() { Options::set_value(console_history_length_option.name(), "100"); }
};

// A key pressed with or without a modifier, or a character typed.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

TEST_F(ConsoleTest, EditingKeysKeepToTheCommandLine)
{
    // Negative, like at_end, so that neither can be mistaken for a count of characters after the
    // prompt, which starts at 0.
    constexpr int in_messages = -1;
    struct Case {
        char const* name;
        QString typed;
        // Where the cursor is put before the keys: in the welcome text by a click, or after this many
        // characters of the command line (-2: at its end).
        int cursor;
        std::vector<Key> keys;
        QString line;
        // The cursor afterwards as characters after the prompt, or in_messages for where it was put.
        int cursor_after;
        QString selected;
        int beeps = 0;
    };
    constexpr int at_end = -2;
    // A key that edits or moves from within the messages first takes the cursor to the end of the
    // line. So Left with "ab" ends at 1, one step back from 2, and Ctrl+V ends at 2 + 6 = 8. The
    // "x" after the keypad Enter shows that the line was neither run nor broken.
    Case const cases[] = {
        {"a character typed in the messages goes to the end", "ab", in_messages, {{Qt::Key_X}}, "abx", 3, ""},
        {"Backspace deletes after the prompt", "ab", at_end, {{Qt::Key_Backspace}}, "a", 1, ""},
        {"Backspace at the prompt position does nothing", "ab", 0, {{Qt::Key_Backspace}}, "ab", 0, ""},
        {"Backspace in the messages does nothing", "ab", in_messages, {{Qt::Key_Backspace}}, "ab", in_messages, ""},
        {"Delete in the messages deletes nothing", "ab", in_messages, {{Qt::Key_Delete}}, "ab", 2, ""},
        {"Delete after the prompt deletes", "ab", 0, {{Qt::Key_Delete}}, "b", 0, ""},
        {"Home goes to the prompt position", "abc", at_end, {{Qt::Key_Home}}, "abc", 0, ""},
        {"Shift+Home selects back to the prompt", "abc", at_end, {{Qt::Key_Home, Qt::ShiftModifier}}, "abc", 0, "abc"},
        {"Left stops at the prompt position", "a", at_end, {{Qt::Key_Left}, {Qt::Key_Left}}, "a", 0, ""},
        {"Left from the messages enters the command line", "ab", in_messages, {{Qt::Key_Left}}, "ab", 1, ""},
        {"Right and End move within the line", "abc", 0, {{Qt::Key_Right}, {Qt::Key_End}}, "abc", 3, ""},
        {"keypad Enter is ignored", "1+1", at_end, {{Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_X}}, "1+1x", 4, ""},
        {"Ctrl+A is ignored", "ab", at_end, {{Qt::Key_A, Qt::ControlModifier}}, "ab", 2, ""},
        {"Ctrl+C copies and leaves the cursor",
         "ab",
         in_messages,
         {{Qt::Key_C, Qt::ControlModifier}},
         "ab",
         in_messages,
         ""},
        {"Ctrl+V pastes at the end of the line",
         "ab",
         in_messages,
         {{Qt::Key_V, Qt::ControlModifier}},
         "abpasted",
         8,
         ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a new console, so neither text nor cursor carries over from the case
        // before.
        make_console();
        show_prompt();
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        type(c.typed);
        // Taken after typing, so the last block is the command line and the ones before it are the
        // messages that have to survive the keys.
        std::vector<ShownBlock> const messages = blocks();
        QTextCursor cursor = console().textCursor();
        if (c.cursor == in_messages) {
            // A click in the first line of the welcome text.
            cursor.setPosition(5);
            // The click goes to the viewport, because cursorRect() is in viewport coordinates and
            // that is the widget receiving the mouse events of the text area.
            QTest::mouseClick(console().viewport(), Qt::LeftButton, {}, console().cursorRect(cursor).center());
            // Makes sure that the click really landed in the messages. Otherwise the cases
            // starting there would test the command line instead.
            ASSERT_EQ(cursor_position(), 5);
        } else {
            // For at_end the cursor stays where typing left it.
            if (c.cursor != at_end)
                cursor.setPosition(prompt_position() + c.cursor);
            // textCursor() returns a copy, so a changed position takes effect once it is set back.
            console().setTextCursor(cursor);
        }
        for (Key const& key : c.keys)
            press(key.key, key.modifiers);
        EXPECT_EQ(console().current_command(), c.line);
        std::vector<ShownBlock> after = blocks();
        // The command line may change and was checked above, so its block is replaced by the old
        // one and the comparison covers the messages alone.
        after.back() = messages.back();
        EXPECT_EQ(after, messages) << "the messages changed";
        // Prompt-relative positions are turned into document positions. A cursor expected to stay
        // in the messages must still be at 5, where the click put it.
        EXPECT_EQ(cursor_position(), c.cursor_after == in_messages ? 5 : prompt_position() + c.cursor_after);
        EXPECT_EQ(console().textCursor().selectedText(), c.selected);
        EXPECT_EQ(beeps_.count(), c.beeps);
    }
}

// Drop and paste go by the text cursor. With it in the messages nothing is inserted, and with it
// in the command line both insert there, although the drop point is the same each time.
TEST_F(ConsoleTest, PasteAndDropInsertOnlyInTheCommandLine)
{
    show_prompt();
    type("x");
    QMimeData text;
    text.setText(QStringLiteral("a\nb"));
    // A drag enters the console (which takes text) and drops the text in the messages.
    auto const drop = [&] {
        // The enter event precedes the drop, as in a real drag. sendEvent() delivers at once, so
        // the events and the mime data can live on the stack.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(console().viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(console().viewport(), &event);
        // The drop is accepted in both situations, even when the cursor is in the messages and no
        // text is inserted.
        EXPECT_TRUE(event.isAccepted());
    };
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    std::vector<ShownBlock> const before = blocks();
    for (auto const& insert : std::vector<std::function<void()>>{drop, [&] { console().paste(); }}) {
        QTextCursor cursor = console().textCursor();
        // Position 3 lies in the first line of the welcome text, so both ways of inserting have to
        // leave every block as it was.
        cursor.setPosition(3);
        console().setTextCursor(cursor);
        insert();
        EXPECT_EQ(blocks(), before);
    }
    QTextCursor cursor = console().textCursor();
    cursor.movePosition(QTextCursor::End);
    console().setTextCursor(cursor);
    drop();
    console().paste();
    std::vector<ShownBlock> const shown = blocks();
    // The typed "x" is followed by the dropped "a", a line break and "b", and then by "pasted".
    // The break starts a new block, which carries no kind of its own.
    EXPECT_EQ(last_blocks(shown, 2), (std::vector<ShownBlock>{prompt_line("xa"), {"bpasted", no_kind}}));
}

TEST_F(ConsoleTest, ACommandPastedOnSeveralLinesRunsWhole)
{
    show_prompt();
    QApplication::clipboard()->setText(QStringLiteral("1+\n1"));
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(last_blocks(blocks(), 2), (std::vector<ShownBlock>{prompt_line("1+"), {"1", no_kind}}));
    // The command spans two blocks, and the break between them is read as a space. The same
    // one-line form is what runs and what the history gives back below.
    EXPECT_EQ(console().current_command(), "1+ 1");
    press(Qt::Key_Return);
    ASSERT_TRUE(wait_for_commands(1));
    EXPECT_EQ(processed(), QStringList{"1+ 1"});
    EXPECT_EQ(last_blocks(blocks(), 2),
              (std::vector<ShownBlock>{{"2", InteractiveConsole::ResultText}, prompt_line()}));
    press(Qt::Key_Up);
    EXPECT_EQ(console().current_command(), "1+ 1");
}

TEST_F(ConsoleTest, ReturnRunsTheLineAndOnAnEmptyLineOnlyShowsANewPrompt)
{
    show_prompt();
    press(Qt::Key_Return);
    // The old prompt line stays as it is, and a new one is added below it.
    EXPECT_EQ(last_blocks(blocks(), 2), (std::vector<ShownBlock>{prompt_line(), prompt_line()}));
    run("1+1");
    EXPECT_EQ(last_blocks(blocks(), 3),
              (std::vector<ShownBlock>{prompt_line("1+1"), {"2", InteractiveConsole::ResultText}, prompt_line()}));
    press(Qt::Key_Return);
    // An empty line is not handed over as a command, so the three presses of Return add up to one
    // processed command.
    EXPECT_EQ(processed(), QStringList{"1+1"});
    // Nothing was recorded for the empty lines.
    press(Qt::Key_Up);
    EXPECT_EQ(console().current_command(), "1+1");
    press(Qt::Key_Up);
    // Older than the command are the empty entries that fill a new history. This one leaves the
    // line empty, so the next command is typed on a clean line.
    EXPECT_EQ(console().current_command(), "");
    run(":zzz");
    EXPECT_EQ(last_blocks(blocks(), 2),
              (std::vector<ShownBlock>{{"Unrecognised command :zzz", InteractiveConsole::ErrorText}, prompt_line()}));
    save("error");
}

TEST_F(ConsoleTest, TabBeepsCompletesOrListsTheCandidates)
{
    load("included.csp");
    type(":zzz");
    press(Qt::Key_Tab);
    // Nothing matches ":zzz", so Tab beeps once and leaves the line alone.
    EXPECT_EQ(beeps_.count(), 1);
    EXPECT_EQ(console().current_command(), ":zzz");
    // Three of the four characters go and the ":" stays for the next word.
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Backspace);
    type("ver");
    press(Qt::Key_Tab);
    // A single candidate is completed in place with a space after it. That makes 9 characters, so
    // the 8 Backspaces below leave the ":" again.
    EXPECT_EQ(console().current_command(), ":version ");
    for (int i = 0; i < 8; ++i)
        press(Qt::Key_Backspace);
    type("r");
    press(Qt::Key_Tab);
    // Still the one beep from ":zzz": neither completing nor listing beeps.
    EXPECT_EQ(beeps_.count(), 1);
    std::vector<ShownBlock> const shown = blocks();
    ASSERT_GE(shown.size(), 3u);
    // Several candidates are listed below the line, and the prompt and the typed text are repeated
    // under them. Each candidate is padded to the same width, here 8: "reload" with 2 spaces and
    // "run" with 5.
    EXPECT_EQ(last_blocks(shown, 3),
              (std::vector<ShownBlock>{{"included.csp> :r", InteractiveConsole::CommandLineText},
                                       {"reload  run     ", InteractiveConsole::CompletionText},
                                       {"included.csp> :r", InteractiveConsole::CommandLineText}}));
    EXPECT_EQ(console().current_command(), ":r");
    EXPECT_EQ(cursor_position(), document_end());
    save("completion_list");
}

TEST_F(ConsoleTest, UpAndDownWalkTheHistory)
{
    show_prompt();
    // A fresh installation: the history is full of empty entries.
    press(Qt::Key_Down);
    EXPECT_EQ(beeps_.count(), 1);
    int const length = static_cast<int>(Options::value(console_history_length_option));
    // The walk starts at the newest entry, so a history of 100 entries allows 99 steps up without
    // a beep. The step after that has nowhere to go and beeps.
    for (int i = 0; i < length - 1; ++i)
        press(Qt::Key_Up);
    EXPECT_EQ(beeps_.count(), 1);
    EXPECT_EQ(console().current_command(), "");
    press(Qt::Key_Up);
    EXPECT_EQ(beeps_.count(), 2);

    make_console();
    show_prompt();
    run("1+1");
    run("2+2");
    // Text that was not run yet is the newest entry. It has to be there again once the walk comes
    // back down.
    type("3");
    press(Qt::Key_Up);
    EXPECT_EQ(console().current_command(), "2+2");
    press(Qt::Key_Up);
    EXPECT_EQ(console().current_command(), "1+1");
    // Editing a recalled entry changes it for the rest of the walk: "1+1" becomes "1+10" and is
    // found so after going down and up again.
    type("0");
    press(Qt::Key_Down);
    EXPECT_EQ(console().current_command(), "2+2");
    press(Qt::Key_Up);
    EXPECT_EQ(console().current_command(), "1+10");
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(console().current_command(), "3");
    // The count runs on from the first console, so 2 means that this walk did not beep.
    EXPECT_EQ(beeps_.count(), 2);
    EXPECT_EQ(cursor_position(), document_end());
}

TEST_F(ConsoleTest, ARecreatedConsoleRestoresTheHistoryExactly)
{
    // A console writes its history when it is destroyed. The fixture's own console therefore has
    // to go first, or it would later overwrite the list set here.
    destroy_console();
    QSettings().setValue(history_key, QStringList{"a", "", "b", ""});
    make_console();
    show_prompt();
    destroy_console();
    QStringList const saved = QSettings().value(history_key).toStringList();
    int const length = static_cast<int>(Options::value(console_history_length_option));
    ASSERT_EQ(saved.size(), length);
    // A shorter list is filled up in front, so the four entries, including the empty ones, keep
    // their order at the newest end.
    EXPECT_EQ(saved.mid(length - 4), (QStringList{"a", "", "b", ""}));
    make_console();
    show_prompt();
    destroy_console();
    // Making and destroying a console without running anything changes nothing: no further empty
    // entry is added and none is dropped.
    EXPECT_EQ(QSettings().value(history_key).toStringList(), saved);

    make_console();
    show_prompt();
    QStringList walked;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Up);
        walked.append(console().current_command());
    }
    // The last "" is the entry being edited, so the first step up reaches "b". The empty entry
    // between the two commands is kept as a step of its own.
    EXPECT_EQ(walked, (QStringList{"b", "", "a"}));
}

TEST_F(ConsoleTest, AShorterHistoryKeepsTheNewestEntries)
{
    show_prompt();
    run("1+1");
    run("2+2");
    run("3+3");
    DefaultHistoryLengthAfterwards const default_length_afterwards;
    // The entries end in "1+1", "2+2", "3+3" and the empty line being edited. A length of 2 keeps
    // the last two of them.
    ASSERT_EQ(Options::set_value(console_history_length_option.name(), "2"), "");
    press(Qt::Key_Up);
    EXPECT_EQ(console().current_command(), "3+3");
    press(Qt::Key_Up);
    // The length already holds for the open console: the second Up finds nothing older than "3+3",
    // beeps and stays.
    EXPECT_EQ(console().current_command(), "3+3");
    EXPECT_EQ(beeps_.count(), 1);
    destroy_console();
    EXPECT_EQ(QSettings().value(history_key).toStringList(), (QStringList{"3+3", ""}));
}

TEST_F(ConsoleTest, AHugeHistoryLengthIsCapped)
{
    DefaultHistoryLengthAfterwards const default_length_afterwards;
    show_prompt();
    // The value does not fit in a signed 32-bit integer, and filling a history up to it would need
    // billions of entries.
    ASSERT_EQ(Options::set_value(console_history_length_option.name(), "4000000000"), "");
    run("1+1");
    destroy_console();
    // The buffer grew by the entry after the command.
    EXPECT_EQ(QSettings().value(history_key).toStringList().size(), 101);
    // Unlike the open console, which kept its 100 entries and added one, a new console fills its
    // history up to the permitted length. That is where the cap of 100000 shows.
    make_console();
    destroy_console();
    QStringList const saved = QSettings().value(history_key).toStringList();
    EXPECT_EQ(saved.size(), 100000);
    EXPECT_EQ(saved.mid(saved.size() - 2), (QStringList{"1+1", ""}));
}

TEST_F(ConsoleTest, AFastCommandNeverShowsTheSpinnerAndReportsItsEndOnce)
{
    show_prompt();
    auto* const spinner = console().findChild<ProgressSpinner*>();
    ASSERT_NE(spinner, nullptr);
    type("1+1");
    press(Qt::Key_Return);
    double most_alpha = 0;
    ASSERT_TRUE(handle_events_until([&] {
        // The highest value over all checks is kept, as a look at the end alone would miss a
        // spinner that came and went while the command ran.
        most_alpha = std::max(most_alpha, spinner->alpha());
        return commands_processed() == 1;
    }));
    EXPECT_EQ(most_alpha, 0.0);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(processed(), QStringList{"1+1"});
    EXPECT_TRUE(console().hasFocus());
    // The command's canceller was unregistered at its end.
    EXPECT_TRUE(console().session()->action_tracker().start_shutdown());
}

// Keys typed while a command runs are kept: once Control+C has ended it, they are handled in order, so
// the line typed ahead runs and what follows its Return waits for the next prompt.
TEST_F(ConsoleTest, ASlowCommandShowsTheSpinnerKeepsKeysTypedAheadAndEndsOnControlC)
{
    load("slow.csp");
    auto* const spinner = console().findChild<ProgressSpinner*>();
    type("spin(100000000, 0)");
    QElapsedTimer clock;
    // Started before Return is pressed, so the measured time includes the whole delay before the
    // spinner shows.
    clock.start();
    press(Qt::Key_Return);
    ASSERT_TRUE(handle_events_until([&] { return spinner->alpha() > 0; }, 30000));
    // Coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 285);
    EXPECT_EQ(spinner->message(), QStringLiteral("Running\u2026"));
    save("running_command");
    // Taken while the command runs, to show that the keys typed ahead add no line.
    int const line_blocks = console().document()->blockCount();
    type("6*7");
    press(Qt::Key_Return);
    type("1");
    // Nothing of it shows yet, and nothing beeps.
    EXPECT_EQ(console().document()->blockCount(), line_blocks);
    EXPECT_EQ(console().current_command(), "spin(100000000, 0)");
    EXPECT_EQ(beeps_.count(), 0);
    EXPECT_EQ(commands_processed(), 0);
    // Control+C takes effect at once although other keys are already waiting. If it queued behind
    // them, the running command would not be cancelled.
    press(Qt::Key_C, Qt::ControlModifier);
    // Two commands end: the cancelled one and "6*7", which runs from the waiting keys as soon as
    // there is a prompt.
    ASSERT_TRUE(wait_for_commands(2));
    EXPECT_EQ(processed(), (QStringList{"spin(100000000, 0)", "6*7"}));
    EXPECT_EQ(last_blocks(blocks(), 4), (std::vector<ShownBlock>{{"Cancelled", InteractiveConsole::ErrorText},
                                                                 {"slow.csp> 6*7", InteractiveConsole::CommandLineText},
                                                                 {"42", InteractiveConsole::ResultText},
                                                                 {"slow.csp> 1", InteractiveConsole::CommandLineText}}));
    // The fourth block from the end, which is the "Cancelled" line in the list above.
    QTextBlock const cancelled = console().document()->lastBlock().previous().previous().previous();
    EXPECT_TRUE(bold_in(format_at(cancelled, 0), Theme::instance()->error_color()));
    // The spinner may still be visible when the command has ended, so its going is waited for.
    EXPECT_TRUE(handle_events_until([&] { return !spinner->isVisible(); }, 5000));
    EXPECT_TRUE(console().hasFocus());
    EXPECT_EQ(console().current_command(), "1");
    EXPECT_EQ(beeps_.count(), 0);
}

TEST_F(ConsoleTest, TheCommandsCancellerIsARunningActionOfTheSession)
{
    load("slow.csp");
    SessionActionTracker& tracker = console().session()->action_tracker();
    int can_occur = 0;
    QObject::connect(&tracker, &SessionActionTracker::shutdown_can_occur, [&] { ++can_occur; });
    type("spin(100000000, 0)");
    press(Qt::Key_Return);
    // Shutting down cancels the running command and waits for its end.
    EXPECT_FALSE(tracker.start_shutdown());
    ASSERT_TRUE(wait_for_commands(1));
    // The signal comes once, after the command that held up the shutdown has ended.
    EXPECT_EQ(can_occur, 1);
    EXPECT_EQ(last_blocks(blocks(), 2)[0], (ShownBlock{"Cancelled", InteractiveConsole::ErrorText}));
}

// Counts the command threads deleted later on the GUI thread, and those still alive.
class ThreadDeletions : public QObject {
public:
    // A filter on the application object sees the events of all objects on the GUI thread, so the
    // command threads need not be known beforehand.
    ThreadDeletions() { qApp->installEventFilter(this); }
    ~ThreadDeletions() override { qApp->removeEventFilter(this); }

    int deleted_later = 0;
    int alive = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event arrives before the deletion, while the object is still a whole QThread and the
        // cast works. By the time destroyed() is emitted, the QThread part is gone.
        if (event->type() == QEvent::DeferredDelete && qobject_cast<QThread*>(watched) != nullptr) {
            ++deleted_later;
            ++alive;
            // With `this` as the context, the connection ends together with the counter.
            connect(watched, &QObject::destroyed, this, [this] { --alive; });
        }
        // Lets the event go on to the thread. Holding it back would prevent the very deletion that
        // is being counted.
        return false;
    }
};

TEST_F(ConsoleTest, EveryCommandThreadIsDeletedAfterItsEnd)
{
    show_prompt();
    ThreadDeletions deletions;
    for (int i = 0; i < 100; ++i)
        run(QStringLiteral("%1+1").arg(i));
    // Deferred deletions may still be queued after the last command. Naming the event type
    // delivers them here, before the counts are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deletions.deleted_later, 100);
    EXPECT_EQ(deletions.alive, 0);
    EXPECT_EQ(commands_processed(), 100);
}

TEST_F(ConsoleTest, AConsoleDestroyedWhileACommandRunsCancelsItFirst)
{
    load("slow.csp");
    type("spin(100000000, 0)");
    press(Qt::Key_Return);
    // The command ends before the console goes, and its output, posted as it ended, is dropped.
    destroy_console();
    // Delivers whatever is still queued, so that output reaching for the destroyed console would
    // show up within this test. There is no value to compare: the test passes by getting through.
    QCoreApplication::sendPostedEvents();
}

} // namespace
} // namespace Corvane::GUI
