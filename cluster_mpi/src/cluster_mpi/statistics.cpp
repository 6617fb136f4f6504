/*
 * Accumulates waiting times in nanoseconds, merges the records of several ranks and prints
 * averages in milliseconds. Threads call add while a check runs; gather_statistics then collects a
 * record from every rank, and rank 0 folds them into one with combine. The totals stay in
 * nanoseconds until report divides them by the counts it is given.
 */
#include "cluster_mpi/statistics.h"

#include <algorithm>
#include <ostream>

#include "cluster_mpi/serialization.h"

namespace Corvane::Cluster::MPI {

namespace {

// Both divisions truncate, first to whole milliseconds and then per unit: 7900000 ns over 2 nodes
// gives 7, then 3.
std::int64_t milliseconds_per(std::int64_t nanoseconds, std::uint32_t count)
{
    return nanoseconds / 1000000 / std::max<std::int64_t>(count, 1);
}

} // namespace

Statistics::Statistics()
{
    for (auto& counter : counters_)
        counter.store(0);
}

Statistics::Statistics(Statistics const& other)
{
    // Atomics cannot be copied, so the values are loaded and stored one by one; a copy taken while
    // another thread adds may mix older and newer counters.
    for (unsigned int i = 0; i < counter_count; ++i)
        counters_[i].store(other.counters_[i].load());
}

Statistics& Statistics::operator=(Statistics const& other)
{
    for (unsigned int i = 0; i < counter_count; ++i)
        counters_[i].store(other.counters_[i].load());
    return *this;
}

void Statistics::add(Counter counter, std::chrono::nanoseconds elapsed)
{
    counters_[counter].fetch_add(static_cast<std::int64_t>(elapsed.count()));
}

void Statistics::combine(Statistics const& other)
{
    for (unsigned int i = 0; i < counter_count; ++i)
        counters_[i].fetch_add(other.counters_[i].load());
}

void Statistics::report(std::ostream& out, std::uint32_t nodes, std::uint32_t workers, std::uint32_t,
                        std::uint32_t incoming_processors) const
{
    out << "Cluster Explorer Statistics:" << std::endl;
    out << "  Global barrier wait: " << milliseconds_per(nanoseconds(global_barrier_wait), nodes) << "ms" << std::endl;
    out << "  Outgoing lock delays: " << milliseconds_per(nanoseconds(outgoing_lock_delays), workers) << "ms"
        << std::endl;
    out << "  Outstanding writes delay: " << milliseconds_per(nanoseconds(outstanding_writes_delay), nodes) << "ms"
        << std::endl;
    out << "  Incoming buffer busy: " << milliseconds_per(nanoseconds(incoming_buffer_busy), incoming_processors)
        << "ms" << std::endl;
}

Statistics gather_statistics(Statistics const& mine)
{
    // Every rank has to reach this collective call, so it comes before the branch on the rank.
    std::vector<Statistics> const all = gather_values(mine, 1024, "statistics");
    if (world_rank() != 0)
        return mine;
    Statistics sum;
    for (Statistics const& node : all)
        sum.combine(node);
    return sum;
}

} // namespace Corvane::Cluster::MPI
