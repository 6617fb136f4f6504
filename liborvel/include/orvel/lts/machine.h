#pragma once

// A labelled transition system (a machine): a root node and, for each node,
// the events it can perform and the nodes they lead to, with the minimal
// acceptances and divergence of each node. Machines come from sessions,
// assertions and behaviours; a program explores them node by node.

#include <memory>
#include <utility>
#include <vector>

#include "orvel/export.h"
#include "orvel/lts/events.h"
#include "orvel/lts/node.h"

namespace Orvel {
class Canceller;
}

namespace Orvel::LTS {

// One move from a node: the event and the node it leads to. A default
// transition has event INVALID_EVENT and no destination.
class ORVEL_EXPORT Transition {
public:
    Transition() = default;
    Transition(CompiledEvent event, std::shared_ptr<Node> destination)
        : event_(event), destination_(std::move(destination))
    {}

    const CompiledEvent& event() const { return event_; }
    const std::shared_ptr<Node>& destination() const { return destination_; }

private:
    CompiledEvent event_ = INVALID_EVENT;
    std::shared_ptr<Node> destination_;
};

// Made only by liborvel; held through shared pointers; read-only, so several
// threads may explore one machine at once. Every operation taking a node
// requires a node of this machine (PreconditionError otherwise). Each call
// answers with fresh lists and fresh nodes.
class ORVEL_EXPORT Machine {
public:
    virtual ~Machine();

    // Empty when the machine has no root.
    virtual std::shared_ptr<Node> root_node() const = 0;
    // The events the node can perform, ascending.
    virtual std::vector<CompiledEvent> initials(const Node& node) const = 0;
    // The nodes the event leads to (TAU included); INVALID_EVENT is refused.
    virtual std::vector<std::shared_ptr<Node>> afters(const Node& node, CompiledEvent event) const = 0;
    // Each minimal acceptance as its events in ascending order.
    virtual std::vector<std::vector<CompiledEvent>> minimal_acceptances(const Node& node) const = 0;
    // Every outgoing transition of the node.
    virtual std::vector<Transition> transitions(const Node& node) const = 0;
    // Whether the node can perform an infinite sequence of TAU; CancelledError
    // when the canceller (may be null) stopped the search.
    virtual bool is_divergent(const Node& node, Canceller* canceller) const = 0;
    // The events on the machine's transitions, ascending; TAU only when asked for.
    virtual std::vector<CompiledEvent> alphabet(bool include_tau) const = 0;
    virtual bool is_explicitly_divergent(const Node& node) const = 0;
    virtual bool has_divergence_labellings() const = 0;
    virtual bool has_minimal_acceptance_labellings() const = 0;
};

} // namespace Orvel::LTS
