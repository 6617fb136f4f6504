#include "cluster_mpi/configuration.h"

#include <mpi.h>
#include <sched.h>

#include <boost/scope_exit.hpp>
#include <boost/serialization/utility.hpp>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <utility>

#include "cluster_mpi/serialization.h"
#include "cluster_mpi/test_switches.h"
#include "cluster_mpi/world.h"
#include "runtime/system_resources.h"

namespace Corvane::Cluster::MPI {

namespace {

// A non-blocking collective over the host, completed: its code, or that of
// the call that started it.
int completed(int code, MPI_Request& request, char const* function)
{
    if (code != MPI_SUCCESS)
        return code;
    try {
        wait_for_request(request, function);
    } catch (MPIError const& error) {
        return error.code();
    }
    return MPI_SUCCESS;
}

int host_allreduce(void const* mine, void* all, int count, MPI_Datatype type, MPI_Op operation, MPI_Comm host)
{
    MPI_Request request = MPI_REQUEST_NULL;
    return completed(MPI_Iallreduce(mine, all, count, type, operation, host, &request), request, "MPI_Iallreduce");
}

// Whether the processes of the host communicator run on CPU sets that do not
// overlap, as when the launcher binds each to cores of its own: each then
// counts its own share already. Collective over the host.
bool disjoint_cpu_sets(MPI_Comm host, int& code)
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    int const known = sched_getaffinity(0, sizeof mine, &mine) == 0 ? 1 : 0;
    cpu_set_t all;
    CPU_ZERO(&all);
    int all_known = 0;
    int const own = CPU_COUNT(&mine);
    int sum = 0;
    code = host_allreduce(&known, &all_known, 1, MPI_INT, MPI_MIN, host);
    if (code == MPI_SUCCESS)
        code = host_allreduce(&mine, &all, sizeof(cpu_set_t), MPI_BYTE, MPI_BOR, host);
    if (code == MPI_SUCCESS)
        code = host_allreduce(&own, &sum, 1, MPI_INT, MPI_SUM, host);
    return code == MPI_SUCCESS && all_known != 0 && sum == CPU_COUNT(&all);
}

// What a process takes of its host: its share of the host's hardware threads,
// the speed it reports, and the host's speed.
struct HostShare {
    std::uint32_t threads;
    std::uint32_t measured;
    std::uint32_t speed;
};

// The processes of the job that share a host (as MPI groups them, or as the
// test switches name hosts) divide its threads between them, the first ones one
// more when they do not divide evenly, and each has at least one; processes
// bound to CPUs of their own keep theirs. 0 threads (not known) stay 0. The
// first process of the host measures its speed for all of them while they
// wait without spinning: they run on the same cores, and benchmarks run at
// once would each be slowed by the others by chance, which would share the
// work out unevenly between equals. Where the test switches give ranks speeds
// of their own, they all take the highest. Collective over the world.
HostShare host_share(std::uint32_t threads)
{
    MPI_Comm host = MPI_COMM_NULL;
    int const rank = world_rank();
    if (test_switches().names_hosts())
        check_mpi(MPI_Comm_split(MPI_COMM_WORLD, test_switches().host_colour(rank), rank, &host), "MPI_Comm_split");
    else
        check_mpi(MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &host),
                  "MPI_Comm_split_type");
    // Freed however this ends, a failed call or the benchmark throwing included.
    BOOST_SCOPE_EXIT_ALL(&host) { MPI_Comm_free(&host); };
    int processes = 1;
    int index = 0;
    int const size_code = MPI_Comm_size(host, &processes);
    int const rank_code = MPI_Comm_rank(host, &index);
    record_ranks_on_this_host(host);
    int sets_code = MPI_SUCCESS;
    bool const disjoint = disjoint_cpu_sets(host, sets_code);
    // After a failed collective the ranks may no longer be in step: start no other.
    std::uint32_t benchmarked = 0;
    int speed_code = sets_code;
    char const* speed_call = "MPI_Ibcast";
    if (speed_code == MPI_SUCCESS) {
        if (index == 0)
            benchmarked = Cluster::Configuration::benchmark_current_node();
        MPI_Request request = MPI_REQUEST_NULL;
        speed_code = completed(MPI_Ibcast(&benchmarked, 1, MPI_UINT32_T, 0, host, &request), request, "MPI_Ibcast");
    }
    std::uint32_t const measured = test_switches().measured_speed(benchmarked, rank);
    std::uint32_t host_speed = measured;
    if (speed_code == MPI_SUCCESS) {
        speed_call = "MPI_Iallreduce";
        speed_code = host_allreduce(&measured, &host_speed, 1, MPI_UINT32_T, MPI_MAX, host);
    }
    check_mpi(size_code, "MPI_Comm_size");
    check_mpi(rank_code, "MPI_Comm_rank");
    check_mpi(sets_code, "MPI_Iallreduce");
    check_mpi(speed_code, speed_call);
    if (disjoint)
        return {threads, measured, host_speed};
    return {Configuration::share_of_host(threads, static_cast<std::uint32_t>(processes),
                                         static_cast<std::uint32_t>(index)),
            measured, host_speed};
}

} // namespace

