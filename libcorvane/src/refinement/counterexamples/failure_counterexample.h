#pragma once

#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane {

// A stable implementation state offers a minimal acceptance that contains no
// minimal acceptance of the SPEC side's state.
class FailureCounterexample : public RefinementCounterexample {
public:
    class Reconstructor : public RefinementCounterexample::Reconstructor {
    public:
        // Needed for loading, where Boost creates an empty object and then fills it through
        // serialize.
        Reconstructor() = default;
        explicit Reconstructor(NodePair const& pair) : RefinementCounterexample::Reconstructor(pair) {}

        std::unique_ptr<Counterexample> reconstruct(NodePairPathReconstructor const& reconstructor,
                                                    MachinePtr const& specification, MachinePtr const& implementation,
                                                    Canceller* canceller) const override;

    private:
        friend class boost::serialization::access;
        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            // There are no fields of its own to store. Going through base_object also registers
            // the link between the classes, which Boost needs to save and load through a base
            // pointer.
            archive& boost::serialization::base_object<RefinementCounterexample::Reconstructor>(*this);
        }
    };

    FailureCounterexample(std::unique_ptr<Behaviour>&& specification, std::unique_ptr<Behaviour>&& implementation)
        : RefinementCounterexample(std::move(specification), std::move(implementation))
    {}

    std::unique_ptr<Counterexample> clone() const override { return clone_as<FailureCounterexample>(); }
    // Has to differ from the numbers of the other kinds, such as the 4 of the determinism
    // counterexample.
    Type type() const override { return 3; }
};

} // namespace Corvane

// The string identifies the class in archives, so changing it makes earlier ones unloadable.
BOOST_CLASS_EXPORT_KEY2(Corvane::FailureCounterexample::Reconstructor, "Corvane::FailureCounterexample::Reconstructor")
