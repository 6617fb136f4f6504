#pragma once

// A node configuration given outright, for the tests of what is built on one:
// no MPI, no benchmark.

#include <string>
#include <vector>

#include "cluster/configuration.h"

namespace Corvane::Cluster::MPI::Testing {

class FixedConfiguration : public Cluster::Configuration {
public:
    FixedConfiguration(std::vector<NodeInformation> nodes, bool homogeneous)
    {
        nodes_ = std::move(nodes);
        homogeneous_ = homogeneous;
    }

    bool initialize(std::string&) override { return true; }

    // Nodes of the given worker counts and speeds, all of one build.
    static FixedConfiguration of(std::vector<std::pair<std::uint32_t, std::uint32_t>> const& workers_and_speeds,
                                 bool homogeneous)
    {
        std::vector<NodeInformation> nodes;
        for (auto const& [workers, speed] : workers_and_speeds)
            nodes.emplace_back(std::string(40, 'a'), Endianess::little, workers, speed);
        return FixedConfiguration(std::move(nodes), homogeneous);
    }
};

} // namespace Corvane::Cluster::MPI::Testing
