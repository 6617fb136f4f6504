#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "lts/node_pair.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane {

class Canceller;
class NodePairPathReconstructor;

// A counterexample that compares a SPEC process with an implementation.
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
    // SPEC side's cloned first.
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

// A refinement failure found at one (SPEC, implementation) state pair.
class RefinementCounterexample : public SpecificationViolationCounterexample {
public:
    class Reconstructor : public Counterexample::Reconstructor {
    public:
        Reconstructor() = default;
        explicit Reconstructor(NodePair const& pair) : error_node_pair_(pair.clone()) {}

        // The violating pair, SPEC node first; null in a default-made reconstructor.
        NodePair const* error_node_pair() const { return error_node_pair_.get(); }

        // The full counterexample, from the explorer's path to the pair; null
        // when there is no path (no history kept, or cancelled).
        virtual std::unique_ptr<Counterexample> reconstruct(NodePairPathReconstructor const& reconstructor,
                                                            MachinePtr const& specification,
                                                            MachinePtr const& implementation,
                                                            Canceller* canceller) const = 0;

        // The implementation's events along a pair path: a tau counts only
        // where the SPEC node stays, a visible event only where the
        // SPEC side's first after on it is the next SPEC node.
        static std::vector<unsigned int> implementation_trace_for_node_list(
            MachinePtr const& specification, MachinePtr const& implementation,
            std::vector<std::unique_ptr<NodePair>> const& pairs);
        // The SPEC side's view of an implementation trace: TAU becomes INVALID_EVENT.
        static std::vector<unsigned int> implementation_trace_to_specification_trace(
            std::vector<unsigned int> const& trace);
        // The SPEC nodes (absent where the SPEC trace holds
        // INVALID_EVENT) and the implementation nodes of a pair path.
        static std::pair<std::vector<std::unique_ptr<Node>>, std::vector<std::unique_ptr<Node>>> split_node_path(
            std::vector<std::unique_ptr<NodePair>> const& pairs, std::vector<unsigned int> const& specification_trace);

    protected:
        // The pieces every refinement reconstruction builds from a pair path.
        struct Split {
            std::vector<unsigned int> implementation_trace;
            std::vector<unsigned int> specification_trace;
            std::vector<std::unique_ptr<Node>> specification_nodes;
            std::vector<std::unique_ptr<Node>> implementation_nodes;
        };
        static Split split(MachinePtr const& specification, MachinePtr const& implementation,
                           std::vector<std::unique_ptr<NodePair>> const& pairs);
        // Null when there is no path.
        std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> path(
            NodePairPathReconstructor const& reconstructor, std::vector<std::unique_ptr<Node>>* divergence_path,
            Canceller* canceller) const;

    private:
        friend class boost::serialization::access;
        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& boost::serialization::base_object<Counterexample::Reconstructor>(*this);
            archive& error_node_pair_;
        }

        std::unique_ptr<NodePair> error_node_pair_;
    };

    // The error pair holds the last present node of each behaviour's path.
    RefinementCounterexample(std::unique_ptr<Behaviour>&& specification, std::unique_ptr<Behaviour>&& implementation);
    ~RefinementCounterexample() override;

    NodePair const& error_node_pair() const { return *error_node_pair_; }

private:
    std::unique_ptr<NodePair> error_node_pair_;
};

// The last entry of path that is not absent; path must have one.
Node const& last_present_node(std::vector<std::unique_ptr<Node>> const& path);

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::RefinementCounterexample::Reconstructor)
BOOST_CLASS_EXPORT_KEY2(Corvane::RefinementCounterexample::Reconstructor,
                        "Corvane::RefinementCounterexample::Reconstructor")
