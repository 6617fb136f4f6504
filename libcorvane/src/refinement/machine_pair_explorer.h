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
    // Where a handler puts the successor pairs to explore. Used by one thread
    // at a time: its worker's, or one that runs a ply for the worker while the
    // worker's thread sleeps.
    class NodePairSink {
    public:
        virtual ~NodePairSink() = default;
        virtual void put(Node const& specification_node, Node const& implementation_node) = 0;
        // Puts the target of an internal move that may lie on a cycle of such
        // moves; with kept moves (keep_internal_moves) a handler is told of
        // the target if it was met before.
        virtual void put_kept(Node const& specification_node, Node const& implementation_node)
        {
            put(specification_node, implementation_node);
        }
    };

    // One worker's checker of pairs, once per distinct pair: the pairs the
    // worker owns, and those of other owners it expands once done with its own
    // level, on one thread at a time (the worker's, or one that runs a ply for
    // the worker while the worker's thread sleeps). The pair is a
    // NodePairWithTag whose tag names the state for path reconstruction; a
    // handler that keeps the pair keeps a clone of it.
    class NodePairHandler {
    public:
        virtual ~NodePairHandler() = default;
        virtual void handle_node_pair(NodePairSink& sink, NodePair const& pair) = 0;
        // With kept moves: a pair that a kept move of the last ply led to and
        // that was met at an earlier ply. Every cycle of kept moves among the
        // pairs explored has such a pair (parallel_btree_explorer.cpp); an
        // untagged pair, told once, on the thread of any one worker.
        virtual void handle_held_internal_target(NodePair const& /*pair*/) {}
        // With kept moves: a pair that another worker's handler is being told
        // of by handle_held_internal_target, offered to a handler whose worker
        // has nothing else to do meanwhile. It may help, or do nothing.
        virtual void assist_held_internal_target(NodePair const& /*pair*/) {}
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
    // Keeps the moves put through put_kept, for handle_held_internal_target;
    // after initialise, before run. False when this explorer cannot.
    virtual bool keep_internal_moves() { return false; }

    boost::intrusive_ptr<Machine> const& specification() const { return specification_; }
    boost::intrusive_ptr<Machine> const& implementation() const { return implementation_; }

protected:
    NodePairHandlerFactory& factory_;
    boost::intrusive_ptr<Machine> specification_;
    boost::intrusive_ptr<Machine> implementation_;
};

} // namespace Corvane
