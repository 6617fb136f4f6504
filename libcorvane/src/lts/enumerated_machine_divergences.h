/*
 * Layers a set of divergent state numbers over a machine with acceptances. The machine mixin
 * answers both the node-based and the numbered queries from that one set, while its accessor looks
 * the current state up once during setup and then answers from the stored result. Marks made after
 * an accessor's setup show only when it is set up again. The accessor keeps a reference to the
 * machine, which must therefore outlive it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lts/enumerated_machine_acceptances.h"

namespace Corvane {

template <class MachineType, class AccessorBase>
class EnumeratedMachineDivergencesAccessorMixin;

// Adds explicit divergence marks to a machine: a marked state is divergent
// and no other is; divergence is answered from the marks, never searched.
template <class MachineBase, class AccessorBase>
class EnumeratedMachineDivergencesMixin : public MachineBase {
public:
    using Accessor = EnumeratedMachineDivergencesAccessorMixin<EnumeratedMachineDivergencesMixin, AccessorBase>;

    // The number is not compared with the state count here, but loading an archive is stricter:
    // with 3 states, marks 0 to 2 load and a mark on 3 is refused.
    void mark_as_divergent(unsigned int state) { divergent_states_.insert(state); }
    BitSet const& divergent_states() const { return divergent_states_; }

    bool has_divergence_markings() const override { return true; }
    bool is_explicitly_divergent(Node const& node) const override
    {
        return divergent_states_.member(static_cast<IntNode const&>(node).state());
    }
    // Looking up a mark takes no search, so the canceller is ignored.
    bool is_divergent(Node const& node, Canceller*) const override
    {
        return enumerated_is_divergent(static_cast<IntNode const&>(node).state());
    }
    // An empty path for a marked state: the state itself is the divergence.
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Node const& node, Canceller*) const override
    {
        // Null means not divergent, while an empty vector means divergent right here, so callers
        // must test the pointer and not the length.
        if (!is_explicitly_divergent(node))
            return nullptr;
        return std::make_unique<std::vector<std::unique_ptr<Node>>>();
    }
    // Overridden along with the node form because the inherited version would wrap the number in
    // an IntNode only to have it unwrapped again.
    bool enumerated_is_explicitly_divergent(unsigned int state) const override
    {
        return divergent_states_.member(state);
    }
    bool enumerated_is_divergent(unsigned int state) const override { return divergent_states_.member(state); }
    // The accessor answers from the marks, so it needs no divergence worker.
    std::unique_ptr<EnumeratedMachineAccessor> new_enumerated_accessor(Machine::Properties properties) const override
    {
        // Only the divergence bit is cleared; the other requested properties reach the base
        // accessor unchanged.
        return std::make_unique<Accessor>(*this, properties & ~Machine::divergences_property);
    }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        // The base goes first because the check below needs state_count() of the loaded machine.
        // Saving and loading share this order, so changing it changes the archive format.
        archive& boost::serialization::base_object<MachineBase>(*this);
        archive& divergent_states_;
        if constexpr (Archive::is_loading::value)
            for (unsigned int state : divergent_states_)
                if (state >= this->state_count())
                    throw ArchiveError(this->archive_name() + ": state " + std::to_string(state) +
                                       " is marked divergent but it has " + std::to_string(this->state_count()) +
                                       " states");
    }

    BitSet divergent_states_;
};

// Reads the divergence mark of the current state.
template <class MachineType, class AccessorBase>
class EnumeratedMachineDivergencesAccessorMixin : public AccessorBase {
public:
    EnumeratedMachineDivergencesAccessorMixin(MachineType const& machine, Machine::Properties properties)
        : AccessorBase(machine, properties), divergence_machine_(machine)
    {}

    void setup_for_enumerated_node(unsigned int state) override
    {
        // The base setup loads the transitions and acceptances of the same state, so leaving it
        // out would pair this mark with another state's data.
        AccessorBase::setup_for_enumerated_node(state);
        divergent_ = divergence_machine_.divergent_states().member(state);
    }

    bool is_explicitly_divergent() const override { return divergent_; }
    bool is_divergent(Canceller*) const override { return divergent_; }
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Canceller*) const override
    {
        if (!divergent_)
            return nullptr;
        return std::make_unique<std::vector<std::unique_ptr<Node>>>();
    }

private:
    MachineType const& divergence_machine_;
    // False until the first setup, so an accessor that has not been set up reports no divergence.
    bool divergent_ = false;
};

// The explicit machine with minimal acceptances and divergence marks.
using EnumeratedMachineWithDivergences =
    EnumeratedMachineDivergencesMixin<EnumeratedMachineWithAcceptances, EnumeratedMachineWithAcceptances::Accessor>;

} // namespace Corvane

namespace Corvane {

extern template class EnumeratedMachineDivergencesMixin<EnumeratedMachineWithAcceptances,
                                                        EnumeratedMachineWithAcceptances::Accessor>;
extern template class EnumeratedMachineDivergencesAccessorMixin<EnumeratedMachineWithDivergences,
                                                                EnumeratedMachineWithAcceptances::Accessor>;

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::EnumeratedMachineWithDivergences, "Corvane::EnumeratedMachineWithDivergences")
