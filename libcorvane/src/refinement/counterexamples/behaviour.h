#pragma once

// Behaviours: paths through one machine with what happens at their end
// (an event, an acceptance, a divergence, a loop, or a machine restarted
// along the way), their division into the behaviours of the machines they
// are made of, the edits the debug views apply, and the search for a
// behaviour of another machine that does the same (behaviour_projection.cpp).

#include <memory>
#include <utility>
#include <vector>

#include "lts/bit_set.h"
#include "lts/machine.h"
#include "lts/node.h"

namespace Corvane {

class Assertion;
class Canceller;
class Task;

// A finite path through one machine: its nodes (an entry may be null where no
// state is recorded) and the events between them, one fewer than the nodes.
// TAU marks an internal move, INVALID_EVENT a step at which this machine did
// not move while its partner or parent did. Subclasses say how the path ends.
class Behaviour {
public:
    enum class Type : unsigned int { trace = 0, min_acceptance = 1, divergence = 2, loop = 3, segmented = 4 };

    Behaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
              std::vector<unsigned int> const& trace);
    virtual ~Behaviour();

    virtual std::unique_ptr<Behaviour> clone() const = 0;
    virtual Type type() const = 0;
    // A behaviour of machine (from root) that does what this one does, found by
    // a search of that machine; null when there is none or the search was cancelled.
    virtual std::unique_ptr<Behaviour> project_behaviour_onto_machine(MachinePtr const& machine, Node const& root,
                                                                      Task* task, Canceller* canceller) const;
    // Whether the behaviour can be searched for in another machine.
    virtual bool can_create_behaviour_assertion() const;
    // What the machine says of dividing this behaviour (0: it does not).
    virtual unsigned int division_type() const;
    // Asks the machine to divide the behaviour; null for an empty node path or
    // when the machine does not divide it.
    virtual std::unique_ptr<Behaviours> divide(Task* task, Canceller* canceller) const;

    // Edits used by the debug views on behaviours they own; indices are trace
    // positions and are trusted. Inserts event before trace position index and
    // an absent node after it (no state is known after the inserted event).
    virtual void insert_event_at(unsigned int index, unsigned int event, bool in_loop);
    // Appends events taken cyclically from trace[start, n), each with an absent
    // node, until the trace is start + shift + (n - start) * repetitions long.
    virtual void unwind_path_for_loop(unsigned int start, unsigned int shift, unsigned int repetitions);
    // Removes trace entry index and the node after it.
    virtual void remove_event_at(unsigned int index);
    // A refinement check over machine (from node) whose counterexample's
    // implementation behaviour does what this one does; null when there is none.
    virtual boost::intrusive_ptr<Assertion> behaviour_assertion(MachinePtr const& machine, Node const& node) const = 0;
    // The behaviour that a search for this one found, read off the
    // implementation behaviour of the search's counterexample; null when it
    // does not do what this one does. The base answers a clone.
    virtual std::unique_ptr<Behaviour> extract_behaviour_from_implementation(
        Behaviour const& implementation_behaviour) const;

    MachinePtr const& machine() const { return machine_; }
    std::vector<std::unique_ptr<Node>> const& node_path() const { return node_path_; }
    std::vector<unsigned int> const& trace() const { return trace_; }

protected:
    std::vector<std::unique_ptr<Node>>& mutable_node_path() { return node_path_; }

private:
    MachinePtr machine_;
    std::vector<std::unique_ptr<Node>> node_path_;
    std::vector<unsigned int> trace_;
};

// After its trace the machine performs event (INVALID_EVENT: no event follows).
class TraceBehaviour : public Behaviour {
public:
    TraceBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                   std::vector<unsigned int> const& trace, unsigned int event);

    std::unique_ptr<Behaviour> clone() const override;
    Type type() const override { return Type::trace; }
    bool can_create_behaviour_assertion() const override;
    std::unique_ptr<Behaviours> divide(Task* task, Canceller* canceller) const override;
    // Fails where machine performs the trace's visible events and then the
    // event (without one: the trace up to its last visible event, then that).
    boost::intrusive_ptr<Assertion> behaviour_assertion(MachinePtr const& machine, Node const& node) const override;
    // Without a final event the search ends before the trace's last visible
    // event; the answer gets that event and the node it leads to back.
    std::unique_ptr<Behaviour> extract_behaviour_from_implementation(
        Behaviour const& implementation_behaviour) const override;

    unsigned int event() const { return event_; }

private:
    unsigned int event_;
};

// After its trace the machine offers this minimal acceptance (empty: deadlock).
class MinAcceptanceBehaviour : public Behaviour {
public:
    MinAcceptanceBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                           std::vector<unsigned int> const& trace, BitSet const& min_acceptance);

    std::unique_ptr<Behaviour> clone() const override;
    Type type() const override { return Type::min_acceptance; }
    bool can_create_behaviour_assertion() const override;
    std::unique_ptr<Behaviours> divide(Task* task, Canceller* canceller) const override;
    // A failures check that fails where machine, after the trace's visible
    // events, can offer a minimal acceptance within this one.
    boost::intrusive_ptr<Assertion> behaviour_assertion(MachinePtr const& machine, Node const& node) const override;

    BitSet const& min_acceptance() const { return min_acceptance_; }

private:
    BitSet min_acceptance_;
};

