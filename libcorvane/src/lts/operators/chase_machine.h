#pragma once

// A lazy view that removes internal steps: a state of the chased machine is a
// state of the inner machine whose first presented transition is not a tau,
// and every transition leads straight to the state reached by following first
// tau transitions from its target. Nothing is enumerated. For counterexamples
// the hidden internal steps are rebuilt (unchasing), so a behaviour of the
// chased machine becomes one of the inner machine.
//
// A chase that comes back to a state it has passed stops there: that state
// stays a state of the chased machine, keeps its transitions (its first one a
// tau) and counts as divergent.

#include <memory>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/unique_ptr.hpp>

#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/operators/altered_machine.h"

namespace Corvane {

// Owned through reference counts like every machine and its own altered
// machine (the inner machine is the original). Immutable after construction;
// any number of threads may read it, each through its own accessor.
class ChaseMachine : public Machine, public AlteredMachine {
public:
    // Chases the start node into the chased root.
    ChaseMachine(boost::intrusive_ptr<Machine> const& inner, Node const& start);
    // Empty, for loading.
    ChaseMachine();
    ~ChaseMachine() override;

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    std::unique_ptr<Node> node_for_unpacking() const override;
    std::unique_ptr<Node> root_node() const override { return chased_root_->clone(); }
    bool initials_are_min_acceptances() const override;
    bool has_divergence_markings() const override;
    // The inner machine's marking, or a chase that stopped on a cycle here.
    bool is_explicitly_divergent(Node const& node) const override;
    // The inner alphabet without tau.
    BitSet alphabet(bool include_tau) const override;

    using Machine::divide_behaviour;
    // Each behaviour becomes one of the inner machine with the internal steps put back.
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    unsigned int division_type(Behaviour const&) const override { return 2; }
    unsigned int division_alignment(Behaviour const&) const override { return 1; }
    std::vector<boost::intrusive_ptr<Machine>> component_machines() const override;
    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;

    Machine const& inner() const { return *inner_; }
    // Follows first tau transitions from the node with the accessor (of the
    // inner machine) and writes the state where they stop into chased.
    void chase(Node const& node, MachineAccessor& accessor, Node& chased) const;
    // The nodes passed when chasing the node: the node itself first, the chased state last.
    std::vector<std::unique_ptr<Node>> unchase_node(MachineAccessor& accessor, Node const& node) const;
    // Appends to the outputs the inner path and events of a path of the chased
    // machine (entries may be missing), with the internal steps put back.
    // Stops the process with "Could not unwind chase" when the path does not fit.
    void unchase(std::vector<std::unique_ptr<Node>> const& nodes, std::vector<unsigned int> const& events,
                 std::vector<std::unique_ptr<Node>>& out_nodes, std::vector<unsigned int>& out_events) const;
    // Whether the accessor (of the inner machine, set up for the node) presents a tau first.
    static bool first_step_is_internal(MachineAccessor& accessor);

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        archive << boost::serialization::base_object<Machine>(*this);
        archive << boost::serialization::base_object<AlteredMachine>(*this);
        archive << chased_root_;
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        archive >> boost::serialization::base_object<Machine>(*this);
        archive >> boost::serialization::base_object<AlteredMachine>(*this);
        archive >> chased_root_;
        // Every chased machine has a root; an archive without one is damaged.
        if (chased_root_ == nullptr)
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        inner_ = original_machine().get();
        marked_ = may_stop_on_a_cycle(*inner_);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    // A chase that meets an internal cycle stops there and marks the state
    // divergent, so any inner machine with internal steps may give marked states.
    static bool may_stop_on_a_cycle(Machine const& inner);

    // The original machine, kept by the altered-machine part.
    Machine const* inner_ = nullptr;
    std::unique_ptr<Node> chased_root_;
    // Asked for every node by the machines over this one: worked out once.
    bool marked_ = false;
};

// Reads a chased machine through two accessors of the inner machine: one for
// the current state, one to chase the target under the cursor, which is
// chased on first request after each move. One thread.
class ChaseMachineAccessor : public MachineAccessor {
public:
    ChaseMachineAccessor(ChaseMachine const& machine, Machine::Properties properties);
    ~ChaseMachineAccessor() override;

    void setup_for_node(Node const& node) override;
    void setup_for_event(unsigned int event) override;
    BitSet const& initials() override { return inner_->initials(); }
    bool is_explicitly_divergent() const override;
    // Never explores internal cycles: the same answer as is_explicitly_divergent.
    bool is_divergent(Canceller*) const override { return is_explicitly_divergent(); }
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Canceller* canceller) const override;
    std::uint64_t divergence_visited_states() const override { return 0; }
    bool diverges_by_own_internal_moves() const override { return false; }

    Node const& current_after() override;
    unsigned int current_after_event() override { return inner_->current_after_event(); }
    bool has_current_after() override { return inner_->has_current_after(); }
    void advance_after() override;
    void reset_after() override;

    BitSet const& current_min_acceptance() override { return inner_->current_min_acceptance(); }
    bool has_current_min_acceptance() override { return inner_->has_current_min_acceptance(); }
    void advance_min_acceptance() override { inner_->advance_min_acceptance(); }
    void reset_min_acceptance() override { inner_->reset_min_acceptance(); }
    boost::shared_ptr<BitSet> current_min_acceptance_copy() override { return inner_->current_min_acceptance_copy(); }

private:
    ChaseMachine const& machine_;
    std::unique_ptr<MachineAccessor> inner_;
    std::unique_ptr<MachineAccessor> chasing_;
    std::unique_ptr<Node> chased_target_;
    bool chased_ = false;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::ChaseMachine, "Corvane::ChaseMachine")
