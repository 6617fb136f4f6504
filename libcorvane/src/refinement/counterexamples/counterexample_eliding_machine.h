#pragma once

// The machine that wraps a machine the system built around the user's
// process (a reduction machine, a watchdog product) so that its behaviours
// divide straight into the process's behaviour: it behaves exactly like the
// machine inside, and a division follows a fixed path of child positions down
// the divisions of the machines inside and yields the one behaviour at its end.

#include <memory>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/machine.h"
#include "runtime/intrusive_ptr_serialization.h"

namespace Corvane {

// Holds a reference to the inner machine and the path (at least one position).
// Immutable after construction; any thread may call anything, as far as the
// inner machine allows.
class CounterexampleElidingMachine : public Machine {
public:
    CounterexampleElidingMachine(MachinePtr const& machine, std::vector<unsigned int> const& component_path);
    // Empty, for loading.
    CounterexampleElidingMachine();
    ~CounterexampleElidingMachine() override;

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    std::unique_ptr<Node> node_for_unpacking() const override;
    std::unique_ptr<Node> root_node() const override;
    bool initials_are_min_acceptances() const override;
    bool has_divergence_markings() const override;
    bool is_explicitly_divergent(Node const& node) const override;
    BitSet alphabet(bool include_tau) const override;

    // Each asks the inner machine's overload of the same kind, then walks the path.
    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(SegmentedBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    // 1 for every behaviour: the eliding debug view hides this level too.
    unsigned int division_type(Behaviour const& behaviour) const override;
    unsigned int division_alignment(Behaviour const& behaviour) const override;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divide_node(Node const& node) const override;
    std::vector<MachinePtr> component_machines() const override;

    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;
    EnumeratedMachine* view_as_enumerated_machine() override;
    TabularEnumeratedMachine* view_as_tabular_enumerated_machine() override;
    HighLevelMachine* view_as_high_level_machine() override;

    MachinePtr const& inner_machine() const { return machine_; }
    std::vector<unsigned int> const& component_path() const { return component_path_; }

    // The walk down the path from the inner machine's children: null when the
    // canceller fired; a division that yields nothing is an internal
    // inconsistency, a position beyond a list raises std::out_of_range.
    std::unique_ptr<Behaviours> process_behaviours(std::unique_ptr<Behaviours> children, Task* task,
                                                   Canceller* canceller) const;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<Machine>(*this);
        archive& machine_;
        archive& component_path_;
        if constexpr (Archive::is_loading::value)
            if (machine_ == nullptr || component_path_.empty())
                boost::serialization::throw_exception(
                    boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    }

    MachinePtr machine_;
    std::vector<unsigned int> component_path_;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::CounterexampleElidingMachine, "Corvane::CounterexampleElidingMachine")
