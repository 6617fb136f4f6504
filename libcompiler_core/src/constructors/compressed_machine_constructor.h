#pragma once

// The constructor that applies a compression to the machine another
// constructor built: the compression's engine operator runs under a task of
// its own and its result refers back to the inner machine.

#include "compressions/compression.h"
#include "constructors/machine_constructor.h"

namespace Corvane {
class SemanticModel;
}

namespace Corvane::ProcessCompiler {

// A machine constructor (see the base for ownership and threads).
class CompressedMachineConstructor : public MachineConstructor {
public:
    // The root process is the compression of the inner constructor's root
    // process, named by a compressed process name; node_relation asks the operator for the relation between the
    // inner machine's states and the result's.
    CompressedMachineConstructor(Compiler const& compiler, unsigned int id, CompressionPtr const& compression,
                                 SemanticModel model, MachineConstructorPtr const& inner, bool node_relation);

    CompressionPtr const& compression() const { return compression_; }
    // Whether the result keeps the relation between the inner machine's states and its own.
    bool keeps_node_relation() const { return node_relation_; }

    MachineType machine_type() const override { return compression_->machine_type(); }
    bool needs_leaf_compression() const override { return false; }
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

protected:
    MachinePtr internal_construct(Task* task) override;
    bool create_task() const override { return false; }

private:
    MachineConstructor const& inner() const { return *constructor_dependencies().front(); }

    CompressionPtr compression_;
    Corvane::SemanticModel const* engine_model_;
    bool node_relation_;
};

} // namespace Corvane::ProcessCompiler