std::uint32_t Configuration::share_of_host(std::uint32_t threads, std::uint32_t processes, std::uint32_t index)
{
    if (threads == 0 || processes == 0)
        return threads;
    std::uint32_t const share = threads / processes + (index < threads % processes ? 1 : 0);
    return std::max<std::uint32_t>(share, 1);
}

bool Configuration::initialize(std::string& error)
{
    int const rank = world_rank();
    // A node of the cluster is a process: its workers are its share of its host's threads.
    HostShare const share = host_share(hardware_thread_count());
    // Printed with the speed measured for it; the work is shared out by its host's.
    NodeInformation const measured =
        test_switches().adjusted(NodeInformation::local_process(share.threads, share.measured), rank);
    NodeInformation const shared =
        test_switches().adjusted(NodeInformation::local_process(share.threads, share.speed), rank);
    std::vector<std::pair<NodeInformation, std::uint32_t>> const gathered =
        all_gather_values(std::make_pair(measured, shared.speed()), "node information");
    nodes_.clear();
    work_speeds_.clear();
    for (auto const& [node, speed] : gathered) {
        nodes_.push_back(node);
        work_speeds_.push_back(speed);
    }
    std::uint8_t identity = 1;
    std::uint8_t homogeneity = homogeneous_ ? 1 : 0;
    if (rank == 0) {
        identity = same_build(nodes_) ? 1 : 0;
        // Judged by the speeds that share the work out, as it is shared.
        std::vector<NodeInformation> working;
        for (std::size_t node = 0; node < nodes_.size(); ++node)
            working.emplace_back(nodes_[node].build_identifier(), nodes_[node].endianess(),
                                 nodes_[node].worker_count(), work_speeds_[node]);
        homogeneity = homogeneous(homogeneous_, working) ? 1 : 0;
    }
    broadcast_value(identity, 0, "build check");
    broadcast_value(homogeneity, 0, "homogeneity");
    homogeneous_ = homogeneity != 0;
    trace("configuration: " + std::to_string(nodes_.size()) + " nodes, " + (identity != 0 ? "same" : "different") +
          " builds, " + (homogeneous_ ? "homogeneous" : "not homogeneous"));
    if (identity != 0 || rank != 0)
        return true;
    error = mismatch_message(nodes_);
    return false;
}

bool Configuration::same_build(std::vector<NodeInformation> const& nodes)
{
    return std::all_of(nodes.begin(), nodes.end(), [&](NodeInformation const& node) {
        return node.build_identifier() == nodes.front().build_identifier() &&
               node.endianess() == nodes.front().endianess();
    });
}

bool Configuration::homogeneous(bool forced, std::vector<NodeInformation> const& nodes)
{
    if (forced)
        return true;
    if (nodes.empty())
        return true;
    bool const equal_workers = std::all_of(nodes.begin(), nodes.end(), [&](NodeInformation const& node) {
        return node.worker_count() == nodes.front().worker_count();
    });
    auto const [slowest, fastest] =
        std::minmax_element(nodes.begin(), nodes.end(), [](NodeInformation const& left, NodeInformation const& right) {
            return left.speed() < right.speed();
        });
    double const largest = fastest->speed();
    double const smallest = slowest->speed();
    // A speed of 0 from a peer gives no number, and so not homogeneous.
    return equal_workers && (largest - smallest) / largest < 0.1;
}

std::string Configuration::mismatch_message(std::vector<NodeInformation> const& nodes)
{
    std::ostringstream message;
    message << "Non-homogenous cluster detected. Wanted orvel " << nodes.front().build_identifier() << " and endianess "
            << nodes.front().endianess() << ".\n";
    for (std::size_t rank = 0; rank < nodes.size(); ++rank)
        message << "Node " << rank << ": " << nodes[rank].build_identifier() << nodes[rank].endianess() << "\n";
    return message.str();
}

} // namespace Corvane::Cluster::MPI
