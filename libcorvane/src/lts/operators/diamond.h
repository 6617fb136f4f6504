#pragma once

// Diamond elimination: removes every internal transition of an explicit
// machine without changing its behaviour under the model. A result state
// stands for one input state with everything it reaches by tau: it offers the
// visible transitions of that closure and carries its minimal acceptances, and
// of the targets of one event it keeps only those that no other target reaches
// by tau. Only the root and kept targets become result states, so long
// internal chains and diamonds of interleaved internal steps disappear.

#include <memory>
#include <string>
#include <vector>

#include "lts/operators/operator.h"

namespace Corvane {

// One application on the calling thread; see Operator. With factor first set
// the input is tau-loop factored before the elimination, and node maps lead
// through the factoring back to the machine the operator was given.
class Diamond : public EnumeratedOperator {
public:
    // Makes diamond eliminations with a fixed factor-first flag; holds no other state.
    class Factory : public Operator::Factory {
    public:
        explicit Factory(bool factor_first) : factor_first_(factor_first) {}
        std::unique_ptr<Operator> create_operator(SemanticModel const& model,
                                                  boost::intrusive_ptr<Machine> const& machine,
                                                  Node const& root) override;

    private:
        bool factor_first_;
    };

    Diamond(SemanticModel const& model, boost::intrusive_ptr<Machine> const& machine, Node const& root,
            bool factor_first);
    ~Diamond() override;

    boost::intrusive_ptr<Machine> execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                        Canceller* canceller) override;
    // Each result state to the one input state it stands for.
    std::unique_ptr<InterMachineNodeRelation> create_enumerated_node_map(
        boost::intrusive_ptr<Machine> const& result) override;
    std::string operator_verb() const override { return "Diamond eliminating"; }
    AlteredMachine::AlterationType alteration_type() const override { return AlteredMachine::AlterationType::Diamond; }
    bool should_attempt_delabel() const override { return true; }

private:
    bool factor_first_;
    boost::intrusive_ptr<Machine> factored_machine_;
    InterMachineNodeRelation const* factor_relation_ = nullptr;
    // The result state of each input state, or IntNode::BadState.
    std::vector<unsigned int> state_map_;
};

} // namespace Corvane
