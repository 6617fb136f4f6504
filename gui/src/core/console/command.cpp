/*
 * Creates the thread for a command and runs the command on it. Whatever escapes execute is caught
 * in run and becomes error text on the console.
 */
#include "core/console/command.h"

#include <exception>

#include "core/console/interactive_console.h"
#include "core/pretty_print.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI {

Command::~Command() = default;

CommandThread* Command::create_command_thread(InteractiveConsole& console, QString const& argument,
                                              Canceller* canceller) const
{
    // The thread is given no parent, so Qt will not delete it on the caller's behalf.
    return new CommandThread(*this, console, argument, canceller);
}

CommandThread::CommandThread(Command const& command, InteractiveConsole& console, QString const& argument,
                             Canceller* canceller)
    : command_(&command), console_(&console), argument_(argument), canceller_(canceller)
{}

void CommandThread::run()
{
    // Nothing may leave a thread's run(): the program would end.
    try {
        // The cancellation is caught ahead of std::exception, so that it reads "Cancelled" even if
        // its type derives from that one.
        command_->execute(*console_, argument_, canceller_);
    } catch (CancelledException const&) {
        console_->insert(QStringLiteral("Cancelled"), InteractiveConsole::ErrorText);
    } catch (std::exception const& error) {
        console_->insert(to_qstring(error.what()), InteractiveConsole::ErrorText);
    } catch (...) {
        console_->insert(QStringLiteral("unknown error"), InteractiveConsole::ErrorText);
    }
}

} // namespace Corvane::GUI
