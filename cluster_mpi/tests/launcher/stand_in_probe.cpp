// A program for the transport tests under mpiexec.mpich: every rank starts
// MPI through the plug-in, sets up the node configuration and runs the
// stand-in explorer with the settings given as arguments, then writes what it
// found to standard output, one line at a time.
//
//   keys=N             keys each rank makes (default 100000)
//   plies=N            plies in which they are made (default 3)
//   sizes=A,B          key sizes in bytes (default 24)
//   untracked          records without values
//   forever            make keys until killed
//   cancel=R,S         ranks that cancel at the start of ply 2
//   barriers=N         global barriers after the search
//   counterexamples=A,B  rank 1 reports counterexamples with ids 1, 2, ...
//                      and payloads of A, B, ... bytes before the search
//   routes=N           no search: every rank shares out the work and routes
//                      the same N random keys twice, and writes a digest of
//                      their owners
//   waits              no search: every rank waits, through the polled waits
//                      of the plug-in, for a receive from itself that is cut
//                      short, and for a message that its predecessor sends
//                      late, and writes what each wait gave
//
// Rank 0 writes the counterexamples it received in order of arrival and the
// statistics report.

#include <mpi.h>

#include <chrono>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cluster_mpi/cluster_explorer_work_distributor.h"
#include "cluster_mpi/configuration.h"
#include "cluster_mpi/library.h"
#include "cluster_mpi/world.h"
#include "runtime/hash.h"
#include "testing/stand_in_explorer.h"
#include "testing/test_reconstructor.h"

namespace {

using namespace Corvane::Cluster::MPI;
using namespace Corvane::Cluster::MPI::Testing;

// One line, written at once so that lines of different ranks do not mix.
void say(std::string const& line)
{
    std::cout << line + "\n" << std::flush;
}

template <typename Number>
std::vector<Number> numbers(std::string const& text)
{
    std::vector<Number> values;
    std::istringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        values.push_back(static_cast<Number>(std::stoull(item)));
    return values;
}

struct Arguments {
    StandInSettings settings;
    std::vector<std::uint64_t> counterexamples;
    std::uint64_t routes = 0;
    bool waits = false;
};

Arguments parse(std::vector<std::string> const& words)
{
    Arguments arguments;
    StandInSettings& settings = arguments.settings;
    for (std::string const& word : words) {
        std::size_t const equals = word.find('=');
        std::string const name = word.substr(0, equals);
        std::string const value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (name == "keys")
            settings.keys_per_rank = std::stoull(value);
        else if (name == "plies")
            settings.plies = static_cast<std::uint32_t>(std::stoul(value));
        else if (name == "sizes")
            settings.key_sizes = numbers<unsigned int>(value);
        else if (name == "untracked")
            settings.tracking = false;
        else if (name == "forever")
            settings.forever = true;
        else if (name == "cancel")
            settings.cancelling_ranks = numbers<std::uint32_t>(value);
        else if (name == "barriers")
            settings.timed_barriers = static_cast<std::uint32_t>(std::stoul(value));
        else if (name == "counterexamples")
            arguments.counterexamples = numbers<std::uint64_t>(value);
        else if (name == "routes")
            arguments.routes = std::stoull(value);
        else if (name == "waits")
            arguments.waits = true;
        else
            throw Corvane::Exception("unknown argument " + word);
    }
    return arguments;
}

// A digest of the owning node and worker of each of `count` keys.
std::uint64_t route(ClusterExplorerWorkDistributor const& distributor, std::uint64_t count)
{
    std::mt19937_64 random(42);
    std::uint64_t digest = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t const key[3] = {random(), random(), random()};
        std::uint32_t const node = distributor.node_for_key(key, 24);
        std::uint64_t const owner[2] = {node, distributor.worker_for_key(node, key, 24)};
        digest = Corvane::hash_bytes(owner, sizeof owner, digest);
    }
    return digest;
}

