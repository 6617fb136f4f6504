#pragma once

// The wrapped result of an operator that left no node map: a behaviour of the
// result is found again in the original machine by a refinement search against
// a SPEC process that allows everything but the behaviour's trace. Also holds
// the builder of that SPEC process, which the behaviours use for their searches.

#include <memory>
#include <vector>

#include <boost/serialization/base_object.hpp>

#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/wrapped_machine.h"

namespace Corvane {

// No fields of its own. Immutable after construction; any number of threads may
// read it, and division runs its search on the calling thread.
class WrappedAntiRefinementMachine : public WrappedMachine {
public:
    WrappedAntiRefinementMachine(boost::intrusive_ptr<Machine> const& new_machine,
                                 boost::intrusive_ptr<Machine> const& original, Node const& original_start,
                                 unsigned int old_states, unsigned int old_transitions, AlterationType alteration);
    // Empty, for loading.
    WrappedAntiRefinementMachine();
    ~WrappedAntiRefinementMachine() override;

    // One behaviour of machine (from root) that does what behaviour does, or
    // null when the behaviour cannot be searched for or the search found nothing.
    static std::unique_ptr<Behaviours> divide_via_anti_refinement(boost::intrusive_ptr<Machine> const& machine,
                                                                  Node const& root, Behaviour const& behaviour,
                                                                  Task* task, Canceller* canceller);

    using WrappedMachine::divide_behaviour;
    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    unsigned int division_type(Behaviour const& behaviour) const override;
    unsigned int division_alignment(Behaviour const& behaviour) const override;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<WrappedMachine>(*this);
    }
};

// The explicit machine over alphabet that can perform every trace except the
// visible events of trace (0 and TAU left out) followed by final: state 0 is a
// sink looping on every event, state 1 the root, one state per visible event
// after it, and the last state refuses only final. Finalised.
boost::intrusive_ptr<MutableEnumeratedMachine> construct_anti_refinement_specification(
    std::vector<unsigned int> const& trace, BitSet const& alphabet, unsigned int final_event);

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::WrappedAntiRefinementMachine, "Corvane::WrappedAntiRefinementMachine")
