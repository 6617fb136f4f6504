#pragma once

// Counterexamples of checks on a single machine: deadlock and divergence
// freedom. Each holds one behaviour and the state it ends in.

#include <memory>

#include "lts/node.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane {

// One behaviour of the machine under test and its last node (the error node).
// Owned by whoever holds the check's result; immutable, so any thread may read it.
class PropertyCounterexample : public Counterexample {
public:
    // The behaviour's node path must not be empty.
    explicit PropertyCounterexample(std::unique_ptr<Behaviour>&& behaviour);
    ~PropertyCounterexample() override;

    Behaviour const& behaviour() const { return *behaviour_; }
    Node const& error_node() const { return *error_node_; }

private:
    std::unique_ptr<Node> error_node_;
    std::unique_ptr<Behaviour> behaviour_;
};

// The machine reaches a state that refuses every event: the behaviour is a
// minimal acceptance behaviour with the empty acceptance.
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

// The machine can perform internal events forever: the behaviour ends in an
// explicitly divergent node or in a tau loop.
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
