// The console's input handler: the prompt shown and redrawn, texts above the prompt line, output of
// several threads, the line width, and windows opened on the GUI thread whichever thread asks.
#include <thread>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include "console_widget_fixture.h"
#include "core/input/interactive_assertion.h"
#include "core/input/interactive_session.h"
#include "core/theme.h"
#include "core/viewer_openers.h"
#include "event_loop.h"
#include "gui/probe/probeable.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

using InputHandlerTest = ConsoleWidgetTest;

TEST_F(InputHandlerTest, ARedrawBeforeAnyPromptAppendsAPromptLine)
{
    // Until the first prompt is shown the position holds this marker, so a redraw has no line that
    // it could replace.
    ASSERT_EQ(prompt_position(), GUIConsoleInputHandler::no_prompt);
    int const before = console().document()->blockCount();
    console().console()->display_prompt(true);
    EXPECT_EQ(console().document()->blockCount(), before + 1);
    EXPECT_EQ(blocks().back(), (ShownBlock{"> ", InteractiveConsole::CommandLineText}));
    // With nothing typed, the command starts right at the end of the document, and the cursor
    // waits there.
    EXPECT_EQ(prompt_position(), document_end());
    EXPECT_EQ(cursor_position(), document_end());
}

TEST_F(InputHandlerTest, TextAboveThePromptKeepsTheTypedCommandAndTheCursor)
{
    show_prompt();
    type("1 + 2");
    press(Qt::Key_Left);
    // Positions are measured from the end of the document, because text inserted above the prompt
    // moves every position counted from the start. Here the cursor is 1 before the end, in front
    // of the "2".
    int const from_end = document_end() - cursor_position();
    console().console()->insert_before_prompt("an update\nis available", InteractiveConsole::OutputText);
    std::vector<ShownBlock> const shown = blocks();
    ASSERT_GE(shown.size(), 3u);
    // The inserted text comes as two blocks, of which the first alone carries the kind, and the
    // prompt line stays last.
    EXPECT_EQ(std::vector<ShownBlock>(shown.end() - 3, shown.end()),
              (std::vector<ShownBlock>{{"an update", InteractiveConsole::OutputText},
                                       {"is available", no_kind},
                                       {"> 1 + 2", InteractiveConsole::CommandLineText}}));
    EXPECT_EQ(console().current_command(), "1 + 2");
    EXPECT_EQ(document_end() - cursor_position(), from_end);
    // The prompt position has moved along with the line: the 5 characters of "1 + 2" follow it.
    EXPECT_EQ(document_end() - prompt_position(), 5);
    // Typing shows that the cursor is where it claims to be: the "0" goes in front of the "2".
    type("0");
    EXPECT_EQ(last_line(), "> 1 + 02");
}

