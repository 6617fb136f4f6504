/*
 * Checks a file on another host: starts ssh, writes the packed input files to its standard input
 * and waits for it to end. A run goes through launch_ssh(), the archive write and
 * wait_for_child(); a load or write error that is caught goes through end_child() instead. The
 * child, its ended mark and the cancel mark are shared with the thread that calls cancel(), so
 * they are changed only under mutex_.
 */
#include "remote_runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include <sys/wait.h>

#include "errors/compiler_error.h"
#include "pretty_printer/session_printer.h"
#include "runtime/exception.h"
#include "sessions/input_file_archive.h"
#include "sessions/session.h"
#include "sessions/session_factory.h"

namespace bp = boost::process;

namespace Corvane {

// After a finished run child_ is already null and nothing happens here; it matters when an
// exception leaves run() with ssh still going.
RemoteRunner::~RemoteRunner()
{
    end_child();
}

void RemoteRunner::end_child()
{
    {
        // The lock must end with this block: wait_for_child() takes the same mutex, which one
        // thread cannot lock twice.
        std::lock_guard<std::mutex> const lock(mutex_);
        if (!child_)
            return;
        // Whatever the remote side would report now would come after the
        // local failure: ssh is ended before the program goes on.
        if (!child_ended_)
            ::kill(child_->id(), SIGTERM);
        input_.reset();
    }
    wait_for_child();
}

// Only the outermost quotes are dropped; quotes nested in them stay. So -o "x 'a b'" gives two
// arguments, -o and x 'a b', because a space splits only while the quote stack is empty.
std::vector<std::string> RemoteRunner::split_host(std::string const& host)
{
    std::vector<std::string> arguments;
    std::string current;
    std::vector<char> quotes;
    for (std::size_t i = 0; i < host.size(); ++i) {
        char const c = host[i];
        if (c == ' ' && quotes.empty()) {
            arguments.push_back(current);
            current.clear();
        } else if ((c == '\'' || c == '"') && !quotes.empty() && quotes.back() == c) {
            quotes.pop_back();
            if (!quotes.empty())
                current += c;
        } else if (c == '\'' || c == '"') {
            if (!quotes.empty())
                current += c;
            quotes.push_back(c);
        } else if (c == '\\') {
            if (i + 1 < host.size())
                current += host[++i];
        } else {
            current += c;
        }
    }
    // No space follows the last word, so it is added here; an empty host therefore gives one empty
    // argument.
    arguments.push_back(current);
    return arguments;
}

std::string shell_quote(std::string const& value)
{
    // Letters and digits of ASCII whatever the locale, and punctuation no shell reads.
    bool const plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        // strchr also finds the null that ends its list, so a null character is ruled out before
        // the call.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               (c != '\0' && std::strchr("@%+=:,./_-", c) != nullptr);
    });
    if (plain)
        return value;
    // Nothing can be escaped inside single quotes, so each quote in the value closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'. An empty value becomes '' and
    // still counts as an argument.
    std::string quoted = "'";
    for (char const c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string RemoteRunner::launch_ssh(std::string const& host, std::string const& option_text,
                                     std::string const& remote_path)
{
    // Held until the child is set up, so cancel() sees either no child or one it can signal.
    std::lock_guard<std::mutex> const lock(mutex_);
    boost::filesystem::path ssh;
    try {
        ssh = bp::search_path("ssh");
    } catch (std::exception const&) {
        ssh.clear();
    }
    if (ssh.empty()) {
        std::cerr << "Could not find ssh on $PATH." << std::endl;
        return {};
    }
    std::vector<std::string> arguments = split_host(host);
    // A leading "~/" stays outside the quotes, so that the remote shell still finds the program
    // in the user's home there.
    std::string const path = remote_path.rfind("~/", 0) == 0 ? "~/" + shell_quote(remote_path.substr(2))
                                                              : shell_quote(remote_path);
    // The remote command is one argument, parsed by the login shell there. option_text goes in
    // unquoted and directly before the next option, so unless it is empty it must be quoted
    // already and end in a space.
    arguments.push_back(path + " " + option_text + "--monitor-stdout -");
    // This text starts with the path of ssh and so is never empty, which lets run() take an empty
    // result as failure.
    std::string shown = ssh.string();
    for (std::string const& argument : arguments) {
        shown += ' ';
        if (argument.find(' ') == std::string::npos) {
            shown += argument;
            continue;
        }
        shown += '\'';
        for (char const c : argument) {
            if (c == '\'')
                shown += '\\';
            shown += c;
        }
        shown += '\'';
    }
    // ssh is started directly with its argument vector, never through a shell.
    input_ = std::make_unique<bp::opstream>();
    child_ = std::make_unique<bp::child>(bp::exe = ssh, bp::args = arguments, bp::std_in < *input_);
    child_ended_ = false;
    return shown;
}

// Needs a child that was started, and a caller that does not hold mutex_.
int RemoteRunner::wait_for_child()
{
    pid_t const pid = child_->id();
    siginfo_t info{};
    // WNOWAIT leaves the ended process unreaped, so its id cannot pass to another process before
    // child_ended_ is set.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        child_ended_ = true;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    std::lock_guard<std::mutex> const lock(mutex_);
    // The process is already reaped, so the Boost object must give it up before it is destroyed
    // and not try to end it.
    child_->detach();
    child_.reset();
    input_.reset();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 1;
}

int RemoteRunner::run(std::string const& host, std::string const& file_name, std::string const& option_text,
                      std::string const& remote_path)
{
    std::string const shown = launch_ssh(host, option_text, remote_path);
    if (shown.empty())
        return 1;
    std::unique_ptr<ProcessCompiler::Session> session;
    try {
        // ssh is already running here, so the handlers below must end it before returning. If
        // loading throws, session is still null when they use it.
        std::tie(session, std::ignore) = ProcessCompiler::SessionFactory::load_file_into_session(file_name);
        ProcessCompiler::InputFileArchive::save(*input_, *session);
        // The flush moves buffered bytes into the pipe, and the close gives ssh its end of input.
        // Without the close, a remote side that reads to the end would keep the wait below from
        // finishing.
        input_->flush();
        input_->pipe().close();
    } catch (ProcessCompiler::CompilerError const& error) {
        ProcessCompiler::SessionPrinter printer(std::cerr, session.get(), false, false, 80);
        error.pretty_print(printer);
        printer << PrettyPrinter::new_line;
        end_child();
        return 1;
    } catch (Corvane::Exception const& error) {
        ProcessCompiler::SessionPrinter printer(std::cerr, session.get(), false, false, 80);
        printer << error.what() << PrettyPrinter::new_line;
        end_child();
        return 1;
    }
    int const status = wait_for_child();
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        cancelled = cancelled_;
    }
    // ssh uses 255 for its own errors; other statuses come from the remote command. After a cancel
    // the end was asked for, so no message is shown.
    if (status == 255 && !cancelled)
        std::cerr << "ssh could not be launched using the command line:\n    " << shown << std::endl;
    return status;
}

void RemoteRunner::cancel()
{
    std::lock_guard<std::mutex> const lock(mutex_);
    if (!child_ || child_ended_)
        return;
    ::kill(child_->id(), SIGTERM);
    cancelled_ = true;
}

int run_corvane_remotely(std::string const& host, std::string const& file_name, std::string const& option_text,
                         std::string const& remote_path, Canceller* canceller)
{
    RemoteRunner runner;
    if (canceller == nullptr)
        return runner.run(host, file_name, option_text, remote_path);
    // The runner is a local object, so it must be unsubscribed on every way out, exceptions
    // included, before it is destroyed.
    canceller->add_subscriber(runner);
    try {
        int const status = runner.run(host, file_name, option_text, remote_path);
        canceller->remove_subscriber(runner);
        return status;
    } catch (...) {
        canceller->remove_subscriber(runner);
        throw;
    }
}

} // namespace Corvane
