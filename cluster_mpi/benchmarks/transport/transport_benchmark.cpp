// The transport between nodes with the stand-in explorer: each rank's fake
// workers make 24-byte keys, a fifth of them owned by the rank itself, and
// every key travels to its owner through the real buffers and message
// processor. Rank 0 reports the keys delivered per second, the bytes on the
// wire per key sent to another rank (after LZ4), the most node blocks one rank
// had in flight, and the median time of one global barrier.
//
// Run under the launcher; the worker count per rank comes from the node
// description (CORVANE_CLUSTER_TEST_NODE=workers=N overrides it):
//   corvane_cluster_transport_benchmark [keys per rank, default 4000000]

#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cluster_mpi/configuration.h"
#include "cluster_mpi/world.h"
#include "cluster/plugin_entry_points.h"
#include "testing/stand_in_explorer.h"

namespace {

using namespace Corvane::Cluster::MPI;

void run(std::uint64_t keys_per_rank)
{
    Configuration configuration;
    std::string error;
    if (!configuration.initialize(error))
        throw Corvane::Exception(error);
    Testing::StandInSettings settings;
    settings.key_sizes = {24};
    settings.keys_per_rank = keys_per_rank;
    settings.plies = 4;
    settings.local_share = 0.2;
    settings.timed_barriers = 1000;
    Testing::StandInExplorer explorer(configuration, settings);
    Testing::StandInReport const report = explorer.run();

    double const seconds = report.seconds;
    double longest = 0;
    std::uint64_t totals[3] = {report.keys_received, report.bytes_sent, report.remote_keys_put};
    std::uint64_t in_flight = report.maximum_in_flight;
    check_mpi(MPI_Reduce(&seconds, &longest, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD), "MPI_Reduce");
    check_mpi(
        MPI_Reduce(world_rank() == 0 ? MPI_IN_PLACE : totals, totals, 3, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD),
        "MPI_Reduce");
    check_mpi(MPI_Reduce(world_rank() == 0 ? MPI_IN_PLACE : &in_flight, &in_flight, 1, MPI_UINT64_T, MPI_MAX, 0,
                         MPI_COMM_WORLD),
              "MPI_Reduce");
    if (world_rank() != 0)
        return;
    std::vector<double> barriers = report.barrier_microseconds;
    std::nth_element(barriers.begin(), barriers.begin() + barriers.size() / 2, barriers.end());
    std::printf("%d ranks, %u workers each, %llu keys of 24 bytes per rank, 20%% owned locally\n", world_size(),
                configuration.nodes()[0].worker_count(), static_cast<unsigned long long>(keys_per_rank));
    std::printf("keys delivered to their owners per second: %.0f\n", static_cast<double>(totals[0]) / longest);
    std::printf("bytes on the wire per key sent to another rank: %.2f\n",
                static_cast<double>(totals[1]) / static_cast<double>(std::max<std::uint64_t>(totals[2], 1)));
    std::printf("most node blocks in flight on one rank: %llu\n", static_cast<unsigned long long>(in_flight));
    std::printf("global barrier: %.1f microseconds (median of %zu)\n", barriers[barriers.size() / 2], barriers.size());
}

} // namespace

int main(int argc, char** argv)
{
    library_init(&argc, &argv);
    try {
        run(argc > 1 ? std::stoull(argv[1]) : 4000000);
    } catch (...) {
        abort_job(std::current_exception());
    }
    MPI_Finalize();
    return 0;
}
