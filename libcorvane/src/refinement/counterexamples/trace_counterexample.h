#pragma once

// The refinement counterexample of the traces model and the counterexample of
// determinism checks.

#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane {

// The implementation performs a visible event the SPEC side cannot.
// Immutable once built; any thread may read it.
class TraceCounterexample : public RefinementCounterexample {
public:
    class Reconstructor : public RefinementCounterexample::Reconstructor {
    public:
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
            archive& boost::serialization::base_object<RefinementCounterexample::Reconstructor>(*this);
        }
    };

    TraceCounterexample(std::unique_ptr<Behaviour>&& specification, std::unique_ptr<Behaviour>&& implementation)
        : RefinementCounterexample(std::move(specification), std::move(implementation))
    {}

    std::unique_ptr<Counterexample> clone() const override { return clone_as<TraceCounterexample>(); }
    Type type() const override { return 2; }
};

// Two behaviours of the process under test that show it is not deterministic;
// debug views divide both of them. Immutable once built; any thread may read it.
class DeterminismCounterexample : public RefinementCounterexample {
public:
    DeterminismCounterexample(std::unique_ptr<Behaviour>&& specification, std::unique_ptr<Behaviour>&& implementation)
        : RefinementCounterexample(std::move(specification), std::move(implementation))
    {}

    std::unique_ptr<Counterexample> clone() const override { return clone_as<DeterminismCounterexample>(); }
    Type type() const override { return 4; }
    bool should_divide_specification_behaviour() const override { return true; }
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::TraceCounterexample::Reconstructor, "Corvane::TraceCounterexample::Reconstructor")
