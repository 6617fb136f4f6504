#pragma once

// The search side of a check, seen from an engine assertion: an explorer runs
// the whole search and reports its progress, and a path reconstructor rebuilds,
// after the search, the path from the root to a state the search visited. The
// machine explorers that combine both live in machine_explorer.h and
// machine_pair_explorer.h; the engine's implementations are the parallel
// breadth-first explorers, and the cluster plug-in implements the same
// interfaces for a search spread over several processes.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Corvane {

class Canceller;
class Node;
class NodePair;
class Progress;
class Task;

// One search over a state space. Owned by the assertion that made it. run,
// the path operations and destruction are called on one thread; progress and
// per_node_storage may also be called from other threads while run runs.
class Explorer {
public:
    virtual ~Explorer() = default;

    // Runs the whole search: returns when a ply found no new state or when the
    // canceller was cancelled. Cancellation is not an error and throws nothing.
    virtual void run(Task* task, Canceller* canceller) = 0;
    // A snapshot of the search so far, owned by the caller.
    virtual std::unique_ptr<Progress> progress() const = 0;
    // The least and the greatest number of bytes one visited state costs.
    virtual std::pair<std::uint32_t, std::uint32_t> per_node_storage() const = 0;
};

// Rebuilds the path to a visited state of a single machine, root first.
// Called after the search, one call at a time.
class NodePathReconstructor {
public:
    virtual ~NodePathReconstructor() = default;

    // Null when the search kept no history or the canceller was cancelled.
    // divergence_path may be null; the engine explorers do not read it.
    virtual std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_to_node(
        Node const& node, std::vector<std::unique_ptr<Node>>* divergence_path, Canceller* canceller) const = 0;
};

// The same for a product of a SPEC process and an implementation machine: the
// entries are node pairs, SPEC node first.
class NodePairPathReconstructor {
public:
    virtual ~NodePairPathReconstructor() = default;

    // pair must be the NodePairWithTag a handler received, or a clone of it.
    virtual std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> path_to_node_pair(
        NodePair const& pair, std::vector<std::unique_ptr<Node>>* divergence_path, Canceller* canceller) const = 0;
};

} // namespace Corvane