// A receive of one word that two words arrive for must raise its error out
// of the wait; a message that arrives some milliseconds late must be found
// by the probe.
void wait_for_messages(std::string const& who)
{
    int const rank = world_rank();
    int const size = world_size();
    std::uint64_t const sent[2] = {1, 2};
    std::uint64_t received = 0;
    MPI_Request send = MPI_REQUEST_NULL;
    MPI_Request receive = MPI_REQUEST_NULL;
    check_mpi(MPI_Irecv(&received, 1, MPI_UINT64_T, rank, 77, MPI_COMM_WORLD, &receive), "MPI_Irecv");
    check_mpi(MPI_Isend(sent, 2, MPI_UINT64_T, rank, 77, MPI_COMM_WORLD, &send), "MPI_Isend");
    try {
        wait_for_request(receive, "MPI_Irecv");
        say(who + "the cut receive completed");
    } catch (MPIError const& error) {
        int error_class = 0;
        MPI_Error_class(error.code(), &error_class);
        say(who + "the cut receive raised " + (error_class == MPI_ERR_TRUNCATE ? "a truncation" : "another error") +
            " from " + std::string(error.what()).substr(0, std::string(error.what()).find(':')));
    }
    wait_for_request(send, "MPI_Isend");

    std::uint64_t const late = static_cast<std::uint64_t>(rank);
    int const successor = (rank + 1) % size;
    MPI_Barrier(MPI_COMM_WORLD);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    check_mpi(MPI_Isend(&late, 1, MPI_UINT64_T, successor, 78, MPI_COMM_WORLD, &send), "MPI_Isend");
    MPI_Status status{};
    probe_for_message(MPI_ANY_SOURCE, 78, MPI_COMM_WORLD, status);
    std::uint64_t value = 0;
    check_mpi(MPI_Recv(&value, 1, MPI_UINT64_T, status.MPI_SOURCE, 78, MPI_COMM_WORLD, MPI_STATUS_IGNORE), "MPI_Recv");
    wait_for_request(send, "MPI_Isend");
    say(who + "probed " + std::to_string(value) + " from rank " +
        std::to_string(status.MPI_SOURCE));
}

void run(Arguments const& arguments)
{
    int const rank = world_rank();
    Configuration configuration;
    std::string error;
    if (!configuration.initialize(error))
        throw Corvane::Exception(error);
    std::string const who = "rank " + std::to_string(rank) + ": ";
    if (arguments.waits) {
        wait_for_messages(who);
        return;
    }
    if (arguments.routes != 0) {
        ClusterExplorerWorkDistributor distributor(configuration);
        distributor.initialise();
        std::uint64_t const digest = route(distributor, arguments.routes);
        say(who + "routes " + std::to_string(digest) + ", repeat " +
            (route(distributor, arguments.routes) == digest ? "equal" : "differs"));
        return;
    }
    StandInExplorer explorer(configuration, arguments.settings);
    RecordingHandler received;
    explorer.set_counterexample_handler(received);
    if (rank == 1) {
        for (std::size_t i = 0; i < arguments.counterexamples.size(); ++i) {
            std::unique_ptr<Corvane::Counterexample::Reconstructor> reconstructor =
                std::make_unique<TestReconstructor>(static_cast<std::uint32_t>(i + 1), arguments.counterexamples[i]);
            explorer.add_counterexample(reconstructor);
        }
    }
    StandInReport const report = explorer.run();
    say(who + "received " + std::to_string(report.keys_received) + " of " + std::to_string(report.keys_expected) +
        " keys, hashes " + (report.hash_received == report.hash_expected ? "equal" : "differ") + ", misrouted " +
        std::to_string(report.misrouted) + ", damaged " + std::to_string(report.damaged_values));
    say(who + "made " + std::to_string(report.keys_made) + " keys, " + std::to_string(report.remote_keys_put) +
        " for other ranks, in " + std::to_string(report.blocks_sent) + " blocks, at most " +
        std::to_string(report.maximum_in_flight) + " in flight, " + std::to_string(report.ranks_on_host) +
        " ranks on this host");
    say(who + std::to_string(report.plies) + " plies, " + std::to_string(report.fixed_request_count) +
        " request slots, " + (report.cancelled ? "cancelled" : "not cancelled") + ", " +
        (report.sent_cancel_notices ? "sent" : "sent no") + " cancel notices, received " +
        std::to_string(report.cancel_notices));
    if (!report.barrier_microseconds.empty())
        say(who + "passed " + std::to_string(report.barrier_microseconds.size()) + " timed global barriers");
    for (auto const& record : received.records()) {
        auto const* test = dynamic_cast<TestReconstructor const*>(record.get());
        if (test == nullptr) {
            say(who + "received a counterexample of another class");
            continue;
        }
        say(who + "counterexample " + std::to_string(test->id()) + ": " + std::to_string(test->payload_bytes()) +
            " bytes " + (test->intact() ? "intact" : "damaged"));
    }
    if (rank == 0)
        std::cout << report.statistics << std::flush;
}

} // namespace

int main(int argc, char** argv)
{
    library_init(&argc, &argv);
    try {
        run(parse(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (...) {
        abort_job(std::current_exception());
    }
    MPI_Finalize();
    return 0;
}
