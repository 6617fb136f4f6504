#pragma once

// The cluster as both sides of a cluster run see it: one description per
// process, in MPI rank order, and whether the nodes count as homogeneous. The
// plug-in's configuration fills it; the engine measures the speed of this node.

#include <cstdint>
#include <string>
#include <vector>

#include "cluster/node_information.h"

namespace Corvane::Cluster {

// Abstract; the plug-in implements set-up. Each process makes its own (the
// master one, every slave one) and only its main thread changes it; once set up
// it is read-only and any thread may read it.
class Configuration {
public:
    // No nodes; homogeneous when "refinement.cluster.homogeneous" is on.
    Configuration();
    virtual ~Configuration() = default;

    // Fills the node list and decides homogeneity; false, with the reason
    // written into the text, when the cluster cannot be used.
    virtual bool initialize(std::string& reason) = 0;

    // Each with the speed that its process measured, as printed.
    std::vector<NodeInformation> const& nodes() const { return nodes_; }
    // The speed by which the node's share of the work is measured out: its
    // measured speed unless the set-up chose another (as the best of its host).
    std::uint32_t work_speed(std::size_t node) const
    {
        return node < work_speeds_.size() ? work_speeds_[node] : nodes_[node].speed();
    }
    // The sum of the worker counts of all nodes.
    unsigned int total_worker_count() const;
    bool nodes_are_homogeneous() const { return homogeneous_; }

    // This node's speed score: higher is faster, at least 1.
    static unsigned int benchmark_current_node();
    // The score of a benchmark that took the given time.
    static unsigned int speed_score(std::uint64_t elapsed_nanoseconds);

protected:
    std::vector<NodeInformation> nodes_;
    std::vector<std::uint32_t> work_speeds_; // by node; empty: the measured speeds
    bool homogeneous_;
};

} // namespace Corvane::Cluster
