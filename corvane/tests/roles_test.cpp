// The process role decides what corvane runs: alone, as cluster master around
// its files, or as a slave that never reads a script.

#include <gtest/gtest.h>

#include <string>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

// Starts the program with the role plug-in and the role in its environment, replacing entries of
// those names that the caller passed. In the tests below "1" makes it the master and "2" a slave.
ProgramResult run_in_role(char const* role, std::vector<std::string> const& arguments,
                          std::map<std::string, std::optional<std::string>> environment = {})
{
    environment["CORVANE_TEST_PLUGIN"] = ROLE_PLUGIN;
    environment["CORVANE_TEST_ROLE"] = role;
    return run_program({arguments, environment, {}, {}});
}

TEST(Roles, ASlaveRunsTheSlaveLoopAndReadsNoScript)
{
    // Help text or a load error would show that the arguments had been acted on. Neither appears,
    // so the role is decided first.
    ProgramResult const result = run_in_role("2", {"--help", "/no/such/script.csp"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "role plug-in: slave loop\n");
    EXPECT_EQ(result.err, "");
}

TEST(Roles, TheMasterStillAnswersHelpBeforeTheCluster)
{
    ProgramResult const result = run_in_role("1", {"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("General Options:"), std::string::npos);
    // No line from the plug-in means that the cluster was not even initialised.
    EXPECT_EQ(result.out.find("role plug-in"), std::string::npos);
}

TEST(Roles, TheMasterChecksItsFilesBetweenInitialiseAndShutDown)
{
    ProgramResult const result = run_in_role("1", {"--quiet", "--brief", "--format", "plain", pass_script});
    EXPECT_EQ(result.status, 0) << result.err;
    // The exact text fixes the order: initialise, then the verdict, then shut down.
    EXPECT_EQ(result.out, "role plug-in: master initialised\nP [T= Q: Passed\nrole plug-in: master shut down\n");
}

TEST(Roles, TheMasterRefusesRemoteRunsAndAClusterThatCannotStart)
{
    ProgramResult const remote = run_in_role("1", {"--remote", "host", pass_script});
    EXPECT_EQ(remote.status, 1);
    EXPECT_EQ(remote.err, "--remote may not be used in conjunction with a cluster.\n");
    ProgramResult const refused = run_in_role("1", {"--quiet", pass_script}, {{"CORVANE_TEST_REFUSE_CLUSTER", "1"}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "The cluster is not there.");
    // The plug-in's initialise call was reached, but a cluster that did not start is not shut down
    // either, so no second line follows.
    EXPECT_EQ(refused.out, "role plug-in: master initialised\n");
}

// A role that is neither alone, master nor slave ends with status 1 before the script is checked.
TEST(Roles, AnUnknownRoleRunsNothing)
{
    ProgramResult const result = run_in_role("7", {pass_script});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
}

} // namespace
} // namespace Corvane::Testing
