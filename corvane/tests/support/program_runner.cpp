/*
 * Runs a program as a child process with its standard streams on pipes, and gathers its output,
 * exit status and processor time under a deadline. The constructor forks, prepares the child and
 * feeds it the input; the reading methods go through read_some, which appends to result_, and
 * finish reads both streams to their end before it reaps the child. A positive pid_ means that the
 * child is not yet reaped; finish and kill_if_late set it to -1. Lateness is noticed only inside
 * the reading calls and finish, which all ask kill_if_late.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace Corvane::Testing {

namespace {

// The -1 makes a second call harmless and marks the stream as ended for the loops that test it.
void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The end of a text, for a failure message.
std::string last_part(std::string const& text)
{
    constexpr std::size_t shown = 2000;
    if (text.size() <= shown)
        return text;
    return "[...]" + text.substr(text.size() - shown);
}

} // namespace

// end_by_ is fixed before the fork, so start-up and the writing of the input count against the
// deadline.
RunningProgram::RunningProgram(Settings const& settings, Launch const& launch)
    : program_(launch.program.empty() ? std::string(CORVANE_UNDER_TEST) : launch.program), deadline_(launch.deadline),
      end_by_(std::chrono::steady_clock::now() + launch.deadline)
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    if (launch.output_pipe_size > 0 && fcntl(out[1], F_SETPIPE_SZ, launch.output_pipe_size) < 0)
        throw std::runtime_error("the pipe's capacity cannot be set");
    // Signals to hold back are blocked on this thread across the fork, so that the child has them blocked
    // from its first moment; this thread's mask is restored after it.
    sigset_t blocked, unchanged;
    sigemptyset(&blocked);
    for (int signal : settings.blocked_signals)
        sigaddset(&blocked, signal);
    for (int signal : settings.pending_signals)
        sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &unchanged);
    pid_ = fork();
    if (pid_ != 0)
        pthread_sigmask(SIG_SETMASK, &unchanged, nullptr);
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // If the child kept in[1], it would never see the end of its own input; if it kept out[0],
        // its writes would not fail once the parent closes its end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // A shell starts a background job with SIGINT and SIGQUIT ignored, which the program would
        // inherit; the tests that interrupt it expect the default disposition.
        for (int signal : {SIGINT, SIGQUIT})
            std::signal(signal, SIG_DFL);
        // An ignored signal stays ignored across exec. This follows the reset above, so SIGINT or
        // SIGQUIT listed here ends up ignored.
        for (int signal : settings.ignored_signals)
            std::signal(signal, SIG_IGN);
        // Blocked since before the fork (below).
        for (int signal : settings.blocked_signals)
            std::signal(signal, SIG_DFL);
        // Raised while blocked, a signal stays pending across exec: the program meets it at the moment it
        // first unblocks the signal, however busy the machine.
        for (int signal : settings.pending_signals) {
            std::signal(signal, SIG_DFL);
            raise(signal);
        }
        if (settings.address_space_limit) {
            rlimit const limit{*settings.address_space_limit, *settings.address_space_limit};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        for (auto const& [name, value] : settings.environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::vector<char*> argv;
        std::string program = program_;
        argv.push_back(program.data());
        std::vector<std::string> arguments = settings.arguments;
        // The pointers are taken once the vector is complete, and both copies live until execv,
        // which wants writable strings.
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit avoids flushing buffers copied from the parent a
        // second time.
        _exit(127);
    }
    // While the parent held out[1] or err[1], reading those pipes would never report their end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::string const& input = settings.input;
    // A write may take only part of the input, so the next one starts where it stopped.
    for (std::size_t written = 0; written < input.size();) {
        ssize_t const n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    if (settings.input_left_open)
        in_ = in[1];
    else
        close(in[1]);
    out_ = out[0];
    err_ = err[0];
}

// A child that was never finished is killed and reaped here, so no process outlives the object.
RunningProgram::~RunningProgram()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
}

// Rounded up, so that 0.3 ms left gives 1 and poll does not spin. The cap means that a zero from
// poll need not be the deadline: with 90 s left the first wait is 60000, and callers loop.
int RunningProgram::milliseconds_left() const
{
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(end_by_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
}

// True if the deadline has killed the child, now or in an earlier call; the test failure is added
// only the first time. False while time is left or once finish has reaped the child.
bool RunningProgram::kill_if_late()
{
    if (result_.timed_out)
        return true;
    if (pid_ <= 0 || std::chrono::steady_clock::now() < end_by_)
        return false;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    result_.timed_out = true;
    result_.status = -1;
    result_.signal = SIGKILL;
    // What the child wrote before it was killed, without waiting for anyone else who holds the pipes.
    for (int* end : {&out_, &err_}) {
        std::string& text = end == &out_ ? result_.out : result_.err;
        char buffer[4096];
        for (pollfd ready{*end, POLLIN, 0}; *end >= 0 && poll(&ready, 1, 0) > 0;) {
            ssize_t const n = read(*end, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close_fd(*end);
    }
    ADD_FAILURE() << std::filesystem::path(program_).filename().string() << " was killed at its deadline of "
                  << std::chrono::duration<double>(deadline_).count() << " s. Its last output:\n"
                  << last_part(result_.out) << "\nIts last error output:\n"
                  << last_part(result_.err);
    return true;
}

// Waits once, then reads each ready stream at most once, so neither pipe fills up while the other
// is being read. A negative wait means until the deadline.
void RunningProgram::read_some(int wait, std::size_t output_limit)
{
    if (kill_if_late())
        return;
    if (wait < 0)
        wait = milliseconds_left();
    // poll skips a negative descriptor and leaves its revents 0, so a closed stream needs no case
    // of its own.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(fds, 2, wait) <= 0) {
        kill_if_late();
        return;
    }
    char buffer[4096];
    int* ends[2] = {&out_, &err_};
    std::string* texts[2] = {&result_.out, &result_.err};
    std::size_t const limits[2] = {std::min(output_limit, sizeof buffer), sizeof buffer};
    for (int i = 0; i < 2; ++i) {
        // Any event counts, not just POLLIN: a closed writing end can show as POLLHUP alone, and
        // the read must then return 0 to end the stream.
        if (*ends[i] < 0 || fds[i].revents == 0 || limits[i] == 0)
            continue;
        ssize_t const n = read(*ends[i], buffer, limits[i]);
        if (n > 0)
            texts[i]->append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            close_fd(*ends[i]);
    }
}

bool RunningProgram::read_until(std::function<bool()> const& done)
{
    while (!done()) {
        // kill_if_late may have added last output, so the condition is tested once more.
        if ((out_ < 0 && err_ < 0) || kill_if_late())
            return done();
        read_some(-1);
    }
    return true;
}

bool RunningProgram::read_output_until(std::string const& text)
{
    return read_until([&] { return result_.out.find(text) != std::string::npos; });
}

bool RunningProgram::read_error_until(std::string const& text)
{
    return read_until([&] { return result_.err.find(text) != std::string::npos; });
}

void RunningProgram::read_for(std::chrono::milliseconds time)
{
    auto const end = std::chrono::steady_clock::now() + time;
    for (auto now = std::chrono::steady_clock::now(); now < end && (out_ >= 0 || err_ >= 0) && !kill_if_late();
         now = std::chrono::steady_clock::now()) {
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        read_some(std::min(milliseconds_left(), static_cast<int>(left.count())));
    }
}

void RunningProgram::close_output()
{
    close_fd(out_);
}

std::chrono::duration<double> RunningProgram::cpu_time() const
{
    if (pid_ <= 0)
        return result_.cpu_time;
    // The 14th and 15th fields of /proc/PID/stat, in clock ticks; they follow the name in parentheses,
    // which may hold blanks.
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The last parenthesis is sought because the name may itself contain one.
    std::size_t const name_end = line.rfind(')');
    if (name_end == std::string::npos)
        return {};
    std::istringstream fields(line.substr(name_end + 1));
    std::string skipped;
    // The text now starts at field 3, so eleven fields are skipped and user is field 14. With 100
    // ticks a second, 150 and 50 ticks make 2 s.
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return std::chrono::duration<double>(static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

bool RunningProgram::has_exited() const
{
    if (pid_ <= 0)
        return true;
    // WNOWAIT leaves the exit status for finish to collect. While the child runs, waitid also
    // returns 0 but si_pid stays 0, hence the comparison.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

ProgramResult RunningProgram::finish()
{
    // The streams are emptied first, as a child blocked on a full pipe could not exit.
    while ((out_ >= 0 || err_ >= 0) && !kill_if_late())
        read_some(-1);
    if (pid_ <= 0)
        return result_;
    // Both streams ended; the child's exit is awaited on a descriptor of the process itself.
    int const process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (process >= 0) {
        // The descriptor becomes readable when the process ends, which allows a wait with a time
        // limit; wait4 has none.
        pollfd exited{process, POLLIN, 0};
        while (poll(&exited, 1, milliseconds_left()) <= 0 && !kill_if_late())
            exited.revents = 0;
        close(process);
    }
    if (pid_ <= 0)
        return result_;
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    // Once reaped, the number may be reused, so the destructor must not signal it.
    pid_ = -1;
    auto const seconds = [](timeval const& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    result_.cpu_time = std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
    if (WIFEXITED(status))
        result_.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result_.signal = WTERMSIG(status);
    return result_;
}

ProgramResult run_program(RunningProgram::Settings const& settings, Launch const& launch)
{
    RunningProgram program(settings, launch);
    return program.finish();
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ScratchFile::ScratchFile(std::string const& name, std::string const& contents)
{
    // The process number keeps test programs that run at once apart; within one process, equal
    // names share a file.
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("corvane_program_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    path_ = (folder / name).string();
    // The temporary stream closes at the end of the statement, so the contents are written out
    // before the path is used.
    std::ofstream(path_, std::ios::binary) << contents;
}

ScratchFile::~ScratchFile()
{
    std::filesystem::remove(path_);
}

} // namespace Corvane::Testing
