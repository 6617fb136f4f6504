/*
 * Pairs a small, serialisable record of an implementation divergence with the counterexample later
 * built from it. The record keeps the violating pair in its base and the divergence path itself;
 * reconstruct combines them with an explorer's path and the two machines to make the behaviours.
 */
#pragma once

#include <vector>

#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane {

// The implementation diverges where the SPEC side does not.
class RefinementDivergenceCounterexample : public RefinementCounterexample {
public:
    class Reconstructor : public RefinementCounterexample::Reconstructor {
    public:
        // Boost makes the object with this constructor when it loads through a pointer, then fills
        // it in serialize.
        Reconstructor() = default;
        // Keeps clones of the implementation's divergence path (empty: the node
        // is explicitly divergent) and of the pair.
        Reconstructor(std::vector<std::unique_ptr<Node>> const& divergence_path, NodePair const& pair)
            : RefinementCounterexample::Reconstructor(pair), divergence_path_(Corvane::clone(divergence_path))
        {}

        std::vector<std::unique_ptr<Node>> const& divergence_path() const { return divergence_path_; }

        std::unique_ptr<Counterexample> reconstruct(NodePairPathReconstructor const& reconstructor,
                                                    MachinePtr const& specification, MachinePtr const& implementation,
                                                    Canceller* canceller) const override;

    private:
        friend class boost::serialization::access;
        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            // Loading reads in the order of saving, so the base with its pair has to stay ahead of
            // the path.
            archive& boost::serialization::base_object<RefinementCounterexample::Reconstructor>(*this);
            archive& divergence_path_;
        }

        std::vector<std::unique_ptr<Node>> divergence_path_;
    };

    RefinementDivergenceCounterexample(std::unique_ptr<Behaviour>&& specification,
                                       std::unique_ptr<Behaviour>&& implementation)
        : RefinementCounterexample(std::move(specification), std::move(implementation))
    {}

    std::unique_ptr<Counterexample> clone() const override { return clone_as<RefinementDivergenceCounterexample>(); }
    // DeterministicAssertion singles out types 2 and 3, so a counterexample of this type keeps its
    // SPEC behaviour unchanged there.
    Type type() const override { return 5; }
};

} // namespace Corvane

// The string is written to archives when the object is saved through a base pointer; changing it
// makes existing archives unloadable.
BOOST_CLASS_EXPORT_KEY2(Corvane::RefinementDivergenceCounterexample::Reconstructor,
                        "Corvane::RefinementDivergenceCounterexample::Reconstructor")
