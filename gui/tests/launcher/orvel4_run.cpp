/*
 * Starts orvel4 as a child process in a private environment and lets a test follow it through its
 * console log, its standard error and its exit code. The constructor creates the log and watches
 * it before the start, so that changes wake the event loop in which wait_for_log_line_starting
 * checks the file again. A test then ends the child with terminate or wait_for_exit and reads the
 * exit code; the destructor kills a child left running.
 */
#include "orvel4_run.h"

#include <csignal>

#include <QFile>

#include <gtest/gtest.h>

#include "event_loop.h"

namespace Corvane::GUI::Testing {

SettingsFolder::SettingsFolder()
{
    EXPECT_TRUE(folder_.isValid());
}

QString SettingsFolder::settings_file() const
{
    return folder_.filePath(QStringLiteral("Corvane/Orvel.conf"));
}

QString orvel4_program()
{
    return QString::fromUtf8(ORVEL4_PROGRAM);
}

Orvel4Run::Orvel4Run(SettingsFolder const& settings, Settings const& run)
{
    EXPECT_TRUE(log_folder_.isValid());
    // The watcher needs the file; the program appends to it.
    QFile log(log_path());
    EXPECT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();
    watcher_.addPath(log_path());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    environment.insert(QStringLiteral("CORVANE_GUI_CONSOLE_LOG"), log_path());
    // Under LeakSanitizer: no list of the suppressions used on standard error, which the tests read.
    if (environment.contains(QStringLiteral("LSAN_OPTIONS")))
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           environment.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(" print_suppressions=0"));
    // Inserted last, so a variable given by the test replaces one set above.
    environment.insert(run.environment);
    process_.setProcessEnvironment(environment);
    process_.setProgram(run.program.isEmpty() ? orvel4_program() : run.program);
    process_.setArguments(run.arguments);
    process_.start();
    EXPECT_TRUE(process_.waitForStarted(10000)) << process_.errorString().toStdString();
}

Orvel4Run::~Orvel4Run()
{
    if (running()) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QStringList Orvel4Run::log_lines() const
{
    QFile log(log_path());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // An empty log splits into one empty string, so there is always an element to remove.
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    // What follows the last line end is a line still being written.
    lines.removeLast();
    return lines;
}

bool Orvel4Run::wait_for_log_line_starting(QString const& start, int timeout_ms)
{
    auto const holds = [&] {
        for (QString const& line : log_lines())
            if (line.startsWith(start))
                return true;
        return false;
    };
    // The watcher's and the process's notices wake the loop.
    return handle_events_until([&] { return holds() || !running(); }, timeout_ms) && holds();
}

bool Orvel4Run::terminate(int timeout_ms)
{
    // Without a running child the process id is 0, and kill would signal the test's own process
    // group.
    if (running())
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    return wait_for_exit(timeout_ms);
}

bool Orvel4Run::wait_for_exit(int timeout_ms)
{
    // waitForFinished returns false for a process that has already ended, hence the check first.
    return !running() || process_.waitForFinished(timeout_ms);
}

int Orvel4Run::exit_code() const
{
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString Orvel4Run::standard_error()
{
    // Each read empties the process's buffer; collecting the pieces lets repeated calls return the
    // whole text.
    error_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return error_;
}

} // namespace Corvane::GUI::Testing
