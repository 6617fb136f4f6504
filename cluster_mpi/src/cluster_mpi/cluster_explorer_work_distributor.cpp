/*
 * Divides a range of 16-bit slot numbers among the nodes by capacity and works out, for each
 * position of a shuffled slot table, the node and worker that own it. Rank 0 computes and shuffles
 * in build_tables, the result is broadcast, and the other ranks check it in set_tables; both
 * routes end in index_owners, which needs the final table and boundaries. The worker numbering
 * further down rests only on the worker counts taken in the constructor, so it does not depend on
 * the tables.
 */
#include "cluster_mpi/cluster_explorer_work_distributor.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "cluster/configuration.h"
#include "cluster_mpi/serialization.h"
#include "cluster_mpi/test_switches.h"
#include "cluster_mpi/world.h"
#include "runtime/random_seed.h"

namespace Corvane::Cluster::MPI {

namespace {

// The floor of 1 matters beyond the counting: worker_for_slot takes a remainder by these numbers,
// and a zero there would be a division by zero.
std::vector<std::uint32_t> counted_workers(Cluster::Configuration const& configuration)
{
    std::vector<std::uint32_t> workers;
    for (NodeInformation const& node : configuration.nodes())
        workers.push_back(std::max<std::uint32_t>(node.worker_count(), 1));
    return workers;
}

Exception damaged(std::string const& what)
{
    return Exception("Damaged work distribution from rank 0: " + what);
}

} // namespace

ClusterExplorerWorkDistributor::ClusterExplorerWorkDistributor(Cluster::Configuration const& configuration)
    : configuration_(&configuration), workers_(counted_workers(configuration))
{}

void ClusterExplorerWorkDistributor::initialise()
{
    Tables tables;
    // Only rank 0 draws a seed. The other ranks take its finished order, so they need neither the
    // seed nor a shuffle of their own.
    if (world_rank() == 0) {
        build_tables(static_cast<std::uint32_t>(time_and_thread_seed()));
        tables.slots = slot_table_;
        tables.boundaries = node_boundaries_;
    }
    broadcast_value(tables, 0, "work distribution");
    // Rank 0 already holds its tables and sent copies of them, so only the others install what
    // arrived.
    if (world_rank() != 0)
        set_tables(std::move(tables));
    trace("work distribution: " + std::to_string(slot_table_.size()) + " slots");
}

std::vector<std::uint32_t> ClusterExplorerWorkDistributor::slot_counts(Cluster::Configuration const& configuration)
{
    std::vector<NodeInformation> const& nodes = configuration.nodes();
    // With more nodes than slots, one slot for each would be impossible, and the subtraction in
    // the scale below would wrap around.
    if (nodes.size() > maximum_slots)
        throw Exception("A cluster of " + std::to_string(nodes.size()) +
                        " nodes is more than the work distribution "
                        "can share out (at most " +
                        std::to_string(maximum_slots) + ").");
    std::vector<double> wanted;
    double total = 0;
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        double const workers = std::max<std::uint32_t>(nodes[index].worker_count(), 1);
        double const speed =
            configuration.nodes_are_homogeneous() ? 20 : std::max<std::uint32_t>(configuration.work_speed(index), 1);
        wanted.push_back(workers * speed);
        total += wanted.back();
    }
    std::vector<std::uint32_t> counts;
    // Totals that fit keep their exact products: homogeneous nodes with 8 and 16 workers get 160
    // and 320 slots.
    if (total <= maximum_slots) {
        for (double const count : wanted)
            counts.push_back(static_cast<std::uint32_t>(count));
        return counts;
    }
    // Scaled so that even with one slot added to every node rounded down to
    // none the sum stays within the 16-bit slot numbers.
    double const scale = static_cast<double>(maximum_slots - nodes.size()) / total;
    // Two nodes wanting 60000 slots each are scaled by 65533 / 120000; both products are about
    // 32766.5 and round down to 32766, which makes 65532 in all.
    for (double const count : wanted)
        counts.push_back(std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(count * scale))));
    return counts;
}

void ClusterExplorerWorkDistributor::build_tables(std::uint32_t seed)
{
    std::vector<std::uint32_t> const counts = slot_counts(*configuration_);
    slot_table_.clear();
    // The leading 0 lets each node start where the one before it ended: counts of 160 and 320 give
    // the boundaries 0, 160, 480.
    node_boundaries_.assign(1, 0);
    for (std::uint32_t const count : counts) {
        std::uint32_t const first = node_boundaries_.back();
        for (std::uint32_t slot = first; slot < first + count; ++slot)
            slot_table_.push_back(static_cast<std::uint16_t>(slot));
        // The narrowing loses nothing, because slot_counts keeps the sum of the counts within
        // maximum_slots.
        node_boundaries_.push_back(static_cast<std::uint16_t>(first + count));
    }
    slot_table_.shrink_to_fit();
    node_boundaries_.shrink_to_fit();
    std::minstd_rand generator(seed);
    std::shuffle(slot_table_.begin(), slot_table_.end(), generator);
    // Owners are stored by table position, so they can be filled in only after the shuffle.
    index_owners();
}

