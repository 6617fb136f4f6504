#include "cluster/configuration.h"

#include <cmath>

#include "runtime/flag.h"
#include "runtime/options.h"

namespace Corvane::Cluster {

static Option<Flag> const force_nodes_to_be_homogeneous =
    Options::add_option<Flag>("refinement.cluster.homogeneous", Flag::off,
                              "Forces Orvel to assume the nodes are homogeneous.", {Flag::on, Flag::off}, {},
                              false, false);

Configuration::Configuration() : homogeneous_(force_nodes_to_be_homogeneous.value() == Flag::on) {}

unsigned int Configuration::total_worker_count() const {
    unsigned int total = 0;
    for (NodeInformation const& node : nodes_)
        total += node.worker_count();
    return total;
}

unsigned int Configuration::speed_score(std::uint64_t elapsed_nanoseconds) {
    if (elapsed_nanoseconds == 0)
        elapsed_nanoseconds = 1;
    double const score = std::round(7027973000.0 / static_cast<double>(elapsed_nanoseconds));
    return score < 1 ? 1u : static_cast<unsigned int>(score);
}

} // namespace Corvane::Cluster
