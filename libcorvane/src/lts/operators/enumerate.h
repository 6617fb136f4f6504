#pragma once

// The two operators that present any machine as an explicit one. Enumerate
// explores every reachable state from the root, depth first, and builds a
// tabular machine carrying minimal acceptances and divergence marks as far as
// the semantic model needs them. LazyEnumerate explores nothing: it returns a
// LazyEnumeratedMachine that numbers states as they are met.

#include <memory>
#include <string>

#include "lts/operators/operator.h"
#include "lts/packed_inter_machine_node_relation.h"

namespace Corvane {

// Explores the input once on the calling thread. States are numbered in order
// of discovery: the root is 0, and expanding a state numbers its new
// successors consecutively in the order the accessor yields them.
class Enumerate : public Operator {
public:
    using Operator::Operator;
    ~Enumerate() override;

    boost::intrusive_ptr<Machine> execute(bool node_map, Canceller* canceller) override;
    // Hands over the node map of the last run that built one (then null).
    std::unique_ptr<InterMachineNodeRelation> create_node_map(boost::intrusive_ptr<Machine> const& result) override;
    std::string operator_verb() const override { return "Enumerating"; }
    AlteredMachine::AlterationType alteration_type() const override
    {
        return AlteredMachine::AlterationType::Enumerate;
    }

private:
    // Each state to the packed input node it was made from.
    std::unique_ptr<PackedInterMachineNodeRelation> relation_;
};

// Returns a lazily numbered view of the input; the view is its own result.
class LazyEnumerate : public Operator {
public:
    using Operator::Operator;

    boost::intrusive_ptr<Machine> execute(bool node_map, Canceller* canceller) override;
    std::string operator_verb() const override { return "Lazy enumerating"; }
    bool should_create_altered_machine() const override { return false; }
};

} // namespace Corvane
