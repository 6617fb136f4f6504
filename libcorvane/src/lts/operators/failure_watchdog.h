#pragma once

// The failure watchdog: the trace watchdog extended to the stable failures
// model. The SPEC side is normalised in the failures model; besides the
// alarm on every event a state cannot perform, each state reaches by tau
// choice states that each offer one event of every minimal acceptance of the
// SPEC state, a state that may refuse everything can always move
// internally, and a state without acceptances moves by tau to the final
// state. Composed with an implementation, a stable implementation state that
// refuses what the SPEC side must accept leaves the watchdog in a choice
// state it cannot leave except through the alarm.

#include <memory>
#include <string>
#include <vector>

#include "lts/operators/trace_watchdog.h"

namespace Corvane {

// The failure watchdog's machine; its states are the normal form's, the alarm
// state, the final state, then the choice states. A behaviour that passes a
// watchdog tau step is not a behaviour of the normal form. Immutable after
// construction; any number of threads may read it.
class FailureWatchdogMachine : public WatchdogMachine {
public:
    FailureWatchdogMachine(boost::intrusive_ptr<Machine> const& watchdog, boost::intrusive_ptr<Machine> const& normal,
                           Node const& normal_root, unsigned int signal_event, unsigned int old_states,
                           unsigned int old_transitions);
    // Empty, for loading.
    FailureWatchdogMachine();
    ~FailureWatchdogMachine() override;

    bool is_behaviour_of_inner_machine(Behaviour const& behaviour) const override;
    // Watchdog tau steps and steps the normal form cannot follow map to absent
    // nodes with INVALID_EVENT; fails only for an empty node path.
    bool divide_node_path(Behaviour const& behaviour, std::vector<std::unique_ptr<Node>>& nodes,
                          std::vector<unsigned int>& events) const override;

    using WatchdogMachine::divide_behaviour;
    // A refusal the SPEC side does not allow: the normal form's trace up to it.
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    // A loop through watchdog steps only becomes the normal form's trace up to it.
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<WrappedMachine>(*this);
        archive& signal_event_;
    }
};

// One application on the calling thread; see Operator. The input is always
// normalised; the result is the watchdog machine itself, not wrapped again.
class FailureWatchdog : public Operator {
public:
    class Factory : public Operator::Factory {
    public:
        Factory(BitSet const& watched_events, unsigned int signal_event);
        std::unique_ptr<Operator> create_operator(SemanticModel const& model,
                                                  boost::intrusive_ptr<Machine> const& machine,
                                                  Node const& root) override;

    private:
        BitSet watched_events_;
        unsigned int signal_event_;
    };

    FailureWatchdog(SemanticModel const& model, boost::intrusive_ptr<Machine> const& machine, Node const& root,
                    BitSet const& watched_events, unsigned int signal_event);
    ~FailureWatchdog() override;

    boost::intrusive_ptr<Machine> execute(bool node_map, Canceller* canceller) override;
    std::string operator_verb() const override { return "Creating failure watchdog for"; }
    bool task_has_progress() const override { return true; }
    bool should_create_altered_machine() const override { return false; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::FailureWatchdog;
    }

private:
    BitSet watched_events_;
    unsigned int signal_event_;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::FailureWatchdogMachine, "Corvane::FailureWatchdogMachine")
