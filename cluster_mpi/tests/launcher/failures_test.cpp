// Bad input and dying ranks end the whole job with a clear error, never a hang.

#include <gtest/gtest.h>

#include "launcher_fixture.h"

namespace Corvane::Testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> const check_t{corvane, "--format", "json", "-q", t_script};

// Paths of the wide fixture are rebuilt from the history, with keys and tags
// asked of rank 1.
std::vector<std::string> const check_wide{
    corvane, "--format", "json", "-q", "--refinement-desired-counterexample-count", "50", fixture("wide.csp")};

TEST(Failures, AFailingRankEndsTheJob)
{
    struct Case {
        char const* fault;
        std::vector<std::string> const& command;
        int rank; // that reports the failure
        char const* message;
    };
    for (Case const& c : {
             Case{"damage-record", check_t, 1,
                  "Rank 1: Damaged archive: the check record could not be read: input stream error\n"},
             Case{"throw-in-handler", check_t, 1, "Rank 1: The check handler failed as the test asked.\n"},
             Case{"throw-in-worker", check_t, 1, "Rank 1: A worker failed as the test asked.\n"},
             Case{"stray-message", check_t, 1, "Rank 1: unexpected message with tag 9 from rank 0\n"},
             Case{"damage-owned-keys", check_wide, 0,
                  "Rank 0: Damaged archive: the owned keys from rank 1 could not be read: input stream error\n"},
             Case{"damage-key", check_wide, 1,
                  "Rank 1: Damaged archive: the owned key from rank 0 could not be read: input stream error\n"},
         }) {
        // A key is asked of the other rank only when a path passes through a state it owns, which
        // depends on the random spread of states over the ranks: a run in which the fault never
        // struck ends normally and is tried again.
        JobResult job;
        for (int attempt = 0; attempt < 5; ++attempt) {
            job = run_job(2, c.command,
                          {{"CORVANE_CLUSTER_TEST_FAULT", c.fault}, {"CORVANE_CLUSTER_TEST_NODE", "workers=1"}});
            if (job.launcher.status != 0)
                break;
        }
        EXPECT_EQ(job.launcher.status, 1) << c.fault << job.launcher.err;
        EXPECT_LT(job.elapsed, job_ends_within) << c.fault;
        EXPECT_NE(job.rank_errors[static_cast<std::size_t>(c.rank)].find(c.message), std::string::npos)
            << c.fault << ": " << job.rank_errors[static_cast<std::size_t>(c.rank)];
    }
}

// Rank 1 is killed in the middle of a search that never ends.
TEST(Failures, ARankKilledMidCheckEndsTheJob)
{
    expect_killing_rank_1_ends_the_job({corvane, "--format", "json", "-q", fixture("count.csp")},
                                       {{"CORVANE_CLUSTER_TRACE", "1"}, {"CORVANE_CLUSTER_TEST_NODE", "workers=1"}},
                                       "ply 5: ");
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
        EXPECT_LT(job.elapsed, job_ends_within) << options[0];
    }
    EXPECT_EQ(run_alone({corvane, "--no-such-option", t_script}).status, 1);
}

} // namespace
} // namespace Corvane::Testing
