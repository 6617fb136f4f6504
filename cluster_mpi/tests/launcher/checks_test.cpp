// The master, the node configuration, the check records and the byte
// transport between real processes, driven by the probe program.

#include <gtest/gtest.h>

#include "launcher_fixture.h"
#include "runtime/build_identifier.h"

namespace Corvane::Testing {
namespace {

std::vector<std::string> lines_of(std::string const& text)
{
    return lines_starting_with(text, {""});
}

// Each check also runs: the first and the third keep their states on disk,
// in the folders that the records name.
TEST(Records, EverySlaveReadsBackTheMastersRecords)
{
    TemporaryFolder const folder;
    std::filesystem::create_directory(folder.path() / "a");
    std::filesystem::create_directory(folder.path() / "b");
    std::string const base = folder.path().string();
    JobResult const job = run_job(2, {probe, "records", base}, traced);
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err << job.rank_errors[0] << job.rank_errors[1];
    EXPECT_EQ(lines_of(job.launcher.out),
              (std::vector<std::string>{"tag 1: returned", "tag 2: returned", "tag 3: returned",
                                        "tag 1: The compiled machine is not suitable for checking on a cluster.",
                                        "tag 2: returned"}));
    std::string const machine = "Corvane::MutableEnumeratedMachine";
    std::vector<std::string> const records{
        "refinement check: implementation " + machine + ", specification " + machine +
            ", model kind 0, track counterexamples 1, disk-cache path \"" + base + "/a," + base +
            "/b\", file-cache bytes 123456789",
        "property check: machine " + machine +
            ", model kind 1, track counterexamples 0, disk-cache path \"\", file-cache bytes 0, termination event 2",
        "property check: machine " + machine + ", model kind 2, track counterexamples 1, disk-cache path \"" + base +
            "/a\", file-cache bytes 1, termination event 0",
        // The implementation had no archive key: the slaves got an empty record.
        "refinement check: implementation none, specification none, model kind 0, track counterexamples 0, "
        "disk-cache path \"\", file-cache bytes 0",
        "property check: machine " + machine +
            ", model kind 0, track counterexamples 1, disk-cache path \"\", file-cache bytes 42, termination event 0",
    };
    for (std::string const& trace : job.rank_errors) {
        EXPECT_EQ(lines_starting_with(trace, {"refinement check: ", "property check: "}), records) << trace;
        EXPECT_EQ(lines_starting_with(trace, {"action tag "}),
                  (std::vector<std::string>{"action tag 1", "action tag 2", "action tag 3", "action tag 1",
                                            "action tag 2", "action tag 0"}));
    }
}

TEST(Transport, ValuesAroundTheChunkSizeCrossIntact)
{
    JobResult const job = run_job(2, {probe, "transport", "7"});
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.out << job.rank_errors[0] << job.rank_errors[1];
    std::vector<std::string> const lines = lines_of(job.launcher.out);
    for (char const* length : {"0", "1", "6", "7", "8", "26"}) {
        for (std::string const& expected : {"rank 0 broadcast " + std::string(length) + " intact",
                                            "rank 1 broadcast " + std::string(length) + " intact",
                                            "rank 1 received " + std::string(length) + " intact"})
            EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << expected << "\n" << job.launcher.out;
    }
    EXPECT_EQ(lines.size(), 18u) << job.launcher.out;
}

// Rank 1 runs another build: rank 0 names every node and ends with status 1;
// the slave, released by tag 0, ends normally.
TEST(Configuration, NodesOfAnotherBuildAreRefused)
{
    std::string const other(40, 'f');
    Environment environment = traced;
    environment["CORVANE_CLUSTER_TEST_NODE"] = "1:build=" + other;
    JobResult const job = run_job(2, {corvane, "--format", "json", "-q", t_script}, environment);
    EXPECT_EQ(job.launcher.status, 1) << job.launcher.err;
    EXPECT_EQ(job.launcher.out, "");
    std::string const& id = build_identifier();
    // Rank 0's standard error without its trace.
    std::string message;
    for (std::string const& line : lines_starting_with(job.rank_errors[0], {""})) {
        if (lines_starting_with(line, {"rank 0 pid ", "broadcast ", "configuration: ", "action tag "}).empty())
            message += line + "\n";
    }
    EXPECT_EQ(message, "Non-homogenous cluster detected. Wanted orvel " + id + " and endianess little.\nNode 0: " + id +
                           "little\nNode 1: " + other + "little\n");
    EXPECT_EQ(lines_starting_with(job.rank_errors[1], {"action tag ", "Rank "}),
              std::vector<std::string>{"action tag 0"});
    EXPECT_EQ(job.launcher.err.find("BAD TERMINATION"), std::string::npos) << job.launcher.err;
}

// Rank 1 is half as fast and alone has the option on: rank 0 decides.
TEST(Configuration, RankZeroDecidesHomogeneity)
{
    JobResult const job = run_job(2, {probe, "homogeneity"}, {{"CORVANE_CLUSTER_TEST_NODE", "speed=100;1:speed=50"}});
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    std::vector<std::string> lines = lines_of(job.launcher.out);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"rank 0 usable, not homogeneous", "rank 1 usable, not homogeneous"}));
}

// Ranks on one host share its cores: each measured its speed while the others
// measured theirs, and they all take the best of those for the work, so that
// chance does not share it out unevenly between them; each keeps its own.
TEST(Configuration, RanksOnOneHostHaveOneSpeed)
{
    struct Case {
        int ranks;
        char const* nodes;
        char const* speeds;
    };
    for (auto const [ranks, nodes, speeds] :
         {Case{2, "0:measured=40;1:measured=60", " speeds 60 60, measured 40 60"},
          Case{4, "host=0;0:measured=40;1:measured=60;2:host=1,measured=30;3:host=1,measured=20",
               " speeds 60 60 30 30, measured 40 60 30 20"}}) {
        JobResult const job = run_job(ranks, {probe, "speeds"}, {{"CORVANE_CLUSTER_TEST_NODE", nodes}});
        EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
        std::vector<std::string> lines = lines_of(job.launcher.out);
        std::sort(lines.begin(), lines.end());
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(ranks)) << job.launcher.out;
        for (int rank = 0; rank < ranks; ++rank)
            EXPECT_EQ(lines[static_cast<std::size_t>(rank)], "rank " + std::to_string(rank) + speeds) << nodes;
    }
}

TEST(Master, AnEmptyActionIsRefusedAndTagZeroGoesOnce)
{
    JobResult const job = run_job(2, {probe, "master"}, traced);
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    EXPECT_EQ(job.launcher.out, "an empty action was refused\n");
    for (std::string const& trace : job.rank_errors)
        EXPECT_EQ(lines_starting_with(trace, {"action tag "}), std::vector<std::string>{"action tag 0"}) << trace;
}

} // namespace
} // namespace Corvane::Testing
