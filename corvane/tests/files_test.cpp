// The loop over input files: exit statuses, load errors, archives and
// standard input.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

// The script piped in the standard input test below is this same trace.csp, and its report there
// reads "SPEC [T= IMPL: Failed", so status 0 here belongs to a run whose assertion fails.
TEST(InputFiles, AFailingAssertionIsAResultNotAFailure)
{
    ProgramResult const result = run_program({"--quiet", "--brief", fixture("trace.csp")});
    EXPECT_EQ(result.status, 0) << result.err;
}

// The bad file comes first and pass.csp second, so the passing verdict on standard output can only
// come from a loop that went on after the error. Status 1 outlasts the later file's success.
TEST(InputFiles, ALoadErrorIsReportedAndTheNextFileIsStillChecked)
{
    // A compiler error, and an engine exception such as a damaged archive gives.
    for (auto const& [file, message] :
         {std::pair{fixture("broken.csp"), fixture("broken.csp") + ":3:5-9: X is not in scope"},
          std::pair{fixture("failing.csp"), std::string("The input could not be read")}}) {
        ProgramResult const result =
            run_program({"--format", "plain", "--quiet", "--brief", file, fixture("pass.csp")});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, message + "\n");
        EXPECT_EQ(result.out, "P [T= Q: Passed\n");
    }
}

TEST(InputFiles, AnArchiveLoadsBackWithTheSameAssertions)
{
    // The fixture is copied to a scratch file because the archive is written beside the script,
    // under the script's path plus ".arc".
    ScratchFile const script("archived.csp", read_file(fixture("mixed.csp")));
    std::string const archive = script.path() + ".arc";
    ProgramResult const saved = run_program({"--archive", archive, script.path()});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "Saved " + script.path() + " (and all depdendent files) to " + archive + "\n");

    ProgramResult const direct = run_program({"--format", "plain", "--quiet", "--brief", script.path()});
    ProgramResult const unpacked = run_program({"--format", "plain", "--quiet", "--brief", archive});
    std::filesystem::remove(archive);
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, direct.out);
    // The literal text is compared as well, since two runs that both printed nothing would also be
    // equal.
    EXPECT_EQ(unpacked.out, "P [T= Q: Passed\nSPEC [T= IMPL: Failed\n");
}

// wait.csp runs until it is cancelled, so a check started here would not end by itself. Without
// --quiet a check prints a "Log:" line, and its absence shows that none began.
TEST(InputFiles, AnArchiveWinsOverTypecheckAndNoAssertionRuns)
{
    ScratchFile const script("archived_wait.csp", read_file(fixture("wait.csp")));
    std::string const archive = script.path() + ".arc";
    ProgramResult const saved = run_program({"--archive", archive, "--typecheck", script.path()});
    std::filesystem::remove(archive);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out.find("Log:"), std::string::npos);
}

// The argument "-" stands for the file name, and the script's text reaches the child as its
// standard input.
TEST(InputFiles, AScriptPipedToStandardInputIsChecked)
{
    ProgramResult const result =
        run_program({"--format", "plain", "--quiet", "--brief", "-"}, read_file(fixture("trace.csp")));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "SPEC [T= IMPL: Failed\n");
}

TEST(InputFiles, AnUnexpectedFailureOfACheckShutsDownInOrder)
{
    ProgramResult const result = run_program({"--quiet", fixture("throw.csp")});
    // Signal 0 together with status 1 means the program ended through its own exit and was not
    // killed.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    // The failure is running out of memory: reported with the limit and how to lower memory use.
    EXPECT_TRUE(result.err.starts_with("Out of memory. The check needs more memory than ")) << result.err;
    EXPECT_NE(result.err.find("--refinement-storage-file-path"), std::string::npos) << result.err;
}

} // namespace
} // namespace Corvane::Testing
