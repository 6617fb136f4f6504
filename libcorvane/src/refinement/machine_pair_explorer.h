#pragma once

// The explorer of the product of a SPEC process and an implementation
// machine, with its handler, sink and handler factory. Everywhere here the
// SPEC side's node comes first and the implementation's second.

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "lts/machine.h"
#include "lts/node_pair.h"
#include "refinement/explorer.h"

namespace Corvane {

// Explores the pairs of states reachable from a pair of roots. Owned by its
// assertion; holds one reference to each machine and borrows the factory.
// initialise is called once, on the assertion's thread, before run.
class MachinePairExplorer : public Explorer, public NodePairPathReconstructor {
public:
    // Where a handler puts the successor pairs to explore. Used on one worker thread.
    class NodePairSink {
    public:
        virtual ~NodePairSink() = default;
        virtual void put(Node const& specification_node, Node const& implementation_node) = 0;
    };

    // Checks the pairs one worker owns, once per distinct pair, on that worker's
    // thread. The pair is a NodePairWithTag whose tag names the state for path
    // reconstruction; a handler that keeps the pair keeps a clone of it.
    class NodePairHandler {
    public:
        virtual ~NodePairHandler() = default;
        virtual void handle_node_pair(NodePairSink& sink, NodePair const& pair) = 0;
    };

    // Makes one handler per worker, on the thread that calls initialise.
    class NodePairHandlerFactory {
    public:
        virtual ~NodePairHandlerFactory() = default;
        virtual std::unique_ptr<NodePairHandler> create_node_pair_handler(MachinePairExplorer& explorer) = 0;
    };

    MachinePairExplorer(NodePairHandlerFactory& factory, boost::intrusive_ptr<Machine> const& specification,
                        boost::intrusive_ptr<Machine> const& implementation);
    ~MachinePairExplorer() override;

    // Creates the workers and enters the pair of roots; cancellable as MachineExplorer::initialise.
    virtual void initialise(Node const& specification_root, Node const& implementation_root,
                            Canceller* canceller = nullptr) = 0;

    boost::intrusive_ptr<Machine> const& specification() const { return specification_; }
    boost::intrusive_ptr<Machine> const& implementation() const { return implementation_; }

protected:
    NodePairHandlerFactory& factory_;
    boost::intrusive_ptr<Machine> specification_;
    boost::intrusive_ptr<Machine> implementation_;
};

} // namespace Corvane
