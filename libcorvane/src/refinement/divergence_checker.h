#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lts/node.h"

namespace Corvane {

class Canceller;

// One thread's divergence searcher: a node diverges when an unbounded sequence
// of internal (tau) events can start there.
class DivergenceChecker {
public:
    virtual ~DivergenceChecker() = default;

    virtual bool is_divergent(Node const& node, Canceller* canceller) = 0;
    // The nodes of a tau path from the node (first) to an explicitly divergent
    // node or to a repeat of an earlier node; null when the node does not
    // diverge or the search was cancelled.
    virtual std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Node const& node,
                                                                                Canceller* canceller) = 0;
    virtual std::uint64_t states_visited() const = 0;
};

} // namespace Corvane
