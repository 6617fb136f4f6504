#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Corvane::Testing {

namespace {

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

RunningProgram::RunningProgram(Settings const& settings)
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // A shell starts a background job with SIGINT and SIGQUIT ignored, which the program would
        // inherit; the tests that interrupt it expect the default disposition.
        for (int signal : {SIGINT, SIGQUIT})
            std::signal(signal, SIG_DFL);
        for (int signal : settings.ignored_signals)
            std::signal(signal, SIG_IGN);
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
        std::string program = CORVANE_UNDER_TEST;
        argv.push_back(program.data());
        std::vector<std::string> arguments = settings.arguments;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::string const& input = settings.input;
    for (std::size_t written = 0; written < input.size();) {
        ssize_t const n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    close(in[1]);
    out_ = out[0];
    err_ = err[0];
}

RunningProgram::~RunningProgram()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close_fd(out_);
    close_fd(err_);
}

void RunningProgram::read_some(bool block)
{
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(fds, 2, block ? -1 : 0) <= 0)
        return;
    char buffer[4096];
    int* ends[2] = {&out_, &err_};
    std::string* texts[2] = {&result_.out, &result_.err};
    for (int i = 0; i < 2; ++i) {
        if (*ends[i] < 0 || fds[i].revents == 0)
            continue;
        ssize_t const n = read(*ends[i], buffer, sizeof buffer);
        if (n > 0)
            texts[i]->append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            close_fd(*ends[i]);
    }
}

bool RunningProgram::read_until(int& fd, std::string& into, std::string const& text)
{
    while (into.find(text) == std::string::npos) {
        if (fd < 0)
            return false;
        read_some(true);
    }
    return true;
}

bool RunningProgram::read_output_until(std::string const& text)
{
    return read_until(out_, result_.out, text);
}

bool RunningProgram::read_error_until(std::string const& text)
{
    return read_until(err_, result_.err, text);
}

void RunningProgram::close_output()
{
    close_fd(out_);
}

bool RunningProgram::has_exited() const
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

ProgramResult RunningProgram::finish()
{
    while (out_ >= 0 || err_ >= 0)
        read_some(true);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (WIFEXITED(status))
        result_.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result_.signal = WTERMSIG(status);
    return result_;
}

ProgramResult run_program(RunningProgram::Settings const& settings)
{
    RunningProgram program(settings);
    return program.finish();
}

ScratchFile::ScratchFile(std::string const& name, std::string const& contents)
{
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("corvane_program_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    path_ = (folder / name).string();
    std::ofstream(path_, std::ios::binary) << contents;
}

ScratchFile::~ScratchFile()
{
    std::filesystem::remove(path_);
}

} // namespace Corvane::Testing
