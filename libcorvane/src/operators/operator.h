#pragma once

// The engine's machine operators: an operator turns one machine, from one root
// node and in one semantic model, into another machine (a normalised, bisimulation
// reduced, determinised or prioritised machine, for instance). This file holds the
// interface every operator implements and the factory through which the process
// compiler's compressions make operators; the operators themselves live beside it.

#include <memory>
#include <string>

#include "lts/machine.h"
#include "lts/node.h"

namespace Corvane {

class Canceller;
class SemanticModel;
class Task;

// One application of an operation to one machine. Made by a factory, owned by
// its caller and used by one thread.
class Operator {
public:
    // Makes operators of one kind with the factory's parameters. Owned by its
    // caller; create_operator may be called from any thread.
    class Factory {
    public:
        virtual ~Factory() = default;
        virtual std::unique_ptr<Operator> create_operator(SemanticModel const& model, MachinePtr const& machine,
                                                          Node const& root) const = 0;
    };

    virtual ~Operator() = default;

    // The task under which the operator reports its progress.
    virtual void set_parent_task(Task* task) = 0;
    // The machine's name as shown in the operator's task name.
    virtual void set_machine_name(std::string const& name) = 0;
    // Runs the operator and returns its result, or null when the canceller fired.
    virtual MachinePtr apply(bool keep_node_relation, bool wrap_result, Canceller* canceller) = 0;
};

// The factory of an operator whose only parameters are the model, the machine and the root.
template <class Op>
class SimpleFactory : public Operator::Factory {
public:
    std::unique_ptr<Operator> create_operator(SemanticModel const& model, MachinePtr const& machine,
                                              Node const& root) const override
    {
        return std::make_unique<Op>(model, machine, root);
    }
};

} // namespace Corvane
