#pragma once

// The explorer of one machine's state space and the three roles around it: the
// handler that checks each state and chooses which successors to explore, the
// sink into which it puts them, and the factory (the assertion) that makes one
// handler per worker.

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "lts/machine.h"
#include "refinement/explorer.h"

namespace Corvane {

// Explores the states of one machine reachable from a root. Owned by its
// assertion; holds one reference to the machine and borrows the factory, which
// outlives it. initialise is called once, on the assertion's thread, before run.
class MachineExplorer : public Explorer, public NodePathReconstructor {
public:
    // Where a handler puts the successors to explore. Used by one thread at a
    // time: its worker's, or one that runs a ply for the worker while the
    // worker's thread sleeps.
    class NodeSink {
    public:
        virtual ~NodeSink() = default;
        // Copies the node at once; putting a visited state costs only a transition.
        virtual void put(Node const& node) = 0;
    };

    // One worker's checker of states. Called once per distinct state, for the
    // states the worker owns and for those of other owners it expands once
    // done with its own level, on one thread at a time: the worker's, or one
    // that runs a ply for the worker while the worker's thread sleeps. The
    // node is valid during the call only.
    class NodeHandler {
    public:
        virtual ~NodeHandler() = default;
        virtual void handle_node(NodeSink& sink, Node const& node) = 0;
    };

    // Makes one handler per worker, on the thread that calls initialise.
    class NodeHandlerFactory {
    public:
        virtual ~NodeHandlerFactory() = default;
        virtual std::unique_ptr<NodeHandler> create_node_handler(MachineExplorer& explorer) = 0;
    };

    MachineExplorer(NodeHandlerFactory& factory, boost::intrusive_ptr<Machine> const& machine);
    ~MachineExplorer() override;

    // Creates the workers (asking the factory for their handlers) and enters the root. A cancellation of
    // `canceller` (none: not cancellable) stops it between two workers with CancelledException.
    virtual void initialise(Node const& root, Canceller* canceller = nullptr) = 0;

    boost::intrusive_ptr<Machine> const& machine() const { return machine_; }

protected:
    NodeHandlerFactory& factory_;
    boost::intrusive_ptr<Machine> machine_;
};

} // namespace Corvane
