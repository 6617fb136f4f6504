#pragma once

// A lazy view that removes pre-empted transitions: the states of a
// prioritised machine are the inner machine's, and its transitions, initials
// and minimal acceptances are the inner ones filtered state by state.
// Priorities come as levels (an ordered list of event sets: the first level
// with an enabled event wins and blocks the events of the other levels) or as
// pairs (a, b): b is blocked wherever a is enabled in the inner machine.
// Events that no level holds, or that are the second of no pair, are never
// blocked. Tau and tick are ordinary events here.

#include <memory>
#include <utility>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/bit_set.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/operators/altered_machine.h"

namespace Corvane {

// Owned through reference counts like every machine and its own altered
// machine (the inner machine is the original). Immutable after construction;
// any number of threads may read it, each through its own accessor.
class PrioritiseMachine : public Machine, public AlteredMachine {
public:
    // Level form; the list must not be empty.
    PrioritiseMachine(boost::intrusive_ptr<Machine> const& inner, Node const& root, std::vector<BitSet> const& levels);
    // Pair form: (a, b) gives a priority over b.
    PrioritiseMachine(boost::intrusive_ptr<Machine> const& inner, Node const& root,
                      std::vector<std::pair<unsigned int, unsigned int>> const& pairs);
    // Empty, for loading.
    PrioritiseMachine();
    ~PrioritiseMachine() override;

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    std::unique_ptr<Node> node_for_unpacking() const override;
    // The inner machine's root, whatever node the machine was made with.
    std::unique_ptr<Node> root_node() const override;
    bool initials_are_min_acceptances() const override;
    bool has_divergence_markings() const override;
    bool is_explicitly_divergent(Node const& node) const override;
    // The inner alphabet, also events that can never be offered.
    BitSet alphabet(bool include_tau) const override;

    using Machine::divide_behaviour;
    // Each behaviour becomes the same behaviour of the inner machine; a
    // minimal acceptance becomes the inner machine's first one of the last state.
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    unsigned int division_type(Behaviour const&) const override { return 2; }
    unsigned int division_alignment(Behaviour const&) const override { return 0; }
    std::vector<boost::intrusive_ptr<Machine>> component_machines() const override;
    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;

    Machine const& inner() const { return *inner_; }
    std::vector<BitSet> const& levels() const { return levels_; }
    // Pair form: entry a holds every b of a pair (a, b).
    std::vector<BitSet> const& preemption_table() const { return preemption_table_; }
    // The only events that can ever be blocked.
    BitSet const& prioritised_events() const { return prioritised_events_; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<Machine>(*this);
        archive& boost::serialization::base_object<AlteredMachine>(*this);
        archive& levels_;
        archive& preemption_table_;
        archive& prioritised_events_;
        inner_ = original_machine().get();
    }

    // The original machine, kept by the altered-machine part.
    Machine const* inner_ = nullptr;
    std::vector<BitSet> levels_;
    std::vector<BitSet> preemption_table_;
    BitSet prioritised_events_;
};

// Reads a prioritised machine through an accessor of the inner machine whose
// cursor only ever rests on transitions that pass the state's filter. One thread.
class PrioritiseMachineAccessor : public MachineAccessor {
public:
    PrioritiseMachineAccessor(PrioritiseMachine const& machine, Machine::Properties properties);
    ~PrioritiseMachineAccessor() override;

    void setup_for_node(Node const& node) override;
    void setup_for_event(unsigned int event) override;
    // The inner initials that pass the filter, computed once per state.
    BitSet const& initials() override;
    bool is_explicitly_divergent() const override { return inner_->is_explicitly_divergent(); }
    bool diverges_by_own_internal_moves() const override { return false; }
    bool is_divergent(Canceller* canceller) const override { return inner_->is_divergent(canceller); }
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Canceller* canceller) const override
    {
        return inner_->divergence_path(canceller);
    }
    std::uint64_t divergence_visited_states() const override { return inner_->divergence_visited_states(); }

    Node const& current_after() override { return inner_->current_after(); }
    unsigned int current_after_event() override { return inner_->current_after_event(); }
    bool has_current_after() override { return inner_->has_current_after(); }
    void advance_after() override;
    void reset_after() override;

    BitSet const& current_min_acceptance() override;
    bool has_current_min_acceptance() override { return inner_->has_current_min_acceptance(); }
    void advance_min_acceptance() override;
    void reset_min_acceptance() override;
    boost::shared_ptr<BitSet> current_min_acceptance_copy() override;

    // Fills the filtered acceptance's cache and returns the inner, unfiltered one.
    BitSet const& current_min_acceptance_of_old_machine();

private:
    bool passes(unsigned int event) const
    {
        return allowed_ == nullptr || !machine_.prioritised_events().member(event) || allowed_->member(event);
    }
    void skip_blocked_transitions();
    void drop_cached_acceptance();

    PrioritiseMachine const& machine_;
    std::unique_ptr<MachineAccessor> inner_;
    // The prioritised events that may be offered here; null when every event may.
    BitSet const* allowed_ = nullptr;
    // Pair form: the allowed set (also the filtered initials); level form: the filtered initials.
    BitSet computed_;
    bool initials_ready_ = false;
    BitSet const* current_acceptance_ = nullptr;
    boost::shared_ptr<BitSet> current_acceptance_copy_;
    BitSet filtered_acceptance_;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::PrioritiseMachine, "Corvane::PrioritiseMachine")