void ClusterExplorerWorkDistributor::index_owners()
{
    owners_.resize(slot_table_.size());
    for (std::size_t entry = 0; entry < slot_table_.size(); ++entry) {
        std::uint32_t const node = node_for_slot(slot_table_[entry]);
        // Within a node the slots go round its workers in turn. With boundaries 0, 160, 480 and 16
        // workers on node 1, slot 181 is 21 past the start and goes to worker 5.
        owners_[entry] = Owner{node, worker_for_slot(node, slot_table_[entry])};
    }
}

void ClusterExplorerWorkDistributor::set_tables(Tables tables)
{
    std::size_t const nodes = workers_.size();
    // The length comes first: front() and back() below need at least one boundary, and later
    // look-ups index the boundaries by node number.
    if (tables.boundaries.size() != nodes + 1)
        throw damaged(std::to_string(tables.boundaries.size()) + " node boundaries for " + std::to_string(nodes) +
                      " nodes");
    if (tables.slots.empty() || tables.boundaries.front() != 0 || tables.boundaries.back() != tables.slots.size() ||
        !std::is_sorted(tables.boundaries.begin(), tables.boundaries.end()))
        throw damaged("the node boundaries do not divide the " + std::to_string(tables.slots.size()) + " slots");
    // As many entries as there are slot numbers, each in range and none twice, means that every
    // number occurs exactly once. The range test runs first so that seen is not indexed past its
    // end.
    std::vector<bool> seen(tables.slots.size(), false);
    for (std::uint16_t const slot : tables.slots) {
        if (slot >= seen.size() || seen[slot])
            throw damaged("the slot table is not a shuffle of its slot numbers");
        seen[slot] = true;
    }
    // The members change only after all the checks have passed, so a refused distribution leaves
    // the earlier tables in place.
    slot_table_ = std::move(tables.slots);
    node_boundaries_ = std::move(tables.boundaries);
    index_owners();
}

std::uint32_t ClusterExplorerWorkDistributor::slot_for_key(void const* key, std::uint32_t length) const
{
    return slot_table_[entry_for_key(key, length)];
}

double ClusterExplorerWorkDistributor::percentage_share(std::uint32_t node) const
{
    // Reads the boundary after the node's own too, so the node must be below node_count().
    // Boundaries 0, 160, 480 give node 1 320 of 480 slots, about 66.7 percent.
    double const slots = node_boundaries_[node + 1] - node_boundaries_[node];
    return slots / static_cast<double>(slot_table_.size()) * 100;
}

std::uint32_t ClusterExplorerWorkDistributor::node_for_worker(std::uint32_t global_worker) const
{
    std::uint32_t sum = 0;
    for (std::uint32_t node = 0; node < workers_.size(); ++node) {
        sum += workers_[node];
        // With 8 and 16 workers, global worker 7 stops at node 0 (8 > 7), while worker 8 goes on
        // to node 1 (24 > 8).
        if (sum > global_worker)
            return node;
    }
    return static_cast<std::uint32_t>(workers_.size()) - 1;
}

std::uint32_t ClusterExplorerWorkDistributor::gloal_worker_id(std::uint32_t node, std::uint32_t local_worker) const
{
    // Skips the workers of the earlier nodes: after a node of 8, local worker 3 on node 1 is
    // global worker 11.
    return std::accumulate(workers_.begin(), workers_.begin() + node, std::uint32_t{0}) + local_worker;
}

std::uint32_t ClusterExplorerWorkDistributor::local_worker_id(std::uint32_t global_worker) const
{
    // Subtracts the global number of the node's first worker, so 11 becomes 11 - 8 = 3 again.
    return global_worker - gloal_worker_id(node_for_worker(global_worker), 0);
}

std::uint32_t ClusterExplorerWorkDistributor::incoming_processors_on_node(std::uint32_t node) const
{
    return std::max<std::uint32_t>(workers_[node] / 8, 1);
}

std::uint32_t ClusterExplorerWorkDistributor::total_worker_count() const
{
    return std::accumulate(workers_.begin(), workers_.end(), std::uint32_t{0});
}

std::uint32_t ClusterExplorerWorkDistributor::total_incoming_processors_count() const
{
    // Summed node by node because the division rounds down on each: two nodes of 12 workers have 1
    // + 1 = 2, not 24 / 8 = 3.
    std::uint32_t total = 0;
    for (std::uint32_t node = 0; node < workers_.size(); ++node)
        total += incoming_processors_on_node(node);
    return total;
}

} // namespace Corvane::Cluster::MPI
