#pragma once

// The trace watchdog: a SPEC process turned into a machine that can perform
// every event and, with one signal event, announces that the SPEC side
// has been left. Composed with an implementation, the signal becomes possible
// exactly when the implementation does something the SPEC side cannot
// after the same trace, so a traces refinement check becomes a search for the
// signal. The watchdog is the SPEC side's normal form plus an alarm state
// (reached on every event a state cannot perform) and a final state after the
// signal.

#include <memory>
#include <string>
#include <vector>

#include <boost/serialization/base_object.hpp>

#include "lts/bit_set.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/operator.h"
#include "lts/operators/wrapped_machine.h"

namespace Corvane {

class EnumeratedMachineAccessor;

// A watchdog machine: forwards to the watchdog W and names the
// SPEC side's normal form as its original. Its states are the normal
// form's (same numbers), then the alarm state, then the final state.
// Immutable after construction; any number of threads may read it.
class WatchdogMachine : public WrappedMachine {
public:
    WatchdogMachine(boost::intrusive_ptr<Machine> const& watchdog, boost::intrusive_ptr<Machine> const& normal,
                    Node const& normal_root, unsigned int signal_event, unsigned int old_states,
                    unsigned int old_transitions, AlterationType alteration);
    ~WatchdogMachine() override;

    unsigned int signal_event() const { return signal_event_; }
    // Whether the behaviour never comes near the alarm: no node of its path
    // can signal, and a final event neither is the signal nor leads to a node
    // that can.
    virtual bool is_behaviour_of_inner_machine(Behaviour const& behaviour) const;

    // Maps the behaviour's node path onto the normal form: nodes gets one
    // entry per step that could be followed (absent where the watchdog left
    // the normal form) and events the normal form's events between them
    // (INVALID_EVENT where it did not move). False when the path cannot be
    // mapped.
    virtual bool divide_node_path(Behaviour const& behaviour, std::vector<std::unique_ptr<Node>>& nodes,
                                  std::vector<unsigned int>& events) const = 0;

    using WrappedMachine::divide_behaviour;
    // A behaviour of the inner machine is found again in the normal form by a
    // search; a behaviour that reaches the alarm is not divided.
    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    // A trace into the alarm becomes the normal form's trace up to it, ended by no event.
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    // The trace watchdog shows no acceptances; they are not divided.
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    // Divergence is not a behaviour a watchdog can show; it is not divided.
    std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    // Each section is divided on its own; when one cannot be, the whole is searched for.
    std::unique_ptr<Behaviours> divide_behaviour(SegmentedBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    unsigned int division_type(Behaviour const& behaviour) const override;
    unsigned int division_alignment(Behaviour const& behaviour) const override;

protected:
    // Empty, for loading.
    WatchdogMachine();

    // Whether the final event of a trace that stays clear of the alarm may
    // end the mapped trace, whose last present node is given.
    virtual bool accepts_final_event(Node const* last_mapped, unsigned int event) const;
    // Whether the event after the node (of this machine) leads straight to a
    // node that can signal.
    bool leads_into_alarm(Node const& node, unsigned int event) const;

    // Archived by the concrete machines, after the wrapped machine's part.
    std::uint32_t signal_event_ = 0;
};

// The trace watchdog's machine (see WatchdogMachine).
class TraceWatchdogMachine : public WatchdogMachine {
public:
    TraceWatchdogMachine(boost::intrusive_ptr<Machine> const& watchdog, boost::intrusive_ptr<Machine> const& normal,
                         Node const& normal_root, unsigned int signal_event, unsigned int old_states,
                         unsigned int old_transitions);
    // Empty, for loading.
    TraceWatchdogMachine();
    ~TraceWatchdogMachine() override;

    // Fails where the normal form has two moves on an event, or where the
    // watchdog left it at a node that cannot signal.
    bool divide_node_path(Behaviour const& behaviour, std::vector<std::unique_ptr<Node>>& nodes,
                          std::vector<unsigned int>& events) const override;

protected:
    bool accepts_final_event(Node const* last_mapped, unsigned int event) const override;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<WrappedMachine>(*this);
        archive& signal_event_;
    }
};

// Private to the watchdogs: copies state s of the normal form (accessor set
// up for it) into the watchdog, adds its alarm transitions on the watched
// events it cannot perform, and reports progress every 1000 states.
void add_watchdog_state(EnumeratedMachineAccessor& accessor, MutableEnumeratedMachine& watchdog, unsigned int s,
                        unsigned int states, BitSet const& watched, Task* task);

// One application on the calling thread; see Operator. The result is the
// watchdog machine itself, not wrapped again.
class TraceWatchdog : public Operator {
public:
    class Factory : public Operator::Factory {
    public:
        Factory(bool already_normal, BitSet const& watched_events, unsigned int signal_event);
        std::unique_ptr<Operator> create_operator(SemanticModel const& model,
                                                  boost::intrusive_ptr<Machine> const& machine,
                                                  Node const& root) override;

    private:
        bool already_normal_;
        BitSet watched_events_;
        unsigned int signal_event_;
    };

    // With already_normal the machine must be a tabular traces normal form and is used as it is.
    TraceWatchdog(SemanticModel const& model, boost::intrusive_ptr<Machine> const& machine, Node const& root,
                  bool already_normal, BitSet const& watched_events, unsigned int signal_event);
    ~TraceWatchdog() override;

    boost::intrusive_ptr<Machine> execute(bool node_map, Canceller* canceller) override;
    std::string operator_verb() const override { return "Creating trace watchdog for"; }
    bool task_has_progress() const override { return true; }
    bool should_create_altered_machine() const override { return false; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::TraceWatchdog;
    }

private:
    BitSet watched_events_;
    unsigned int signal_event_;
    bool already_normal_;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::TraceWatchdogMachine, "Corvane::TraceWatchdogMachine")
