#pragma once

// How long one node of a distributed check spent waiting on the cluster's
// communication, so that a slow network or an overloaded message path shows
// after the check. The explorer's main thread, its message processor and the
// incoming node buffers add to it while a check runs; at the end rank 0 sums
// every node's record and reports averages.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>

#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/split_member.hpp>

namespace Corvane::Cluster::MPI {

// Any thread may add at any time: each counter is atomic, so no lock is needed.
class Statistics {
public:
    // The four counters, in nanoseconds of the system clock.
    enum Counter : unsigned int {
        global_barrier_wait, // the main thread where the ranks meet: the end of each ply and of the search
        outgoing_lock_delays, // handing full outgoing node blocks to the message processor
        outstanding_writes_delay, // the main thread waiting for its sends before the end of a ply
        incoming_buffer_busy, // the decoding threads working on received node blocks
    };
    static constexpr unsigned int counter_count = 4;

    Statistics();
    Statistics(Statistics const& other);
    Statistics& operator=(Statistics const& other);

    void add(Counter counter, std::chrono::nanoseconds elapsed);
    std::int64_t nanoseconds(Counter counter) const { return counters_[counter].load(); }

    // Adds each of the other's counters to this one's.
    void combine(Statistics const& other);

    // The five-line report: each counter in whole milliseconds, averaged over
    // the nodes, the workers, the nodes and the incoming processors. A count of
    // 0 counts as 1. The local worker count is not used.
    void report(std::ostream& out, std::uint32_t nodes, std::uint32_t workers, std::uint32_t local_workers,
                std::uint32_t incoming_processors) const;

    // The four counters in order, as signed 64-bit numbers.
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        std::array<std::int64_t, counter_count> values{};
        for (unsigned int i = 0; i < counter_count; ++i)
            values[i] = counters_[i].load();
        archive << boost::serialization::make_array(values.data(), values.size());
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        std::array<std::int64_t, counter_count> values{};
        archive >> boost::serialization::make_array(values.data(), values.size());
        for (unsigned int i = 0; i < counter_count; ++i)
            counters_[i].store(values[i]);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    std::array<std::atomic<std::int64_t>, counter_count> counters_;
};

// Collective over the world: rank 0 gets the sum of every node's record (its
// own included); the other ranks get their own record back.
Statistics gather_statistics(Statistics const& mine);

} // namespace Corvane::Cluster::MPI
