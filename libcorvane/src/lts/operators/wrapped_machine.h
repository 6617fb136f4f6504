#pragma once

// A machine that behaves exactly like an operator's result (the new machine)
// and remembers the machine the operator was applied to (the original), so
// that behaviours of the result can be explained in terms of the original.
// Concrete wrappers say how they divide behaviours: by a node map
// (wrapped_node_map_machine.h) or by a search (wrapped_anti_refinement_machine.h).

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/serialization/base_object.hpp>

#include "lts/machine.h"
#include "lts/operators/altered_machine.h"

namespace Corvane {

// Every question about states goes to the new machine, accessors and views
// included; its one component is the original machine. Shared read-only
// through intrusive pointers once built; any number of threads may read it.
class WrappedMachine : public Machine, public AlteredMachine {
public:
    WrappedMachine(boost::intrusive_ptr<Machine> const& new_machine, boost::intrusive_ptr<Machine> const& original,
                   Node const& original_start, unsigned int old_states, unsigned int old_transitions,
                   AlterationType alteration);
    ~WrappedMachine() override;

    boost::intrusive_ptr<Machine> new_machine() const { return new_machine_; }
    // The size of the original machine as the operator saw it.
    unsigned int old_machine_state_count() const { return old_machine_state_count_; }
    unsigned int old_machine_transition_count() const { return old_machine_transition_count_; }

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    std::unique_ptr<Node> node_for_unpacking() const override;
    std::unique_ptr<Node> root_node() const override;
    BitSet initials(Node const& node) const override;
    std::vector<std::unique_ptr<Node>> afters(Node const& node, unsigned int event) const override;
    std::vector<boost::shared_ptr<BitSet>> minimal_acceptances(Node const& node) const override;
    bool initials_are_min_acceptances() const override;
    bool has_divergence_markings() const override;
    bool is_explicitly_divergent(Node const& node) const override;
    BitSet alphabet(bool include_tau) const override;

    using Machine::divide_behaviour;
    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override = 0;
    unsigned int division_type(Behaviour const& behaviour) const override = 0;
    std::vector<boost::intrusive_ptr<Machine>> component_machines() const override;

    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;
    EnumeratedMachine* view_as_enumerated_machine() override;
    TabularEnumeratedMachine* view_as_tabular_enumerated_machine() override;
    HighLevelMachine* view_as_high_level_machine() override;

protected:
    // Empty, for loading.
    WrappedMachine();

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<Machine>(*this);
        archive& boost::serialization::base_object<AlteredMachine>(*this);
        archive& new_machine_;
        archive& old_machine_state_count_;
        archive& old_machine_transition_count_;
        if constexpr (Archive::is_loading::value)
            if (new_machine_ == nullptr)
                boost::serialization::throw_exception(
                    boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    }

    boost::intrusive_ptr<Machine> new_machine_;
    std::uint32_t old_machine_state_count_ = 0;
    std::uint32_t old_machine_transition_count_ = 0;
};

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::WrappedMachine)
BOOST_CLASS_EXPORT_KEY2(Corvane::WrappedMachine, "Corvane::WrappedMachine")
