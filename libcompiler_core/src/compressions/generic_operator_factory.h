#pragma once

// The compiler's generic factory of engine operators: one class per operator
// type, for the operators made from a semantic model, a machine and a root alone.

#include <memory>

#include "lts/operators/operator.h"

namespace Corvane::ProcessCompiler {

// Makes a fresh Op for each request. Owned by the compression that made it;
// holds no state, so any thread may call it.
template <class Op>
class SimpleFactory : public Corvane::Operator::Factory {
public:
    std::unique_ptr<Corvane::Operator> create_operator(Corvane::SemanticModel const& model,
                                                       boost::intrusive_ptr<Machine> const& machine,
                                                       Node const& root) override
    {
        return std::make_unique<Op>(model, machine, root);
    }
};

} // namespace Corvane::ProcessCompiler
