#pragma once

// Counterexamples of the checks on one machine: deadlock freedom and divergence
// freedom. Each holds the one behaviour that shows the violation and the node
// it ends in.

#include <memory>

#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane {

// One owner; immutable once made.
class PropertyCounterexample : public Counterexample {
public:
    // The behaviour's node path must not be empty; its last node is the error node.
    explicit PropertyCounterexample(std::unique_ptr<Behaviour>&& behaviour)
        : error_node_(behaviour->node_path().back()->clone()), behaviour_(std::move(behaviour))
    {
    }
    ~PropertyCounterexample() override
    {
        behaviour_.reset();
        error_node_.reset();
    }

    Behaviour const& behaviour() const { return *behaviour_; }
    Node const& error_node() const { return *error_node_; }

private:
    std::unique_ptr<Node> error_node_;
    std::unique_ptr<Behaviour> behaviour_;
};

// A minimal acceptance behaviour with the empty acceptance: the machine deadlocks.
class DeadlockCounterexample : public PropertyCounterexample {
public:
    explicit DeadlockCounterexample(std::unique_ptr<Behaviour>&& behaviour)
        : PropertyCounterexample(std::move(behaviour))
    {
    }

    std::unique_ptr<Counterexample> clone() const override
    {
        return std::make_unique<DeadlockCounterexample>(behaviour().clone());
    }
    Type type() const override { return 10; }
};

// A divergence behaviour (an explicitly divergent node) or a loop behaviour (a tau cycle).
class DivergenceCounterexample : public PropertyCounterexample {
public:
    explicit DivergenceCounterexample(std::unique_ptr<Behaviour>&& behaviour)
        : PropertyCounterexample(std::move(behaviour))
    {
    }

    std::unique_ptr<Counterexample> clone() const override
    {
        return std::make_unique<DivergenceCounterexample>(behaviour().clone());
    }
    Type type() const override { return 9; }
};

} // namespace Corvane