// The last node is marked divergent by its machine.
class DivergenceBehaviour : public Behaviour {
public:
    DivergenceBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                        std::vector<unsigned int> const& trace);

    std::unique_ptr<Behaviour> clone() const override;
    Type type() const override { return Type::divergence; }
    bool can_create_behaviour_assertion() const override;
    std::unique_ptr<Behaviours> divide(Task* task, Canceller* canceller) const override;
    boost::intrusive_ptr<Assertion> behaviour_assertion(MachinePtr const& machine, Node const& node) const override;

    std::unique_ptr<Behaviour> extract_behaviour_from_implementation(
        Behaviour const& implementation_behaviour) const override;

    // A failures-divergences check that fails where the machine diverges after
    // exactly the trace's visible events, and also where it diverges after a
    // proper prefix of them (the check cannot allow a divergence and still
    // look past it).
    static boost::intrusive_ptr<Assertion> no_divergence_assertion(std::vector<unsigned int> const& trace,
                                                                   MachinePtr const& machine, Node const& node);
    // The divergence that check found, when it follows exactly the trace's
    // visible events; nothing for a divergence after a proper prefix.
    static std::unique_ptr<Behaviour> extract_divergence(std::vector<unsigned int> const& trace,
                                                         Behaviour const& found);
};

// The trace from the loop start index on repeats forever: the last node equals
// the node at the loop start index.
class LoopBehaviour : public Behaviour {
public:
    LoopBehaviour(MachinePtr const& machine, std::vector<std::unique_ptr<Node>> const& node_path,
                  std::vector<unsigned int> const& trace, unsigned int loop_start_index);

    std::unique_ptr<Behaviour> clone() const override;
    Type type() const override { return Type::loop; }
    bool can_create_behaviour_assertion() const override;
    std::unique_ptr<Behaviours> divide(Task* task, Canceller* canceller) const override;

    void insert_event_at(unsigned int index, unsigned int event, bool in_loop) override;
    void unwind_path_for_loop(unsigned int start, unsigned int shift, unsigned int repetitions) override;
    void remove_event_at(unsigned int index) override;
    // A divergence of the machine itself is searched for as a divergence;
    // otherwise a failures-divergences check of machine run beside the lasso
    // of the visible events with the repeated ones hidden, which diverges
    // where machine can repeat them forever. Marks the behaviour lazily
    // wrapped when machine had to be enumerated lazily for that.
    boost::intrusive_ptr<Assertion> behaviour_assertion(MachinePtr const& machine, Node const& node) const override;
    // The answer is the searched machine's part of a loop of the product of
    // that machine with construct_machine_for_trace; it must repeat the same
    // visible events in the same phase.
    std::unique_ptr<Behaviour> extract_behaviour_from_implementation(
        Behaviour const& implementation_behaviour) const override;

    // The explicit lasso of the visible events: the non-repeated part once,
    // then the repeated part forever. Finalised.
    MachinePtr construct_machine_for_trace() const;

    unsigned int loop_start_index() const { return loop_start_index_; }
    unsigned int loop_length() const { return static_cast<unsigned int>(trace().size()) - loop_start_index_; }
    std::vector<unsigned int> repeated_trace() const;
    std::vector<unsigned int> non_repeated_trace() const;
    // True when the repeated part holds only TAU and INVALID_EVENT: a divergence of the machine itself.
    bool tau_loop() const { return tau_loop_; }
    // Set only by the projection onto another machine; a clone starts false.
    bool lazily_wrapped() const { return lazily_wrapped_; }
    void set_lazily_wrapped(bool lazily_wrapped) const { lazily_wrapped_ = lazily_wrapped; }

private:
    unsigned int loop_start_index_;
    bool tau_loop_;
    mutable bool lazily_wrapped_ = false;
};

// The behaviour of a machine that was restarted: each prior section is one run
// ended by the event that restarted it; the last behaviour is the final run.
class SegmentedBehaviour : public Behaviour {
public:
    // Takes over the last behaviour and every section, leaving the arguments empty.
    SegmentedBehaviour(std::unique_ptr<Behaviour>& last, std::vector<std::unique_ptr<TraceBehaviour>>& prior_sections);

    std::unique_ptr<Behaviour> clone() const override;
    Type type() const override { return Type::segmented; }
    bool can_create_behaviour_assertion() const override;
    std::unique_ptr<Behaviours> divide(Task* task, Canceller* canceller) const override;
    // Never called (a segmented behaviour cannot be searched for): stops the process.
    boost::intrusive_ptr<Assertion> behaviour_assertion(MachinePtr const& machine, Node const& node) const override;

    // Edit the whole and the section (or last behaviour) the index falls in.
    void insert_event_at(unsigned int index, unsigned int event, bool in_loop) override;
    void remove_event_at(unsigned int index) override;

    Behaviour const& last_behaviour() const { return *last_; }
    std::vector<std::unique_ptr<TraceBehaviour>> const& prior_sections() const { return prior_sections_; }
    // The section (or the last behaviour) that holds combined position index,
    // and the position within it.
    std::pair<Behaviour const*, unsigned int> behaviour_for_index(unsigned int index) const;

private:
    std::pair<Behaviour*, unsigned int> mutable_behaviour_for_index(unsigned int index);

    std::vector<std::unique_ptr<TraceBehaviour>> prior_sections_;
    std::unique_ptr<Behaviour> last_;
};

// Divides the last behaviour and each prior section of a segmented behaviour
// on their own and makes one segmented behaviour of the first results; null
// when a part yields nothing or a section does not stay a trace behaviour.
// For machines that wrap exactly one machine.
std::unique_ptr<Behaviours> divide_segmented_parts(SegmentedBehaviour const& behaviour, Task* task,
                                                   Canceller* canceller);

// Each section's nodes in order, then the last behaviour's.
std::vector<std::unique_ptr<Node>> combine_node_paths(std::vector<std::unique_ptr<TraceBehaviour>> const& sections,
                                                      Behaviour const& last);
// Each section's trace followed by its event, then the last behaviour's trace.
std::vector<unsigned int> combine_traces(std::vector<std::unique_ptr<TraceBehaviour>> const& sections,
                                         Behaviour const& last);

} // namespace Corvane
