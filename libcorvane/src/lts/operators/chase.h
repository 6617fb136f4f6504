#pragma once

// The operator behind the chase compression: it wraps its machine in a
// ChaseMachine, which removes internal steps lazily. Nothing is explored.

#include <string>

#include "lts/operators/operator.h"

namespace Corvane {

// One application on the calling thread; see Operator. The result is the
// chased machine itself, not wrapped again.
class Chase : public Operator {
public:
    using Operator::Operator;
    ~Chase() override;

    boost::intrusive_ptr<Machine> execute(bool node_map, Canceller* canceller) override;
    std::string operator_verb() const override { return "Chasing"; }
    bool should_create_altered_machine() const override { return false; }
};

} // namespace Corvane
