#pragma once

// Runs the test copy of corvane (or another program) as a child process with
// piped standard streams, for the tests that look at what a user sees: output,
// errors, exit status and the reaction to signals. Every run has a deadline: a
// child still running then is killed, and the test fails with the child's last
// output, so a hang costs the deadline and not the whole test run.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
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
    bool timed_out = false; // killed at its deadline
    // The child's processor time (user and system, all its threads), once it has ended.
    std::chrono::duration<double> cpu_time{};
    std::string out;
    std::string err;
};

// How a child is run, besides what it is given.
struct Launch {
    // From the start; then the child is killed and the test fails.
    std::chrono::milliseconds deadline = std::chrono::minutes(2);
    // The capacity of the pipe of standard output in bytes (rounded up to a page); 0 keeps the
    // system's. A small one makes the child's writes wait for the test's reading.
    int output_pipe_size = 0;
    // The program to run; empty: the copy of corvane under test.
    std::string program;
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
        // Set to their default disposition and blocked in the child before it starts: one sent before the
        // program's first instruction waits for the program to unblock it.
        std::vector<int> blocked_signals = {};
        // Set to their default disposition, blocked and raised in the child before it starts: pending at the
        // program's first instruction.
        std::vector<int> pending_signals = {};
        // Standard input stays open after `input` until the object goes: the program waits for more.
        bool input_left_open = false;
    };

    explicit RunningProgram(Settings const& settings, Launch const& launch = {});
    ~RunningProgram();
    RunningProgram(RunningProgram const&) = delete;
    RunningProgram& operator=(RunningProgram const&) = delete;

    pid_t pid() const { return pid_; }
    // What has been read of standard output and of standard error so far.
    std::string const& output_read() const { return result_.out; }
    std::string const& error_read() const { return result_.err; }
    // Reads both streams until `done` holds; false when both ended first or the deadline passed.
    bool read_until(std::function<bool()> const& done);
    // Reads until standard output holds the text; false when it ended first.
    bool read_output_until(std::string const& text);
    // Reads until standard error holds the text; false when it ended first.
    bool read_error_until(std::string const& text);
    // Reads both streams for the time given (less when both end or the deadline passes first).
    void read_for(std::chrono::milliseconds time);
    // Closes the reading end of standard output: the program's reader has gone.
    void close_output();
    void send(int signal) const { kill(pid_, signal); }
    // Whether the program has ended (it is not reaped yet, unless killed at its deadline).
    bool has_exited() const;
    // The processor time (user and system, all its threads) the child has taken so far; a measure of
    // its work that, unlike the time on the clock, a loaded machine does not stretch.
    std::chrono::duration<double> cpu_time() const;
    // Reads what is there without waiting.
    void drain() { read_some(0); }
    // Reads at most `limit` bytes of standard output and what standard error holds, without
    // waiting: a slow reader.
    void drain(std::size_t limit) { read_some(0, limit); }
    // Reads both streams to their ends and waits for the exit.
    ProgramResult finish();

private:
    // Waits at most `wait` milliseconds (-1: until the deadline) for either stream.
    void read_some(int wait, std::size_t output_limit = 4096);
    // Until the deadline, at most a minute (poll's time-out).
    int milliseconds_left() const;
    // Past the deadline: kills the child, reaps it and fails the test with its last output.
    bool kill_if_late();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string program_;
    std::chrono::milliseconds deadline_;
    std::chrono::steady_clock::time_point end_by_;
    ProgramResult result_;
};

// Runs the program to its end.
ProgramResult run_program(RunningProgram::Settings const& settings, Launch const& launch = {});
inline ProgramResult run_program(std::vector<std::string> const& arguments, std::string const& input = {})
{
    return run_program({arguments, {}, {}, input});
}

// Every byte of a file; empty when it cannot be read.
std::string read_file(std::string const& path);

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
