// Bad input and dying ranks end the whole job with a clear error, never a hang.

#include <gtest/gtest.h>

#include "launcher_fixture.h"

namespace Corvane::Testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> const check_t{corvane, "--format", "json", "-q", t_script};

TEST(Failures, AFailingSlaveEndsTheJob)
{
    struct Case {
        char const* fault;
        char const* message;
    };
    for (Case const& c : {Case{"damage-record", "Rank 1: Damaged archive: the check record could not be read: "
                                                "input stream error\n"},
                          Case{"throw-in-handler", "Rank 1: The check handler failed as the test asked.\n"}}) {
        JobResult const job = run_job(2, check_t, {{"CORVANE_CLUSTER_TEST_FAULT", c.fault}});
        EXPECT_EQ(job.launcher.status, 1) << c.fault << job.launcher.err;
        EXPECT_NE(job.rank_errors[1].find(c.message), std::string::npos) << c.fault << ": " << job.rank_errors[1];
    }
}

// Rank 1 stalls in its check handler and is killed: the launcher ends the job.
TEST(Failures, AKilledRankEndsTheJob)
{
    expect_killing_rank_1_ends_the_job(
        check_t, {{"CORVANE_CLUSTER_TRACE", "1"}, {"CORVANE_CLUSTER_TEST_FAULT", "stall-handler"}},
        "check handler stalls\n");
}

// The front end ends before the cluster is set up: rank 0 still releases the
// slaves, and the job ends with the status the program has without a launcher.
TEST(Failures, TheFrontEndEndsBeforeTheClusterIsSetUp)
{
    for (std::vector<std::string> const& options : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"--format", "Colour", t_script}, {"--no-such-option", t_script}}) {
        std::vector<std::string> command{corvane};
        command.insert(command.end(), options.begin(), options.end());
        ProgramResult const alone = run_alone(command);
        JobResult const job = run_job(2, command);
        EXPECT_EQ(job.launcher.status, alone.status) << options[0] << job.launcher.err;
        EXPECT_LT(job.elapsed, 30s) << options[0];
    }
    EXPECT_EQ(run_alone({corvane, "--no-such-option", t_script}).status, 1);
}

} // namespace
} // namespace Corvane::Testing
