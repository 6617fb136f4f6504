// Every rank takes its role: rank 0 checks the files as master, the others
// wait in the slave loop, and all of them enter the same collectives in the
// same order.

#include <gtest/gtest.h>

#include <algorithm>

#include "launcher_fixture.h"

namespace Corvane::Testing {
namespace {

TEST(Roles, RanksPassTheConfigurationAndLeaveAtTagZero)
{
    for (int ranks : {2, 4}) {
        JobResult const job = run_job(ranks, {corvane, "--format", "json", "-q", no_assertions_script}, traced);
        EXPECT_EQ(job.launcher.status, 0) << ranks << job.launcher.err;
        EXPECT_NE(job.launcher.out.find("{ \"results\": [],"), std::string::npos) << job.launcher.out;
        std::vector<std::string> const collectives = lines_starting_with(job.rank_errors[0], {"broadcast "});
        EXPECT_EQ(collectives.size(), static_cast<std::size_t>(ranks) + 3) << job.rank_errors[0];
        for (int rank = 0; rank < ranks; ++rank) {
            std::string const& trace = job.rank_errors[rank];
            EXPECT_TRUE(trace.starts_with("rank " + std::to_string(rank) + " pid ")) << trace;
            EXPECT_EQ(lines_starting_with(trace, {"broadcast "}), collectives) << "rank " << rank;
            // Whether the nodes count as homogeneous depends on their measured speeds.
            std::vector<std::string> const configuration = lines_starting_with(trace, {"configuration: "});
            ASSERT_EQ(configuration.size(), 1u) << trace;
            EXPECT_TRUE(
                configuration[0].starts_with("configuration: " + std::to_string(ranks) + " nodes, same builds, "))
                << configuration[0];
            EXPECT_EQ(configuration, lines_starting_with(job.rank_errors[0], {"configuration: "}));
            EXPECT_EQ(lines_starting_with(trace, {"action tag "}), std::vector<std::string>{"action tag 0"})
                << "rank " << rank;
        }
    }
}

// Every check runs on every rank, each rank taking part in the same order, and
// gives what one process gives; the front end goes on with the next file.
TEST(Roles, ChecksRunOnEveryRankInStep)
{
    std::vector<std::string> const command{corvane, "--format", "json", "-q", t_script, no_assertions_script};
    Environment environment = traced;
    environment["CORVANE_CLUSTER_TEST_NODE"] = "workers=1";
    JobResult const job = run_job(2, command, environment);
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    std::string const& out = job.launcher.out;
    EXPECT_EQ(results_of(out), results_of(run_alone(command).out));
    EXPECT_NE(out.find("none.csp"), std::string::npos) << out;
    std::vector<std::string> const tags{"action tag 1", "action tag 2", "action tag 2", "action tag 0"};
    for (std::string const& trace : job.rank_errors) {
        EXPECT_EQ(lines_starting_with(trace, {"action tag "}), tags) << trace;
        EXPECT_EQ(lines_starting_with(trace, {"broadcast "}), lines_starting_with(job.rank_errors[0], {"broadcast "}));
    }
}

} // namespace
} // namespace Corvane::Testing
