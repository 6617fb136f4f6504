// Checks that run on the cluster: corvane as jobs of 2 to 4 processes, each
// rank with one worker unless a test says otherwise, against corvane alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <regex>
#include <string>
#include <thread>

#include <sched.h>

#include "e2e/verdicts.h"
#include "launcher_fixture.h"
#include "runtime/system_resources.h"

namespace Corvane::Testing {
namespace {

using namespace std::chrono_literals;

Environment const one_worker{{"CORVANE_CLUSTER_TEST_NODE", "workers=1"}};

Environment traced_with_one_worker()
{
    Environment environment = one_worker;
    environment["CORVANE_CLUSTER_TRACE"] = "1";
    return environment;
}

std::vector<std::string> json_check(std::vector<std::string> const& options, std::string const& script)
{
    std::vector<std::string> command{corvane, "--format", "json", "-q"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(script);
    return command;
}

std::size_t count_of(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The number of events of every behaviour's trace in the document, sorted.
std::vector<std::size_t> trace_lengths(std::string const& document)
{
    std::vector<std::size_t> lengths;
    std::regex const trace("\"trace\": \\[([^\\]]*)\\]");
    for (std::sregex_iterator it(document.begin(), document.end(), trace), end; it != end; ++it) {
        std::string const events = (*it)[1];
        lengths.push_back(events.empty() ? 0 :
                                           1 + static_cast<std::size_t>(std::count(events.begin(), events.end(), ',')));
    }
    std::sort(lengths.begin(), lengths.end());
    return lengths;
}

// The lines of every rank's trace that end a pass of the ply loop.
std::vector<std::string> ply_lines(std::string const& trace)
{
    return lines_starting_with(trace, {"ply "});
}

// The 199 deadlocks one event deep are all found in the same ply, on every
// rank, and every one reaches rank 0 before any rank searches the next ply,
// where a longer one lies.
TEST(Explorer, ShortestCounterexamplesAndNoneLost)
{
    std::vector<std::string> const command =
        json_check({"--refinement-desired-counterexample-count", "199"}, fixture("many.csp"));
    ProgramResult const alone = run_alone(command);
    ASSERT_EQ(alone.status, 0) << alone.err;
    std::vector<std::size_t> const shortest(199, 1);
    ASSERT_EQ(trace_lengths(alone.out), shortest);
    for (int ranks : {2, 3}) {
        JobResult const job = run_job(ranks, command, one_worker);
        EXPECT_EQ(job.launcher.status, 0) << ranks << job.launcher.err;
        EXPECT_EQ(count_of(job.launcher.out, "\"type\": \"deadlock\""), 199u) << ranks;
        EXPECT_EQ(trace_lengths(job.launcher.out), shortest) << ranks << job.launcher.out;
    }
}

TEST(Explorer, SearchEdges)
{
    // A root without successors: the search ends after its third pass, with one ply.
    JobResult const stop = run_job(3, json_check({}, fixture("stop.csp")), traced_with_one_worker());
    EXPECT_EQ(stop.launcher.status, 0) << stop.launcher.err;
    EXPECT_NE(stop.launcher.out.find("\"visited_states\": 1,\"visited_transitions\": 1,\"visited_plys\": 1"),
              std::string::npos)
        << stop.launcher.out;
    EXPECT_EQ(results_of(stop.launcher.out), results_of(run_alone(json_check({}, fixture("stop.csp"))).out));
    for (std::string const& trace : stop.rank_errors)
        EXPECT_EQ(ply_lines(trace).size(), 3u) << trace;

    // One state per ply, on one rank at a time: every rank stays in the loop
    // to the end. The states pack into one word, so keys are their own tags.
    std::vector<std::string> const sequential = json_check({}, fixture("sequential.csp"));
    JobResult const job = run_job(3, sequential, traced_with_one_worker());
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    EXPECT_EQ(results_of(job.launcher.out), results_of(run_alone(sequential).out));
    std::vector<std::string> const plies = ply_lines(job.rank_errors[0]);
    EXPECT_GE(plies.size(), 40u);
    for (std::string const& trace : job.rank_errors) {
        EXPECT_EQ(ply_lines(trace).size(), plies.size()) << trace;
        EXPECT_EQ(
            lines_starting_with(trace, {"explorer: "}),
            std::vector<std::string>{"explorer: 1 workers, key sizes 8, value size 8, keys are tags, no history"});
    }
}

// Without a history the verdicts are the same and no path is rebuilt.
TEST(Explorer, WithoutHistory)
{
    std::vector<std::string> const command = json_check({"--refinement-track-history", "off"}, t_script);
    ProgramResult const alone = run_alone(command);
    JobResult const job = run_job(2, command, one_worker);
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    EXPECT_EQ(results_of(job.launcher.out), results_of(alone.out));
    EXPECT_EQ(count_of(job.launcher.out, "\"counterexamples\": []"), 3u) << job.launcher.out;
}

// The results with the state and transition counts of the failing assertions
// left out: a search stops in the ply of its first counterexample, and how much
// of that ply the other rank has visited by then depends on timing.
std::string results_without_counts_of_failures(std::string const& document)
{
    static std::regex const counts("(\"result\": 0),\"visited_states\": [0-9]+,\"visited_transitions\": [0-9]+");
    return std::regex_replace(results_of(document), counts, "$1");
}

// A process that has terminated is not deadlocked on the cluster either: every
// deadlock check and DF_TICK refinement of the end-to-end script on termination
// gives the verdict its comment states, with the counterexamples of corvane alone.
TEST(Explorer, TerminationIsNoDeadlock)
{
    std::string const script = std::string(E2E_SCRIPTS) + "/deadlock_and_termination.csp";
    JobResult const plain = run_job(2, {corvane, "--format", "plain", "--quiet", "--brief", script}, one_worker);
    EXPECT_EQ(plain.launcher.status, 0) << plain.launcher.err;
    EXPECT_EQ(printed_verdicts(plain.launcher.out), stated_verdicts(script)) << plain.launcher.out;
    std::vector<std::string> const command = json_check({}, script);
    JobResult const job = run_job(2, command, one_worker);
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    EXPECT_EQ(results_without_counts_of_failures(job.launcher.out),
              results_without_counts_of_failures(run_alone(command, one_worker).out));
}

// Four ranks, each with one worker: on one host, and as two hosts of two
// ranks, whose blocks to the other host go sorted.
TEST(Explorer, FourRanks)
{
    std::vector<std::string> const command = json_check({}, t_script);
    std::string const alone = results_of(run_alone(command).out);
    for (char const* nodes : {"workers=1", "workers=1,host=0;2:host=1;3:host=1"}) {
        JobResult const job = run_job(4, command, {{"CORVANE_CLUSTER_TEST_NODE", nodes}});
        EXPECT_EQ(job.launcher.status, 0) << nodes << job.launcher.err;
        EXPECT_EQ(results_of(job.launcher.out), alone) << nodes;
    }
}

// A chase keeps one of the internal steps it is offered in each state it
// passes. Each rank chases the states it owns with its own copy of the machine
// and keeps the steps that rank 0 keeps: the chased process refines itself
// (rank 0 normalised the SPEC side) with the counts of corvane alone. A chase
// that is a component of a composition is numbered as it is explored, in its
// own process, so that check is refused.
TEST(Explorer, EveryRankChasesAlike)
{
    std::vector<std::string> const command = json_check({}, fixture("chase.csp"));
    std::string const alone = results_of(run_alone(command, one_worker).out);
    std::string const expected = std::regex_replace(
        alone, std::regex("\\{ \"assertion_string\": \"CP \\[T= CP \\|\\|\\| STOP\"[^}]*\\}"),
        "{ \"assertion_string\": \"CP [T= CP ||| STOP\",\"errors\": [\"The compiled machine is not suitable "
        "for checking on a cluster.\"]}");
    ASSERT_NE(expected, alone);
    for (int ranks : {2, 3}) {
        JobResult const job = run_job(ranks, command, one_worker);
        EXPECT_EQ(job.launcher.status, 0) << ranks << job.launcher.err;
        EXPECT_EQ(results_of(job.launcher.out), expected) << ranks;
    }
}

// Without -q, rank 0 describes the search and its statistics on standard error.
TEST(Explorer, InformationLines)
{
    JobResult const job = run_job(
        2, {corvane, "--format", "json", "--refinement-cluster-homogeneous", "on", fixture("stop.csp")}, one_worker);
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    std::string const& err = job.rank_errors[0];
    std::vector<std::string> const information =
        lines_starting_with(err, {"Cluster BTree Explorer ", "Nodes are ", "Node ",
                                  "Cluster Explorer Statistics:", "  Global barrier wait: ", "  Outgoing lock delays: ",
                                  "  Outstanding writes delay: ", "  Incoming buffer busy: "});
    ASSERT_EQ(information.size(), 9u) << err;
    EXPECT_TRUE(information[0].starts_with("Cluster BTree Explorer using 2 workers on 2 nodes, ")) << information[0];
    EXPECT_EQ(information[1], "Nodes are homogeneous");
    for (int node : {0, 1})
        EXPECT_TRUE(std::regex_match(information[2 + node],
                                     std::regex("Node " + std::to_string(node) +
                                                " has 1 cores \\(1 used for workers and 1 for processors\\) of speed "
                                                "[0-9]+ and was assigned 50.0% of the work.")))
            << information[2 + node];
    EXPECT_EQ(information[4], "Cluster Explorer Statistics:");
    EXPECT_EQ(job.rank_errors[1].find("Cluster BTree Explorer"), std::string::npos);
}

// Ranks on one host share its hardware threads: each runs its share of them
// as workers, not a worker per thread of the host.
TEST(Explorer, RanksOnOneHostShareItsThreads)
{
    JobResult const job = run_job(
        3, {corvane, "--format", "json", "--refinement-cluster-homogeneous", "on", fixture("stop.csp")});
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    std::string const& err = job.rank_errors[0];
    std::vector<std::string> const nodes = lines_starting_with(err, {"Node "});
    ASSERT_EQ(nodes.size(), 3u) << err;
    // The threads this process may run on, as the ranks count them.
    std::uint32_t const threads = std::max(Corvane::hardware_thread_count(), 1u);
    std::vector<std::uint32_t> workers;
    for (std::string const& line : nodes) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line, match, std::regex(" has ([0-9]+) cores \\(([0-9]+) used for workers")))
            << line;
        EXPECT_EQ(match[1], match[2]) << line;
        workers.push_back(static_cast<std::uint32_t>(std::stoul(match[2])));
    }
    auto const [fewest, most] = std::minmax_element(workers.begin(), workers.end());
    EXPECT_GE(*fewest, 1u);
    EXPECT_LE(*most - *fewest, 1u);
    EXPECT_EQ(std::accumulate(workers.begin(), workers.end(), 0u), std::max(threads, 3u));
}

// Ranks bound to CPUs of their own (two each here, as a launcher's binding
// would give them) already count their share: neither divides it again.
TEST(Explorer, RanksBoundToCpusOfTheirOwnKeepThem)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 4; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    if (cpus.size() < 4)
        GTEST_SKIP() << "needs four CPUs";
    Environment const environment{{"RANK0_CPUS", std::to_string(cpus[0]) + "," + std::to_string(cpus[1])},
                                  {"RANK1_CPUS", std::to_string(cpus[2]) + "," + std::to_string(cpus[3])}};
    JobResult const job = run_job(2,
                                  {"sh", "-c", "eval cpus=\\$RANK${PMI_RANK}_CPUS; exec taskset -c \"$cpus\" \"$@\"",
                                   "bound", corvane, "--format", "json", "--refinement-cluster-homogeneous", "on",
                                   fixture("stop.csp")},
                                  environment);
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    std::string const& err = job.rank_errors[0];
    std::vector<std::string> const nodes = lines_starting_with(err, {"Node "});
    ASSERT_EQ(nodes.size(), 2u) << err;
    for (std::string const& line : nodes)
        EXPECT_NE(line.find(" has 2 cores (2 used for workers"), std::string::npos) << line;
}

