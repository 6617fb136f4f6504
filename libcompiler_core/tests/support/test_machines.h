/*
 * Gives tests a fixed three-state machine and a compression that leaves machines unchanged. The
 * compression hands out a factory for its operator, and the operator keeps the model, machine and
 * root it was made from so that a test can read them back. Applying or executing it returns that
 * same machine.
 */
#pragma once

// Small explicit machines, and a compression whose operator records how it was asked for.

#include <string>

#include "compressions/compression.h"
#include "compressions/generic_operator_factory.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/semantic_model.h"

namespace Corvane::ProcessCompiler::Testing {

// States 0 -2-> 1 -3-> 2, root 0.
inline MachinePtr chain_machine()
{
    // Each triple is source, event, target, so state 2 has no way out.
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine({{0, 2, 1}, {1, 3, 2}}));
    machine->finalise();
    return machine;
}

// An operator that only remembers what it was made from.
class RecordingOperator : public Corvane::Operator {
public:
    // The root is cloned because the operator keeps it beyond this call, when the caller's node
    // may be gone.
    RecordingOperator(Corvane::SemanticModel const& model, MachinePtr const& machine, Node const& root)
        : Operator(model, machine, root), model(model), machine(machine), root(root.clone())
    {}
    MachinePtr apply(bool, bool, Canceller*) override { return machine; }
    MachinePtr execute(bool, Canceller*) override { return machine; }
    std::string operator_verb() const override { return "Recording"; }

    // A reference, not a copy: the model must outlive the operator.
    Corvane::SemanticModel const& model;
    MachinePtr machine;
    std::unique_ptr<Node> root;
};

// A compression of its own kind whose operator is a RecordingOperator.
class RecordingCompression : public Compression {
public:
    // Equality goes by kind alone, as there is no other state to compare.
    bool operator==(Compression const& other) const override { return other.kind() == kind(); }
    // All instances compare equal, so they must share one hash.
    std::uint64_t hash_code() const override { return 4242; }
    Kind kind() const override { return EnumerateKind; }
    bool supports_semantic_model(SemanticModel) const override { return true; }
    MachineType machine_type() const override { return LowLevelMachine; }
    bool is_prioritise_safe() const override { return true; }
    bool is_semantic_model_dependent() const override { return false; }
    bool is_semantics_preserving() const override { return true; }
    std::unique_ptr<Corvane::Operator::Factory> create_operator() const override
    {
        return std::make_unique<SimpleFactory<RecordingOperator>>();
    }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << "recording"; }
    void pretty_print_process(SessionPrinter& printer, ProcessPtr const& process) const override
    {
        printer << "recording(";
        process->pretty_print(printer);
        printer << ")";
    }
};

} // namespace Corvane::ProcessCompiler::Testing
