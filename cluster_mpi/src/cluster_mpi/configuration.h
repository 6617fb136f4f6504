#pragma once

// The node configuration of a cluster run: every process learns every node's
// description (each process is a node, whose workers are its share of its
// host's hardware threads), rank 0 checks that all nodes run the same build
// with the same byte order and decides whether they count as homogeneous, and
// every process takes rank 0's decisions. Each process makes one, on its main thread, before
// the first check; once set up it is read-only and any thread may read it.

#include <cstdint>
#include <string>
#include <vector>

#include "cluster/configuration.h"
#include "cluster/node_information.h"

namespace Corvane::Cluster::MPI {

class Configuration : public Cluster::Configuration {
public:
    // Collective over the world: every process calls it once. True when the
    // cluster may be used; on a mismatch of builds or byte orders rank 0 returns
    // false with the explanation in `error` (replacing its content), while the
    // other ranks return true and wait for the master to release them.
    bool initialize(std::string& error) override;

    // Whether every node runs node 0's build (its identifier) with node 0's byte order.
    static bool same_build(std::vector<NodeInformation> const& nodes);
    // Whether the nodes count as homogeneous: always when forced; otherwise when
    // every node has node 0's worker count and the speeds differ by less than a
    // tenth of the largest.
    static bool homogeneous(bool forced, std::vector<NodeInformation> const& nodes);
    // The explanation of a mismatch: node 0's build and byte order, then every node's.
    static std::string mismatch_message(std::vector<NodeInformation> const& nodes);
    // The threads of a host of `threads` hardware threads that the process at
    // `index` of the `processes` on it takes (0 threads: not known, 0).
    static std::uint32_t share_of_host(std::uint32_t threads, std::uint32_t processes, std::uint32_t index);
};

} // namespace Corvane::Cluster::MPI
