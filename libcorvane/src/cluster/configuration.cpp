/*
 * Adds up the workers of a cluster's nodes and scores the speed of the current one. The score
 * comes from timing a fixed B-tree load and is inversely proportional to the elapsed time, so
 * scores of different nodes can be compared.
 */
#include "cluster/configuration.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "runtime/fatal_error.h"
#include "runtime/flag.h"
#include "runtime/options.h"
#include "storage/btree.h"
#include "storage/btree_iterators.h"

namespace Corvane::Cluster {

static Option<Flag> const force_nodes_to_be_homogeneous = Options::add_option<Flag>(
    "refinement.cluster.homogeneous", Flag::off, "Forces Orvel to assume the nodes are homogeneous.",
    {Flag::on, Flag::off}, {}, false, false);

Configuration::Configuration() : homogeneous_(force_nodes_to_be_homogeneous.value() == Flag::on)
{}

unsigned int Configuration::total_worker_count() const
{
    unsigned int total = 0;
    for (NodeInformation const& node : nodes_)
        total += node.worker_count();
    return total;
}

// Inserts 500,000 pseudo-random records under 5,000 distinct keys into an
// in-memory B-tree and counts its keys, timed with a steady clock so a change of
// the system time cannot distort the score.
unsigned int Configuration::benchmark_current_node()
{
    BTree tree(8, 8, true);
    // The default seed repeats the same values on every run, so nodes time equal work.
    std::minstd_rand generator;
    std::uniform_int_distribution<std::uint64_t> distribution(0, std::numeric_limits<std::uint64_t>::max());
    auto const start = std::chrono::steady_clock::now();
    for (int i = 0; i < 500000; ++i) {
        std::uint64_t const value = distribution(generator);
        std::uint64_t const key = value % 5000;
        tree.insert(&key, &value);
    }
    // The walk over the keys belongs to the timed span.
    std::uint64_t count = 0;
    for (BTree::MemoryEfficientIter keys(tree); keys.has_current(); keys.advance())
        ++count;
    auto const elapsed = std::chrono::steady_clock::now() - start;
    if (count == 0)
        panic("Benchmark produced impossible result");
    return speed_score(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
}

unsigned int Configuration::speed_score(std::uint64_t elapsed_nanoseconds)
{
    // Zero would divide by zero below.
    if (elapsed_nanoseconds == 0)
        elapsed_nanoseconds = 1;
    // A run of 0.5 s scores 14 (14.06 rounded); one longer than about 14.06 s rounds to 0 and is
    // lifted to 1.
    double const score = std::round(7027973000.0 / static_cast<double>(elapsed_nanoseconds));
    if (score < 1)
        return 1;
    // One nanosecond would give 7,027,973,000, above the 32-bit maximum of 4,294,967,295, and
    // converting an out-of-range double is undefined, hence the cap.
    return score > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max() :
                                                              static_cast<unsigned int>(score);
}

} // namespace Corvane::Cluster
