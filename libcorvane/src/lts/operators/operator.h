#pragma once

// The protocol every machine transformation follows: an operator is given a
// semantic model, a machine and its root node, runs once under its own
// progress task, and returns a new machine. Operator::apply names and runs the
// task, lets the concrete operator compute the result (execute), drops
// acceptance and divergence labels that the result's transitions already
// imply, and wraps the result so that it still knows the machine it came from
// and, where the operator can say so, which of its states stand for which
// original states (a node map). EnumeratedOperator is the base of the
// operators that work on a tabular machine: it enumerates any other input
// first, as a child task.
//
// Operators are not reference counted: one holder owns each, and each serves
// one application. The machines they return are reference counted.

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "lts/inter_machine_node_relation.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "lts/operators/altered_machine.h"

namespace Corvane {

class Canceller;
class SemanticModel;
class Task;
class TabularEnumeratedMachine;

// One application of a transformation. Runs entirely on the thread that calls
// apply; holds no locks; reads its input machine only.
class Operator {
public:
    // Makes operators for given inputs. Each call returns a fresh operator owned by the caller.
    class Factory {
    public:
        virtual ~Factory();
        virtual std::unique_ptr<Operator> create_operator(SemanticModel const& model,
                                                          boost::intrusive_ptr<Machine> const& machine,
                                                          Node const& root) = 0;
    };

    Operator(SemanticModel const& model, boost::intrusive_ptr<Machine> const& machine, Node const& root);
    virtual ~Operator();
    Operator(Operator const&) = delete;
    Operator& operator=(Operator const&) = delete;

    // Runs the operator under a new task below the parent task. Null when the
    // canceller (which may be null) was found cancelled.
    virtual boost::intrusive_ptr<Machine> apply(bool node_map, bool wrap, Canceller* canceller);
    // Computes the result; null when cancelled. The flag says whether a node
    // map will be asked for afterwards.
    virtual boost::intrusive_ptr<Machine> execute(bool node_map, Canceller* canceller) = 0;
    // The node map from the result's states to the input's nodes; null when the operator cannot say.
    virtual std::unique_ptr<InterMachineNodeRelation> create_node_map(boost::intrusive_ptr<Machine> const& result);
    // Whether every path of the result matches a path of the input step for step.
    virtual bool paths_are_one_one() const { return false; }
    virtual std::string operator_verb() const = 0;
    virtual bool should_create_altered_machine() const { return true; }
    virtual bool should_attempt_delabel() const { return false; }
    virtual bool task_has_progress() const { return false; }
    // Only asked of operators whose results apply wraps.
    virtual AlteredMachine::AlterationType alteration_type() const;

    void set_parent_task(Task* task) { parent_task_ = task; }
    void set_machine_name(std::string const& name) { machine_name_ = name; }
    unsigned int visited_states() const { return visited_states_; }
    unsigned int visited_transitions() const { return visited_transitions_; }
    // The node map the last apply handed to its wrapped result, which owns it; null when there was none.
    InterMachineNodeRelation const* computed_node_relation() const { return computed_node_relation_; }

protected:
    SemanticModel const& model() const { return model_; }
    boost::intrusive_ptr<Machine> const& input_machine() const { return machine_; }
    Node const& root() const { return *root_; }
    Task* parent_task() const { return parent_task_; }
    std::string const& machine_name() const { return machine_name_; }
    // The operator's own task; valid only while apply runs.
    Task* task() const { return task_; }
    void set_visited(unsigned int states, unsigned int transitions)
    {
        visited_states_ = states;
        visited_transitions_ = transitions;
    }

private:
    SemanticModel const& model_;
    boost::intrusive_ptr<Machine> machine_;
    std::unique_ptr<Node> root_;
    Task* parent_task_ = nullptr;
    std::string machine_name_;
    Task* task_ = nullptr;
    unsigned int visited_states_ = 0;
    unsigned int visited_transitions_ = 0;
    InterMachineNodeRelation const* computed_node_relation_ = nullptr;
};

// An operator over tabular machines: any other input is enumerated first
// (Enumerate, as a child task), and the visited counts are the enumeration's.
// Node maps of such inputs lead through the enumeration's map back to the input.
class EnumeratedOperator : public Operator {
public:
    using Operator::Operator;
    ~EnumeratedOperator() override;

    boost::intrusive_ptr<Machine> execute(bool node_map, Canceller* canceller) override;
    std::unique_ptr<InterMachineNodeRelation> create_node_map(boost::intrusive_ptr<Machine> const& result) override;
    virtual boost::intrusive_ptr<Machine> execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                                Canceller* canceller) = 0;
    // The node map from the result to the tabular machine the operator worked on; null when it cannot say.
    virtual std::unique_ptr<InterMachineNodeRelation> create_enumerated_node_map(
        boost::intrusive_ptr<Machine> const& result);

private:
    // From the enumerated input back to the input, when one was enumerated with a node map.
    std::unique_ptr<InterMachineNodeRelation> enumeration_relation_;
};

// The machine without its labels when its minimal acceptances and divergence
// marks say nothing its transitions do not; otherwise the machine itself.
// Null when the canceller is found cancelled during the check.
boost::intrusive_ptr<Machine> delabel(boost::intrusive_ptr<Machine> const& machine, Canceller* canceller);

} // namespace Corvane
