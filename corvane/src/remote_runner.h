#pragma once

// Remote runs: the first input file and everything it reads are packed into an
// input-file archive and sent over ssh to corvane on another host, which
// checks it and reports through ssh to the local standard output and error.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/process.hpp>

#include "runtime/cancellation.h"

namespace Corvane {

// Runs one remote check through an ssh child. Owned by the caller for one run;
// the main thread launches, writes and waits, while the signal monitor thread
// may call cancel() at any time.
class RemoteRunner : public Cancellable {
public:
    RemoteRunner() = default;
    ~RemoteRunner() override;
    RemoteRunner(RemoteRunner const&) = delete;
    RemoteRunner& operator=(RemoteRunner const&) = delete;

    // The exit status of the run: ssh's, or 1 when it could not be started or
    // was ended by a signal.
    int run(std::string const& host, std::string const& file_name, std::string const& option_text,
            std::string const& remote_path);
    // Starts ssh; returns the command line as shown to the user, empty when
    // ssh was not found.
    std::string launch_ssh(std::string const& host, std::string const& option_text, std::string const& remote_path);
    // Terminates a running ssh; without one it does nothing.
    void cancel() override;

    // The host text split into ssh's arguments as a shell would split quoted words.
    static std::vector<std::string> split_host(std::string const& host);

private:
    // Waits for ssh to end and returns its status; the child is marked ended
    // before it is reaped, so cancel() never signals a reaped process.
    int wait_for_child();
    // Terminates a ssh that is still running, closes its input and reaps it.
    void end_child();

    std::mutex mutex_;
    std::unique_ptr<boost::process::opstream> input_;
    std::unique_ptr<boost::process::child> child_;
    bool child_ended_ = false;
    bool cancelled_ = false;
};

// Runs the file remotely; the canceller (may be null) cancels the run while it lasts.
int run_corvane_remotely(std::string const& host, std::string const& file_name, std::string const& option_text,
                         std::string const& remote_path, Canceller* canceller);

// A value quoted for a POSIX shell, so that the remote login shell passes it on
// unchanged: as it is when it holds only characters no shell treats specially,
// else in single quotes.
std::string shell_quote(std::string const& value);

} // namespace Corvane
