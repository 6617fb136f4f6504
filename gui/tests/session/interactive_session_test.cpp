// The interactive session: the order of a reload's signals, a reload that fails, the files it watches,
// statements typed at the console, type queries, and reloads on a command thread while the GUI thread
// reads the lists.
#include <atomic>
#include <thread>

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/console/interactive_console.h"
#include "expressions/expression.h"
#include "expressions/process_expression.h"
#include "session_test_support.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::RecordingConsole;
using Testing::SessionTest;
using Testing::SignalRecorder;

// Appends a line to the file, so that a watcher of it reports a change.
void touch(QString const& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("-- touched\n");
}

using InteractiveSessionTest = SessionTest;

TEST_F(InteractiveSessionTest, ReloadsOfAGoodScriptEmitInOrder)
{
    SignalRecorder recorder;
    recorder.record_session(session());
    load("good.csp");
    QStringList const first_load{
        "file_name_changed",
        "reload_will_happen",
        "session_created",
        "file_is_modified_changed",
        "warning",
        "file_loaded with 1 print statements",
        "assertion_added(P [T= Q, true)",
        "assertion_added(Q :[deadlock free], true)",
    };
    EXPECT_EQ(recorder.take(), first_load);
    EXPECT_EQ(session().assertions().size(), 2);
    EXPECT_EQ(session().print_statements().size(), 1);
    EXPECT_EQ(session().print_statements()[0]->description(), "double(1) + 1");
    EXPECT_EQ(session().action_tracker().session_age(*session().session()), 0);
    std::shared_ptr<ProcessCompiler::Session> const old_session = session().session();

    // The same name again: the name is told first all the same, and the old assertions leave.
    load("good.csp");
    QStringList second_load = first_load;
    second_load.insert(2, "assertion_will_remove(P [T= Q)");
    second_load.insert(3, "assertion_will_remove(Q :[deadlock free])");
    EXPECT_EQ(recorder.take(), second_load);
    EXPECT_NE(session().session(), old_session);
    EXPECT_EQ(session().action_tracker().session_age(*old_session), 1);
    // Each assertion and print statement holds the session it came from.
    EXPECT_EQ(session().assertions()[0]->session(), session().session());
    // The warning reached the console as a warning.
    std::vector<RecordingConsole::Block> const blocks = console().blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().type, InteractiveConsole::WarningText);
    EXPECT_TRUE(blocks.back().text.contains("P shadows the definition")) << blocks.back().text.toStdString();
}

TEST_F(InteractiveSessionTest, AFailedReloadEmptiesTheListsAndWatchesTheScriptsDependencies)
{
    load("good.csp");
    SignalRecorder recorder;
    recorder.record_session(session());
    EXPECT_FALSE(session().load_file(script("bad.csp")));
    QStringList const expected{
        "file_name_changed",
        "reload_will_happen",
        "assertion_will_remove(P [T= Q)",
        "assertion_will_remove(Q :[deadlock free])",
        "session_created",
        "file_is_modified_changed",
        "error",
    };
    EXPECT_EQ(recorder.take(), expected);
    EXPECT_TRUE(session().assertions().isEmpty());
    EXPECT_TRUE(session().print_statements().isEmpty());
    EXPECT_FALSE(session().file_is_modified());
    std::vector<RecordingConsole::Block> const blocks = console().blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().type, InteractiveConsole::ErrorText);
    EXPECT_TRUE(blocks.back().text.contains("bad.csp:4:10-11: unexpected `->`")) << blocks.back().text.toStdString();

    // The included file is watched although the script did not load; every change is told.
    for (int change = 1; change <= 2; ++change) {
        touch(script("included.csp"));
        EXPECT_TRUE(handle_events_until([&] { return recorder.recorded().size() == change; }));
        EXPECT_TRUE(session().file_is_modified());
    }
    EXPECT_EQ(recorder.take(), (QStringList{"file_is_modified_changed", "file_is_modified_changed"}));

    // The next reload clears the flag; the fixed script's files are watched instead.
    QFile::remove(script("bad.csp"));
    QFile::copy(script("good.csp"), script("bad.csp"));
    EXPECT_TRUE(session().reload());
    EXPECT_FALSE(session().file_is_modified());
    EXPECT_EQ(session().assertions().size(), 2);
    recorder.take();
    touch(script("bad.csp"));
    EXPECT_TRUE(handle_events_until([&] { return session().file_is_modified(); }));
}

