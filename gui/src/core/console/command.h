#pragma once

// The base of every console command, and the thread on which the console runs
// one command. The commands themselves are in commands/.

#include <QObject>
#include <QString>
#include <QThread>

namespace Corvane {
class Canceller;
} // namespace Corvane

namespace Corvane::GUI {

class AutoCompleter;
class CommandThread;
class InteractiveConsole;

// A console command: a process-wide object without state, made on first use by
// its class's instance() and never owned by a console. Every failure is shown
// on the console as ErrorText; only a cancellation leaves execute. execute may
// run on any thread.
class Command : public QObject {
public:
    ~Command() override;

    // The completer of the command's argument, or null.
    virtual AutoCompleter* autocompleter() const = 0;
    // Runs the command with the argument as the console cut it from the line.
    // May throw CancelledException once the canceller (null: none) is cancelled.
    virtual void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const = 0;
    virtual QString const& detailed_description() const = 0;
    virtual QString const& short_description() const = 0;

    // A new thread, not yet started, that executes this command; the caller
    // owns it.
    CommandThread* create_command_thread(InteractiveConsole& console, QString const& argument,
                                         Canceller* canceller) const;
};

// Runs one command and ends. A cancellation is shown as "Cancelled"; any other
// failure that escapes the command is shown by its text (or as "unknown
// error"), and the thread ends normally either way. Refers to the command, the
// console and the canceller without owning them: it must have finished before
// the console is destroyed.
class CommandThread : public QThread {
public:
    CommandThread(Command const& command, InteractiveConsole& console, QString const& argument,
                  Canceller* canceller);

protected:
    void run() override;

private:
    Command const* command_;
    InteractiveConsole* console_;
    QString argument_;
    Canceller* canceller_;
};

} // namespace Corvane::GUI
