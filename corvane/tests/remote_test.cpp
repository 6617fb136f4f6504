// Remote runs against a stand-in ssh first on PATH: a script that records its
// arguments and standard input and runs the remote command through sh -c, as
// a remote login shell would, with the test copy of corvane as "corvane".

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

namespace fs = std::filesystem;

void write_script(fs::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_all);
}

// A directory with the stand-in ssh, "corvane" and a remote program that only
// records its arguments; deleted with the object.
class RemoteHost {
public:
    RemoteHost()
    {
        dir_ = fs::path(testing::TempDir()) / ("remote_" + std::to_string(::getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        write_script(dir_ / "bin" / "ssh",
                     "#!/bin/sh\n"
                     "d=" +
                         dir_.string() +
                         "\n"
                         ": > \"$d/args\"\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/args\"; done\n"
                         "cat > \"$d/stdin\"\n"
                         "[ -n \"$STANDIN_STATUS\" ] && exit \"$STANDIN_STATUS\"\n"
                         // Waits for a signal; a termination is recorded. The sleep holds none of the
                         // program's pipes, so that a sleep the trap misses cannot keep the test waiting.
                         "if [ -n \"$STANDIN_WAIT\" ]; then\n"
                         "  trap 'echo terminated > \"$d/signal\"; kill $!; trap - TERM; kill -TERM $$' TERM\n"
                         "  sleep 600 </dev/null >/dev/null 2>&1 & echo ready >&2; wait; fi\n"
                         "eval \"cmd=\\${$#}\"\n"
                         "cd \"$d\" && exec sh -c \"$cmd\" < \"$d/stdin\"\n");
        fs::create_symlink(CORVANE_WITH_TEST_SESSIONS, dir_ / "bin" / "corvane");
        write_script(dir_ / "show_args", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + dir_.string() +
                                             "/remote_args; done\n");
    }
    ~RemoteHost() { fs::remove_all(dir_); }

    fs::path const& dir() const { return dir_; }
    std::string path() const { return (dir_ / "bin").string() + ":/usr/bin:/bin"; }
    std::vector<std::string> ssh_arguments() const
    {
        std::vector<std::string> lines;
        std::istringstream in(read_file(dir_ / "args"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    ProgramResult run(std::vector<std::string> const& arguments,
                      std::map<std::string, std::optional<std::string>> environment = {}) const
    {
        environment["PATH"] = path();
        return run_program({arguments, environment, {}, {}});
    }

private:
    fs::path dir_;
};

TEST(Remote, ForwardsTheGivenOptionsAndSendsTheFirstFile)
{
    RemoteHost host;
    ProgramResult const result =
        host.run({"--remote", "user@host", "--brief", "--quiet", fixture("trace.csp"), fixture("pass.csp")});
    // A failed assertion on the remote host still gives status 0.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(host.ssh_arguments(),
              (std::vector<std::string>{"user@host", "corvane --brief --quiet --monitor-stdout -"}));
    EXPECT_NE(result.out.find("SPEC [T= IMPL: \x1b[31mFailed"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("P [T= Q"), std::string::npos) << "only the first file is sent";
}

TEST(Remote, ForwardsAnOptionGivenWithItsDefaultAndSplitsTheHostText)
{
    RemoteHost host;
    std::string const remote = (host.dir() / "show_args").string();
    ProgramResult const result = host.run(
        {"--remote", "-p 22 'my host'\\ x", "--remote-path", remote, "--format", "colour", fixture("pass.csp")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(host.ssh_arguments(),
              (std::vector<std::string>{"-p", "22", "my host x", remote + " --format=colour --monitor-stdout -"}));
    host.run({"--remote", "h", "--remote-path", remote, fixture("pass.csp")});
    EXPECT_EQ(host.ssh_arguments().back(), remote + " --monitor-stdout -");
}

TEST(Remote, ForwardedValuesReachTheRemoteProgramUnchanged)
{
    RemoteHost host;
    std::string const value = "a b; touch y 'q' \"d\" $(touch x)";
    ProgramResult const result = host.run({"--remote", "h", "--remote-path", (host.dir() / "show_args").string(),
                                           "--refinement-bfs-workers", value, fixture("pass.csp")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(host.dir() / "remote_args"), "--refinement-bfs-workers=" + value + "\n--monitor-stdout\n-\n");
    EXPECT_FALSE(fs::exists(host.dir() / "x"));
    EXPECT_FALSE(fs::exists(host.dir() / "y"));
}

// What the remote shell reads is quoted wherever a shell would read more into it.
TEST(Remote, ARemotePathThatAShellWouldSplitOrExpandReachesItUnchanged)
{
    RemoteHost host;
    fs::path const folder = host.dir() / "my bin's $(touch x)";
    fs::create_directories(folder);
    fs::copy_file(host.dir() / "show_args", folder / "show args");
    ProgramResult const result = host.run(
        {"--remote", "h", "--remote-path", (folder / "show args").string(), "--format", "json", fixture("pass.csp")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(host.dir() / "remote_args"), "--format=json\n--monitor-stdout\n-\n");
    EXPECT_FALSE(fs::exists(host.dir() / "x"));

    // A path in the remote user's home keeps its "~/" for the remote shell to expand.
    std::remove((host.dir() / "remote_args").c_str());
    ProgramResult const home = host.run({"--remote", "h", "--remote-path", "~/my bin's $(touch x)/show args",
                                         "--format", "json", fixture("pass.csp")},
                                        {{"HOME", host.dir().string()}});
    EXPECT_EQ(home.status, 0) << home.err;
    EXPECT_EQ(read_file(host.dir() / "remote_args"), "--format=json\n--monitor-stdout\n-\n");
    EXPECT_FALSE(fs::exists(host.dir() / "x"));
}

// A file that does not load ends the run at once: ssh is ended before the
// program exits, so no report of the remote side follows the local error.
TEST(Remote, ALocalLoadErrorEndsSsh)
{
    RemoteHost host;
    ProgramResult const result = host.run({"--remote", "h", "--format", "json", fixture("broken.csp")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, fixture("broken.csp") + ":3:5-9: X is not in scope\n");
    EXPECT_EQ(result.out, "");
}

TEST(Remote, Status255NamesTheCommandLine)
{
    RemoteHost host;
    ProgramResult const result = host.run({"--remote", "h", fixture("pass.csp")}, {{"STANDIN_STATUS", "255"}});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "ssh could not be launched using the command line:\n    " +
                              (host.dir() / "bin" / "ssh").string() + " h 'corvane --monitor-stdout -'\n");
}

TEST(Remote, WithoutSshOnThePath)
{
    ProgramResult const result =
        run_program({{"--remote", "h", fixture("pass.csp")}, {{"PATH", testing::TempDir()}}, {}, {}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not find ssh on $PATH.\n");
}

TEST(Remote, AnInterruptTerminatesSsh)
{
    RemoteHost host;
    RunningProgram program(
        {{"--remote", "h", fixture("pass.csp")}, {{"PATH", host.path()}, {"STANDIN_WAIT", "1"}}, {}, {}});
    ASSERT_TRUE(program.read_error_until("ready\n"));
    program.send(SIGINT);
    ProgramResult const result = program.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.find("ssh could not be launched"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(host.dir() / "signal"), "terminated\n");
}

} // namespace
} // namespace Corvane::Testing
