#pragma once

#include <memory>

#include "lts/node_pair.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane {

// A counterexample that compares a specification with an implementation.
class SpecificationViolationCounterexample : public Counterexample {
public:
    SpecificationViolationCounterexample(std::unique_ptr<Behaviour>&& specification,
                                         std::unique_ptr<Behaviour>&& implementation);
    ~SpecificationViolationCounterexample() override;

    // Whether debug views divide the SPEC side's behaviour too.
    virtual bool should_divide_specification_behaviour() const { return false; }

    Behaviour const& specification_behaviour() const { return *specification_; }
    Behaviour const& implementation_behaviour() const { return *implementation_; }

protected:
    // A counterexample of class T built from clones of both behaviours, the
    // specification's cloned first.
    template <class T>
    std::unique_ptr<Counterexample> clone_as() const
    {
        std::unique_ptr<Behaviour> specification = specification_->clone();
        std::unique_ptr<Behaviour> implementation = implementation_->clone();
        return std::make_unique<T>(std::move(specification), std::move(implementation));
    }

private:
    std::unique_ptr<Behaviour> specification_;
    std::unique_ptr<Behaviour> implementation_;
};

// A refinement failure found at one (specification, implementation) state pair.
class RefinementCounterexample : public SpecificationViolationCounterexample {
public:
    class Reconstructor : public Counterexample::Reconstructor {
    public:
        Reconstructor() = default;
        explicit Reconstructor(NodePair const& pair) : error_node_pair_(pair.clone()) {}

        // The violating pair, specification node first; null in a default-made reconstructor.
        NodePair const* error_node_pair() const { return error_node_pair_.get(); }

    private:
        std::unique_ptr<NodePair> error_node_pair_;
    };

    // The error pair holds the last present node of each behaviour's path.
    RefinementCounterexample(std::unique_ptr<Behaviour>&& specification,
                             std::unique_ptr<Behaviour>&& implementation);
    ~RefinementCounterexample() override;

    NodePair const& error_node_pair() const { return *error_node_pair_; }

private:
    std::unique_ptr<NodePair> error_node_pair_;
};

} // namespace Corvane