TEST_F(InputHandlerTest, ARedrawAfterTheFileChangedKeepsTheTypedCommand)
{
    load("included.csp");
    ASSERT_EQ(last_line(), "included.csp> ");
    type(":type dou");
    press(Qt::Key_Left);
    int const from_end = document_end() - cursor_position();
    QFile file(script("included.csp"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n-- changed\n");
    file.close();
    // The change is noticed through the event loop, which may take a while, hence the long limit.
    ASSERT_TRUE(handle_events_until([&] { return console().session()->file_is_modified(); }, 30000));
    // The "*" makes the prompt one character longer, so again the cursor can be compared only by
    // its distance from the end.
    EXPECT_EQ(blocks().back(), (ShownBlock{"included.csp*> :type dou", InteractiveConsole::CommandLineText}));
    EXPECT_EQ(console().current_command(), ":type dou");
    EXPECT_EQ(document_end() - cursor_position(), from_end);
    QTextBlock const line = console().document()->lastBlock();
    EXPECT_TRUE(bold_in(format_at(line, 0), Theme::instance()->prompt_color()));
    // The prompt "included.csp*> " has 15 characters, at positions 0 to 14. Position 15 is the ":"
    // of the typed command and has to be plain.
    EXPECT_TRUE(bold_in(format_at(line, 14), Theme::instance()->prompt_color()));
    EXPECT_EQ(format_at(line, 15), QTextCharFormat());
    save("half_typed_command");
}

TEST_F(InputHandlerTest, OutputOfFourThreadsKeepsEachThreadsOrder)
{
    show_prompt();
    int const before = console().document()->blockCount();
    constexpr int lines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value, as the loop goes on changing it while the threads run.
        threads.emplace_back([this, t] {
            for (int line = 0; line < lines; ++line)
                console().console()->insert(QStringLiteral("%1 %2").arg(t).arg(line), InteractiveConsole::OutputText);
        });
    }
    // The GUI thread is blocked here and handles no events. The joins therefore return only
    // because insert() does not wait for the text to be shown.
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(handle_events_until([&] { return console().document()->blockCount() == before + 4 * lines; }));
    // The line number expected next from each thread. The threads may mix freely, but a block "2
    // 17" is right only if next[2] is 17 at that point.
    std::vector<int> next(4, 0);
    std::vector<ShownBlock> const shown = blocks();
    for (auto block = shown.begin() + before; block != shown.end(); ++block) {
        int const t = block->text.section(' ', 0, 0).toInt();
        EXPECT_EQ(block->text.section(' ', 1).toInt(), next[t]++) << "thread " << t;
    }
    // Each thread got to 200, so no line is missing from any of them.
    EXPECT_EQ(next, std::vector<int>(4, lines));
}

TEST_F(InputHandlerTest, ALineIsEightyCharactersWhateverTheWidth)
{
    for (int width : {120, 720, 2400}) {
        window().resize(width, 300);
        EXPECT_EQ(console().console()->characters_per_line(), 80) << width;
    }
}

TEST_F(InputHandlerTest, AWindowAskedForOnAnotherThreadOpensOnTheGUIThread)
{
    load("good.csp");
    struct Opened {
        QString description;
        bool on_gui_thread;
        SessionActionTracker* tracker;
    };
    std::vector<Opened> opened;
    // The opener is a global function object, replaced here by one that records its calls.
    ViewerOpeners::assertion_debugger() = [&](QSharedPointer<InteractiveAssertion> const& assertion,
                                              SessionActionTracker& tracker) {
        opened.push_back({assertion->description(), QThread::currentThread() == qApp->thread(), &tracker});
    };
    QSharedPointer<InteractiveAssertion> const assertion = console().session()->assertions().first();
    std::thread([&] { console().console()->display_assertion_debugger(assertion); }).join();
    // The other thread has finished but the GUI thread has not handled events yet, so the request
    // must still be waiting. An opener called directly on the asking thread would have left an
    // entry.
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(handle_events_until([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].description, assertion->description());
    EXPECT_TRUE(opened[0].on_gui_thread);
    EXPECT_EQ(opened[0].tracker, &console().session()->action_tracker());
    // The opener refers to locals of this test, so it has to be removed before they go.
    ViewerOpeners::assertion_debugger() = nullptr;
    // Without an opener nothing opens.
    console().console()->display_assertion_debugger(assertion);
    EXPECT_EQ(opened.size(), 1u);
}

// Counts its deletions.
class CountedProbeable : public Probeable {
public:
    // Keeps a reference to the counter, which therefore has to outlive the object.
    explicit CountedProbeable(int& deleted) : deleted_(deleted) {}
    ~CountedProbeable() override { ++deleted_; }
    bool operator==(Probeable const& other) const override { return &other == this; }
    // A constant is a valid hash here: equal objects get equal values, and no test looks one up.
    std::size_t hash_code() const override { return 0; }
    QString description() const override { return {}; }
    std::unique_ptr<DivisibleNode> divisible_node() const override { return nullptr; }
    Transitions const& transitions() override { return transitions_; }
    Errors const& errors() const override { return errors_; }
    void set_canceller(Canceller*) override {}
    std::shared_ptr<ProcessCompiler::Session> const& session() const override { return session_; }

private:
    int& deleted_;
    Transitions transitions_;
    Errors errors_;
    std::shared_ptr<ProcessCompiler::Session> session_;
};

TEST_F(InputHandlerTest, AProbeableGoesToTheProbeWindowOrIsDeleted)
{
    std::unique_ptr<Probeable> kept;
    SessionActionTracker* tracker = nullptr;
    int deleted = 0;
    for (bool with_window : {false, true}) {
        SCOPED_TRACE(with_window ? "with a probe window" : "without a probe window");
        deleted = 0;
        ViewerOpeners::probe() = nullptr;
        if (with_window) {
            // The opener gets the pointer by reference and takes ownership by moving from it.
            ViewerOpeners::probe() = [&](std::unique_ptr<Probeable>& probeable, SessionActionTracker& window_tracker) {
                kept = std::move(probeable);
                tracker = &window_tracker;
            };
        }
        std::unique_ptr<Probeable> probeable = std::make_unique<CountedProbeable>(deleted);
        Probeable const* const made = probeable.get();
        std::thread([&] { console().console()->display_probe(probeable); }).join();
        // The call has taken the object from the caller by the time it returns. It is not deleted
        // yet either: it waits for the GUI thread.
        EXPECT_EQ(probeable, nullptr);
        EXPECT_EQ(deleted, 0);
        // Either outcome ends the wait: deleted without a window, or kept by the opener with one.
        ASSERT_TRUE(handle_events_until([&] { return deleted == 1 || kept != nullptr; }));
        if (with_window) {
            EXPECT_EQ(kept.get(), made);
            EXPECT_EQ(tracker, &console().session()->action_tracker());
            EXPECT_EQ(deleted, 0);
        } else {
            EXPECT_EQ(deleted, 1);
        }
    }
    ViewerOpeners::probe() = nullptr;
    // `kept` is declared before `deleted` and so would be destroyed after it. Resetting it here
    // lets the destructor count while the counter still exists.
    kept.reset();
    EXPECT_EQ(deleted, 1);
}

} // namespace
} // namespace Corvane::GUI
