#pragma once

// One run of the graphical program orvel4 as a child process, offscreen, with a settings folder and a
// console log of the test's own. Every wait is bounded; a child still running when the run goes is
// killed.

#include <functional>
#include <memory>

#include <QFileSystemWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Corvane::GUI::Testing {

// A fresh XDG_CONFIG_HOME and the path of the settings file orvel4 keeps there.
class SettingsFolder {
public:
    SettingsFolder();
    QString path() const { return folder_.path(); }
    QString settings_file() const;

private:
    QTemporaryDir folder_;
};

class Orvel4Run {
public:
    struct Settings {
        QStringList arguments;
        // Set in the child's environment over the test program's own (offscreen, LANG=C.UTF-8).
        QProcessEnvironment environment;
        // The program; empty: the orvel4 of the build tree.
        QString program;
    };

    // Starts the program with XDG_CONFIG_HOME the folder given and CORVANE_GUI_CONSOLE_LOG a file of the
    // run's own; the test fails when it cannot start.
    Orvel4Run(SettingsFolder const& settings, Settings const& run);
    ~Orvel4Run();

    // The lines of the console log so far.
    QStringList log_lines() const;
    // Handles events until a line of the log starts with the text, at most `timeout_ms`; false when it
    // ended or the time passed first.
    bool wait_for_log_line_starting(QString const& start, int timeout_ms = 30000);
    // Sends SIGTERM and waits for the end, at most `timeout_ms`; true when it ended.
    bool terminate(int timeout_ms = 10000);
    // Waits for the end, at most `timeout_ms`; true when it ended.
    bool wait_for_exit(int timeout_ms);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 process_id() const { return process_.processId(); }
    // Valid once it has ended: exit code 0..255, or -1 when a signal ended it.
    int exit_code() const;
    QString standard_error();
    QString log_path() const { return log_folder_.filePath(QStringLiteral("console.log")); }

private:
    QTemporaryDir log_folder_;
    QProcess process_;
    QFileSystemWatcher watcher_;
    QString error_;
};

// The orvel4 of the build tree.
QString orvel4_program();

} // namespace Corvane::GUI::Testing
