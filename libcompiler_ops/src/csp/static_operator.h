#pragma once

// The base of the operators: what most of them answer the compiler (every
// argument starts on and is never switched off, no recursion through them,
// built at high level), and the operator as owner of the successors it makes.
// Classes that answer otherwise override the answer.

#include "processes/operator.h"
#include "processes/operator_process.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made (apart from the hash cache); any thread may use it.
class StaticOperator : public Operator {
public:
    RecursionType recursion_type() const override { return Static; }
    bool allows_recursion(unsigned int) const override { return false; }
    bool process_state(unsigned int) const override { return true; }
    EventType discarded_by(unsigned int) const override { return NoEvents; }
    // Never asked: no argument starts off.
    EventType turned_on_by(unsigned int argument) const override;
    bool preferred_compilation_level(bool) const override { return true; }
    bool is_commutative() const override { return false; }

protected:
    // The operator as shared owner of the successors it makes.
    OperatorPtr self() const { return OperatorPtr(const_cast<StaticOperator*>(this)); }
};

} // namespace Corvane::ProcessCompiler::CSP
