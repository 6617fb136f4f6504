#include "runtime/process.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace Corvane {
namespace {

TEST(OutputOfCommand, CapturesBothStreamsAndTheWaitStatus)
{
    auto const [status, output] = output_of_command({"sh", "-c", "echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(output, "out\nerr\n");
}

TEST(OutputOfCommand, PathsAreNotInterpretedByAShell)
{
    // A program whose folder name holds blanks and shell syntax runs as itself,
    // and the text after ";" is never run as a command of its own.
    Testing::ScratchFolder folder;
    std::string const trap = (folder.path() / "ran").string();
    std::string const program = "dir with space; touch " + trap + " #/mpichversion";
    folder.write(program, "#!/bin/sh\necho \"MPICH Version: 4.0.2\"\n");
    std::string const path = (folder.path() / program).string();
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);

    auto const [status, output] = output_of_command({path});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "MPICH Version: 4.0.2\n");
    EXPECT_FALSE(std::filesystem::exists(trap));

    // An argument is one argument, whatever it holds.
    auto const echoed = output_of_command({"printf", "%s|", "a b", "$(id)"});
    EXPECT_EQ(echoed.second, "a b|$(id)|");
}

TEST(OutputOfCommand, MissingProgram)
{
    auto const [status, output] = output_of_command({"/nonexistent/corvane-no-such-program"});
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("corvane-no-such-program"), std::string::npos) << output;

    auto const on_path = output_of_command({"corvane-no-such-program"});
    EXPECT_EQ(on_path.first, -1);
    EXPECT_EQ(on_path.second, "corvane-no-such-program: not found");
}

TEST(CurrentExecutable, IsTheTestProgram)
{
    EXPECT_TRUE(current_executable().ends_with("/corvane_system_helpers_tests"));
}

} // namespace
} // namespace Corvane
