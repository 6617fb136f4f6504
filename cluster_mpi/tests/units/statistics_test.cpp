// The cluster statistics report and the record as it crosses to rank 0.

#include "cluster_mpi/statistics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cluster_mpi/serialization.h"

namespace Corvane::Cluster::MPI {
namespace {

using namespace std::chrono_literals;

// Fixes the fourth argument of report at 3, so the tests vary only the node, worker and incoming
// processor counts.
std::string report_of(Statistics const& statistics, std::uint32_t nodes, std::uint32_t workers,
                      std::uint32_t incoming_processors)
{
    std::ostringstream text;
    statistics.report(text, nodes, workers, 3, incoming_processors);
    return text.str();
}

TEST(ClusterStatistics, TheReportAveragesWholeMilliseconds)
{
    Statistics statistics;
    statistics.add(Statistics::global_barrier_wait, 5999999ns);
    statistics.add(Statistics::outgoing_lock_delays, 12ms);
    statistics.add(Statistics::outgoing_lock_delays, 3ms);
    statistics.add(Statistics::outstanding_writes_delay, 7ms);
    statistics.add(Statistics::incoming_buffer_busy, 9999999ns);
    // The barrier's 5999999ns counts as 5ms, and 5 over 2 nodes gives 2, where rounding up to 6
    // would give 3. The two lock delays add up to 15ms, and 15 over 4 workers gives 3. The 7ms of
    // writes over 2 nodes gives 3, and 9999999ns over 3 incoming processors gives 3. Remainders
    // are dropped.
    EXPECT_EQ(report_of(statistics, 2, 4, 3), "Cluster Explorer Statistics:\n"
                                              "  Global barrier wait: 2ms\n"
                                              "  Outgoing lock delays: 3ms\n"
                                              "  Outstanding writes delay: 3ms\n"
                                              "  Incoming buffer busy: 3ms\n");
}

TEST(ClusterStatistics, NothingAddedOrNothingToShareShowsNumbers)
{
    EXPECT_EQ(report_of(Statistics(), 2, 8, 2), "Cluster Explorer Statistics:\n"
                                                "  Global barrier wait: 0ms\n"
                                                "  Outgoing lock delays: 0ms\n"
                                                "  Outstanding writes delay: 0ms\n"
                                                "  Incoming buffer busy: 0ms\n");
    Statistics statistics;
    statistics.add(Statistics::outgoing_lock_delays, 5ms);
    // With a worker count of 0 the 5ms total is shown undivided, so a zero count must not reach a
    // division.
    EXPECT_NE(report_of(statistics, 1, 0, 0).find("  Outgoing lock delays: 5ms\n"), std::string::npos);
}

TEST(ClusterStatistics, RecordsCombineAndCrossWhole)
{
    Statistics first;
    first.add(Statistics::global_barrier_wait, 1ns);
    // A negative amount shows that the sign survives both combining and the byte form.
    first.add(Statistics::incoming_buffer_busy, -4ns);
    Statistics second;
    second.add(Statistics::global_barrier_wait, 2ns);
    second.add(Statistics::outstanding_writes_delay, 3ns);
    // Combining adds field by field into second: 2 + 1 = 3 for the barrier, 0 - 4 = -4 for the
    // buffer.
    second.combine(first);
    Statistics loaded;
    load_from_bytes(save_to_bytes(second), loaded, "statistics");
    EXPECT_EQ(loaded.nanoseconds(Statistics::global_barrier_wait), 3);
    EXPECT_EQ(loaded.nanoseconds(Statistics::outgoing_lock_delays), 0);
    EXPECT_EQ(loaded.nanoseconds(Statistics::outstanding_writes_delay), 3);
    EXPECT_EQ(loaded.nanoseconds(Statistics::incoming_buffer_busy), -4);
    std::string const bytes = save_to_bytes(second);
    // A record one byte short must raise ArchiveError instead of passing as a whole one.
    EXPECT_THROW(load_from_bytes(bytes.substr(0, bytes.size() - 1), loaded, "statistics"), ArchiveError);
}

} // namespace
} // namespace Corvane::Cluster::MPI
