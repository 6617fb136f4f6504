#pragma once

// Runs the test copy of corvane as a child process with piped standard
// streams, for the tests that look at what a user sees: output, errors, exit
// status and the reaction to signals.

#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Corvane::Testing {

// A file of the tests' fixtures folder (FIXTURES is defined for the test program).
inline std::string fixture(std::string const& name)
{
    return std::string(FIXTURES) + "/" + name;
}
// A script whose one assertion passes.
inline std::string const pass_script = fixture("pass.csp");

struct ProgramResult {
    int status = -1; // the exit status; -1 when ended by a signal
    int signal = 0; // the signal that ended it, else 0
    std::string out;
    std::string err;
};

// One running program. The destructor kills a child that is still running.
class RunningProgram {
public:
    struct Settings {
        std::vector<std::string> arguments;
        // Set (or, with no value, removed) in the child's environment.
        std::map<std::string, std::optional<std::string>> environment;
        // Dispositions set to ignore in the child before it starts.
        std::vector<int> ignored_signals;
        std::string input;
        // The child's address-space limit (ulimit -v) in bytes, when it has one.
        std::optional<std::uint64_t> address_space_limit = std::nullopt;
    };

    explicit RunningProgram(Settings const& settings);
    ~RunningProgram();
    RunningProgram(RunningProgram const&) = delete;
    RunningProgram& operator=(RunningProgram const&) = delete;

    pid_t pid() const { return pid_; }
    // Reads standard output until it holds the text; false when it ended first.
    bool read_output_until(std::string const& text);
    // Reads standard error until it holds the text; false when it ended first.
    bool read_error_until(std::string const& text);
    // What has been read of standard error so far.
    std::string const& error_read() const { return result_.err; }
    // Closes the reading end of standard output: the program's reader has gone.
    void close_output();
    void send(int signal) const { kill(pid_, signal); }
    // Whether the program has ended (it is not reaped yet).
    bool has_exited() const;
    // Reads what is there without waiting.
    void drain() { read_some(false); }
    // Reads both streams to their ends and waits for the exit.
    ProgramResult finish();

private:
    bool read_until(int& fd, std::string& into, std::string const& text);
    void read_some(bool block);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    ProgramResult result_;
};

// Runs the program to its end.
ProgramResult run_program(RunningProgram::Settings const& settings);
inline ProgramResult run_program(std::vector<std::string> const& arguments, std::string const& input = {})
{
    return run_program({arguments, {}, {}, input});
}

// A scratch file that is deleted with the object.
class ScratchFile {
public:
    ScratchFile(std::string const& name, std::string const& contents);
    ~ScratchFile();
    std::string const& path() const { return path_; }

private:
    std::string path_;
};

} // namespace Corvane::Testing