// The states go to disk, with the least budget that the option takes for
// rank 0's one worker, shared by four workers on each rank. (A budget below
// the history stores' share, which the option refuses, is tried by the probe's
// records.)
TEST(Explorer, SmallFileCache)
{
    TemporaryFolder const folder;
    std::vector<std::string> const options{"--refinement-bfs-workers",
                                           "1",
                                           "--refinement-storage-file-path",
                                           folder.path().string(),
                                           "--refinement-storage-file-cache-size",
                                           "250MB"};
    ProgramResult const alone = run_alone(json_check(options, t_script));
    JobResult const job = run_job(2, json_check(options, t_script), {{"CORVANE_CLUSTER_TEST_NODE", "workers=4"}});
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err << job.rank_errors[0];
    EXPECT_EQ(results_of(job.launcher.out), results_of(alone.out));
}

// The one child of a process, read from /proc; -1 when it has none yet.
pid_t only_child_of(pid_t parent)
{
    std::string const children =
        contents_of("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

// SIGINT to the launcher reaches every rank: the search ends everywhere and
// rank 0 still writes its whole document (to a file of its own: the launcher
// writes its own lines about the interrupt to its standard output).
// The interrupt goes to mpiexec alone: timeout would pass it on to its whole
// process group, hydra's proxy included, and a proxy interrupted itself
// aborts at once, as on a second Ctrl-C.
TEST(Explorer, CancellationEndsEveryRank)
{
    TemporaryFolder const folder;
    RunningProgram job({job_arguments(2,
                                      {"-errfile-pattern=" + (folder.path() / "err.%r").string(),
                                       "-outfile-pattern=" + (folder.path() / "out.%r").string()},
                                      json_check({}, fixture("count.csp"))),
                        traced_with_one_worker(),
                        {},
                        {}});
    auto const trace_of_rank_0 = folder.path() / "err.0";
    auto const deadline = std::chrono::steady_clock::now() + job_ends_within;
    while (ply_lines(contents_of(trace_of_rank_0)).size() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(ply_lines(contents_of(trace_of_rank_0)).size(), 5u);
    pid_t const launcher = only_child_of(job.pid());
    ASSERT_GT(launcher, 0);
    auto const interrupted = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(launcher, SIGINT), 0);
    ProgramResult const result = job.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, job_ends_within);
    // Every rank ends with status 1, but the launcher, once it has passed an
    // interrupt on, does not always report its ranks' status (MPICH's hydra
    // at times ends with 0): it must only not have been ended by the timeout.
    EXPECT_TRUE(result.status == 1 || result.status == 0) << result.status << result.out << result.err;
    EXPECT_NE(contents_of(trace_of_rank_0).find("Cancelling due to Unknown\n"), std::string::npos);
    std::string const document = contents_of(folder.path() / "out.0");
    EXPECT_TRUE(document_parses(document)) << document;
}

} // namespace
} // namespace Corvane::Testing