TEST_F(InteractiveSessionTest, ThePromptFollowsTheFileNameAndItsChanges)
{
    EXPECT_EQ(console().prompt(), "> ");
    load("good.csp");
    EXPECT_EQ(console().prompt(), "good.csp> ");
    touch(script("included.csp"));
    EXPECT_TRUE(handle_events_until([&] { return console().prompt() == "good.csp*> "; }));
    QStringList const calls = console().display_calls();
    ASSERT_GE(calls.size(), 3);
    // A new name shows the prompt on a new line; a change of the flag redraws it in place.
    EXPECT_EQ(calls[0], "display_prompt(false)");
    EXPECT_EQ(calls.back(), "display_prompt(true)");
}

TEST_F(InteractiveSessionTest, StatementsTypedAtTheConsole)
{
    load("good.csp");
    struct Case {
        char const* statement;
        // What the session emits, in order.
        QStringList emitted;
        bool expression_returned;
    };
    std::vector<Case> const cases{
        // A declaration joins the session and emits only its warnings.
        {"R = a -> R", {}, false},
        {"f(P) = let P = 1 within P", {"warning"}, false},
        // An assertion is appended after the file's.
        {"assert R [T= P", {"assertion_added(R [T= P, false)"}, false},
        // An expression comes back without a signal.
        {"6 * 7", {}, true},
        {"1 +", {"error"}, false},
        {"1 + true", {"error"}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.statement);
        SignalRecorder recorder;
        recorder.record_session(session());
        std::unique_ptr<ProcessCompiler::Expression> const expression =
            session().handle_interactive_statement(c.statement);
        EXPECT_EQ(recorder.recorded(), c.emitted);
        EXPECT_EQ(expression != nullptr, c.expression_returned);
        if (expression) {
            EXPECT_EQ(expression->evaluate_to_string(*session().session(), nullptr), "42");
        }
    }
    // The declaration is known to later statements.
    EXPECT_EQ(session().type_of_expression("R"), "Proc");
    ASSERT_EQ(session().assertions().size(), 3);
    EXPECT_EQ(session().assertions()[2]->description(), "R [T= P");
}

TEST_F(InteractiveSessionTest, TypesAndProcessExpressions)
{
    load("good.csp");
    SignalRecorder recorder;
    recorder.record_session(session());
    EXPECT_EQ(session().type_of_expression("double(1)"), "Int");
    EXPECT_NE(session().parse_process("P [] Q"), nullptr);
    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_EQ(session().type_of_expression("1 + true"), "");
    EXPECT_EQ(recorder.take(), QStringList{"error"});
    EXPECT_EQ(session().parse_process("1 + 1"), nullptr);
    EXPECT_EQ(recorder.take(), QStringList{"error"});
    std::vector<RecordingConsole::Block> const blocks = console().blocks();
    ASSERT_GE(blocks.size(), 2);
    EXPECT_EQ(blocks[blocks.size() - 2].type, InteractiveConsole::ErrorText);
}

// Reloads on a worker thread, as the load and reload commands run them, while a timer of the GUI thread
// walks the lists and copies the session holder, as the main window's actions do.
TEST_F(InteractiveSessionTest, ReloadsOnACommandThreadWhileTheGUIThreadReadsTheLists)
{
    load("good.csp");
    std::atomic<int> reloads = 0;
    std::atomic<bool> failed = false;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            if (!session().reload())
                failed = true;
            ++reloads;
        }
    });
    int walks = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        std::shared_ptr<ProcessCompiler::Session> const copy = session().session();
        for (QSharedPointer<InteractiveAssertion> const& assertion : session().assertions())
            EXPECT_EQ(assertion->session(), copy);
        for (QSharedPointer<InteractivePrintStatement> const& statement : session().print_statements())
            EXPECT_FALSE(statement->description().isEmpty());
        ++walks;
    });
    reader.start(0);
    EXPECT_TRUE(handle_events_until([&] { return reloads == 200; }, 120000));
    worker.join();
    EXPECT_FALSE(failed);
    EXPECT_GT(walks, 0);
    EXPECT_EQ(session().assertions().size(), 2);
}

TEST(InteractiveConsoleColumns, TextsFillLinesOfEightyCharacters)
{
    RecordingConsole console;
    QStringList const ten{"a", "abcdefghij", "b", "c", "d", "e", "f"};
    EXPECT_EQ(console.wrap_text_into_columns(ten),
              QString("a           abcdefghij  b           c           d           "
                      "e           \nf           "));
    QString const long_text(79, 'x');
    EXPECT_EQ(console.wrap_text_into_columns({"a", long_text}),
              "\n" + QString("a").leftJustified(81) + "\n" + long_text.leftJustified(81));
    EXPECT_EQ(console.wrap_text_into_columns({}), "");
}

} // namespace
} // namespace Corvane::GUI
