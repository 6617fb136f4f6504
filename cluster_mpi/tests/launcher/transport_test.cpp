// The transport between nodes under the launcher: the stand-in explorer's fake
// workers stream keys through the real buffers and message processor, and
// every owner checks that it received exactly its keys.

#include <gtest/gtest.h>

#include <regex>

#include "launcher_fixture.h"

namespace Corvane::Testing {
namespace {

using namespace std::chrono_literals;

std::string const stand_in = STAND_IN_PROBE;

// Two workers per rank, whatever the machine has.
Environment two_workers(Environment environment = {})
{
    environment["CORVANE_CLUSTER_TEST_NODE"] = "workers=2";
    return environment;
}

std::vector<std::string> stand_in_with(std::vector<std::string> const& arguments)
{
    std::vector<std::string> command{stand_in};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// The first line of the rank's output ("rank R: ...") that holds the text.
std::string line_of(JobResult const& job, int rank, std::string const& text)
{
    for (std::string const& line : lines_starting_with(job.launcher.out, {"rank " + std::to_string(rank) + ": "}))
        if (line.find(text) != std::string::npos)
            return line;
    return "no line with \"" + text + "\" from rank " + std::to_string(rank);
}

// The ranks hold rank 0's tables: the same keys have the same owners everywhere.
TEST(StateTransport, EveryRankRoutesAKeyToTheSameOwner)
{
    // Nodes that are not homogeneous: rank 1 has more workers and speed.
    JobResult const job = run_job(3, stand_in_with({"routes=10000"}),
                                  {{"CORVANE_CLUSTER_TEST_NODE", "workers=2,speed=100;1:workers=5,speed=300"}});
    ASSERT_EQ(job.launcher.status, 0) << job.launcher.err;
    std::string const routes = line_of(job, 0, "routes");
    std::string const digest = routes.substr(std::string("rank 0: ").size());
    EXPECT_TRUE(digest.ends_with(", repeat equal")) << routes;
    for (int rank = 1; rank < 3; ++rank)
        EXPECT_EQ(line_of(job, rank, "routes"), "rank " + std::to_string(rank) + ": " + digest);
}

TEST(StateTransport, EveryOwnerReceivesExactlyTheKeysMeantForIt)
{
    std::regex const exact("rank [0-9]: received ([0-9]+) of ([0-9]+) keys, hashes equal, misrouted 0, damaged 0");
    // Every block to a rank of this host goes unsorted, barely compressed;
    // with ranks 0-1 and 2-3 named two hosts, blocks to the other host go
    // sorted and fully compressed.
    struct Case {
        int ranks;
        char const* hosts;
        int on_host;
    };
    for (auto const [ranks, hosts, on_host] :
         {Case{1, "", 1}, Case{2, "", 2}, Case{4, "", 4}, Case{4, ";0:host=0;1:host=0;2:host=1;3:host=1", 2}}) {
        Environment environment = two_workers(traced);
        environment["CORVANE_CLUSTER_TEST_NODE"] = std::string("workers=2") + hosts;
        JobResult const job = run_job(ranks, stand_in_with({"keys=100000", "sizes=8,24"}), environment);
        ASSERT_EQ(job.launcher.status, 0) << ranks << hosts << job.launcher.err;
        std::uint64_t total = 0;
        std::uint32_t most_in_flight = 0;
        for (int rank = 0; rank < ranks; ++rank) {
            std::string const received = line_of(job, rank, "received");
            std::smatch counts;
            ASSERT_TRUE(std::regex_match(received, counts, exact)) << received;
            EXPECT_EQ(counts[1], counts[2]) << received;
            total += std::stoull(counts[1]);
            std::smatch in_flight;
            std::string const made = line_of(job, rank, "made");
            ASSERT_TRUE(std::regex_search(made, in_flight, std::regex("at most ([0-9]+) in flight"))) << made;
            most_in_flight = std::max<std::uint32_t>(most_in_flight, std::stoul(in_flight[1]));
            EXPECT_NE(made.find("made 100000 keys"), std::string::npos) << made;
            EXPECT_TRUE(made.ends_with(", " + std::to_string(on_host) + " ranks on this host")) << made;
            std::string const slots = std::to_string(ranks + 5) + " request slots";
            EXPECT_NE(line_of(job, rank, slots), "no line with \"" + slots + "\" from rank " + std::to_string(rank));
        }
        EXPECT_EQ(total, 100000u * static_cast<std::uint64_t>(ranks));
        if (ranks > 1) {
            EXPECT_GT(most_in_flight, 1u) << "sends completed while others were still in flight";
        }
        if (ranks == 1) {
            // Nothing to wait for: only the fixed slots 0 to 4, and every
            // global barrier returns in its first pass.
            EXPECT_EQ(lines_starting_with(job.rank_errors[0], {"message processor"}),
                      std::vector<std::string>{"message processor: slots 0 to 4 and 0 node-block receives"});
            std::vector<std::string> const barriers = lines_starting_with(job.rank_errors[0], {"global barrier"});
            EXPECT_FALSE(barriers.empty());
            for (std::string const& barrier : barriers)
                EXPECT_TRUE(barrier.ends_with(": 1 pass")) << barrier;
        }
    }
}

// The polled waits that stand in for MPI's blocking ones: an error of the
// request comes out of the wait, and a probe waits for a message sent late.
TEST(StateTransport, PolledWaitsRaiseErrorsAndFindLateMessages)
{
    for (int ranks : {1, 3}) {
        JobResult const job = run_job(ranks, stand_in_with({"waits"}), two_workers());
        ASSERT_EQ(job.launcher.status, 0) << ranks << job.launcher.err;
        for (int rank = 0; rank < ranks; ++rank) {
            std::string const who = "rank " + std::to_string(rank) + ": ";
            EXPECT_EQ(line_of(job, rank, "cut receive"), who + "the cut receive raised a truncation from MPI_Irecv");
            EXPECT_EQ(line_of(job, rank, "probed"), who + "probed " + std::to_string((rank + ranks - 1) % ranks) +
                                                        " from rank " + std::to_string((rank + ranks - 1) % ranks));
        }
    }
}

TEST(StateTransport, TwoHundredGlobalBarriersPass)
{
    for (int ranks : {1, 2, 4}) {
        JobResult const job = run_job(ranks, stand_in_with({"keys=1000", "barriers=200"}), two_workers());
        ASSERT_EQ(job.launcher.status, 0) << ranks << job.launcher.err;
        for (int rank = 0; rank < ranks; ++rank)
            EXPECT_EQ(line_of(job, rank, "passed"),
                      "rank " + std::to_string(rank) + ": passed 200 timed global barriers");
    }
}

// Ranks 1 and 2 cancel and tell every other rank; a rank that their notice
// cancels may tell the others in turn before the search ends. Every notice
// sent is consumed by the end.
TEST(StateTransport, CancelNoticesFromSeveralRanksAreAllConsumed)
{
    JobResult const job = run_job(4, stand_in_with({"keys=100000000", "plies=10000", "cancel=1,2"}), two_workers());
    ASSERT_EQ(job.launcher.status, 0) << job.launcher.err;
    std::regex const cancelled(
        "rank [0-9]: [0-9]+ plies, 9 request slots, cancelled, (sent|sent no) cancel notices, received ([0-9]+)");
    std::vector<bool> sent;
    std::vector<int> received;
    for (int rank = 0; rank < 4; ++rank) {
        std::string const line = line_of(job, rank, "cancel notices");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, cancelled)) << line;
        sent.push_back(match[1] == "sent");
        received.push_back(std::stoi(match[2]));
    }
    EXPECT_TRUE(sent[1] && sent[2]);
    for (int rank = 0; rank < 4; ++rank) {
        int senders = 0;
        for (int other = 0; other < 4; ++other)
            senders += other != rank && sent[other] ? 1 : 0;
        EXPECT_EQ(received[rank], senders) << "rank " << rank;
    }
}

// Rank 1 holds three counterexamples before the search, the newest of 2 MiB:
// they leave newest first, each once the one before has arrived.
TEST(StateTransport, PendingCounterexamplesTravelNewestFirstOneAtATime)
{
    JobResult const job =
        run_job(2, stand_in_with({"keys=1000", "counterexamples=100,40,2097152"}), two_workers(traced));
    ASSERT_EQ(job.launcher.status, 0) << job.launcher.err;
    EXPECT_EQ(lines_starting_with(job.launcher.out, {"rank 0: counterexample"}),
              (std::vector<std::string>{"rank 0: counterexample 3: 2097152 bytes intact",
                                        "rank 0: counterexample 2: 40 bytes intact",
                                        "rank 0: counterexample 1: 100 bytes intact"}));
    std::vector<std::string> sends = lines_starting_with(job.rank_errors[1], {"counterexample"});
    ASSERT_EQ(sends.size(), 6u) << job.rank_errors[1];
    for (std::size_t i = 0; i < sends.size(); i += 2) {
        EXPECT_TRUE(sends[i].starts_with("counterexample to 0: ")) << sends[i];
        EXPECT_EQ(sends[i + 1], "counterexample send completed");
    }
    EXPECT_GT(std::stoull(sends[0].substr(std::string("counterexample to 0: ").size())), 2097152u);
}

TEST(StateTransport, ADamagedNodeBlockEndsTheJob)
{
    JobResult const job =
        run_job(2, stand_in_with({}), two_workers({{"CORVANE_CLUSTER_TEST_FAULT", "damage-node-block"}}));
    EXPECT_NE(job.launcher.status, 0);
    EXPECT_NE(job.launcher.status, 124) << "the job timed out";
    EXPECT_LT(job.elapsed, job_ends_within);
    EXPECT_TRUE(job.rank_errors[1].starts_with("Rank 1: Damaged node block from rank 0: the length "))
        << job.rank_errors[1];
}

// Rank 1 is killed while the fake workers stream keys: the job ends.
TEST(StateTransport, AKilledRankEndsTheJob)
{
    expect_killing_rank_1_ends_the_job(stand_in_with({"forever"}), two_workers(traced), "stand-in ply 3 done\n");
}

} // namespace
} // namespace Corvane::Testing
