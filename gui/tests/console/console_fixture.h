#pragma once

// What the console's tests share: a recording console over the session tests' scripts, a script of the
// test's own, and the blocks of text that one line of input gives.

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QString>

#include <gtest/gtest.h>

#include "core/console/command.h"
#include "core/console/interactive_console.h"
#include "event_loop.h"
#include "recording_console.h"
#include "session_test_support.h"

namespace Corvane::GUI::Testing {

using Block = RecordingConsole::Block;

inline void PrintTo(Block const& block, std::ostream* out)
{
    *out << "{\"" << block.text.toStdString() << "\", " << block.type << (block.before_prompt ? ", before}" : "}");
}

inline Block error(QString const& text)
{
    return {text, InteractiveConsole::ErrorText, false};
}

inline Block output(QString const& text, InteractiveConsole::TextBlockType type = InteractiveConsole::OutputText)
{
    return {text, type, false};
}

// Starts the thread, cancels the canceller when one is given, and handles the GUI thread's events until
// the thread has ended; then deletes it.
inline void run_to_end(CommandThread* thread, Canceller* cancel_at_start = nullptr)
{
    ASSERT_NE(thread, nullptr);
    bool finished = false;
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [&] { finished = true; },
                     Qt::QueuedConnection);
    thread->start();
    if (cancel_at_start)
        cancel_at_start->cancel();
    EXPECT_TRUE(handle_events_until([&] { return finished; }, 120000));
    thread->wait();
    delete thread;
}

class ConsoleTest : public SessionTest {
protected:
    // Writes the script into the test's folder and returns its path.
    QString write_script(QString const& name, QByteArray const& contents)
    {
        QFile file(script(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return script(name);
    }

    // Runs the line on this (the GUI) thread and returns the blocks it inserted.
    std::vector<Block> run(QString const& line)
    {
        console().clear();
        console().handle_command(line, &canceller_);
        return console().blocks();
    }

    Canceller canceller_;
};

} // namespace Corvane::GUI::Testing
