#pragma once

// A machine that exists already, at one of its states, taking part in a process
// tree: registered machines, pre-existing machines and buffers.

#include <memory>
#include <mutex>
#include <utility>

#include "compiler/semantic_model.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

class Session;

// Shared through intrusive pointers. Machine processes made from one another
// share one transition accessor, whose every use is serialised by the holder's
// mutex, so any thread may explore them; a visitor must not explore a process
// that shares the holder.
class MachineProcess : public CompilableProcess {
public:
    using AccessorHolder = std::shared_ptr<std::pair<std::unique_ptr<MachineAccessor>, std::mutex>>;

    // The flag and the model as the session registered the machine.
    MachineProcess(MachinePtr const& machine, Session const& session);
    // At the machine's root.
    MachineProcess(MachinePtr const& machine, bool prioritise_safe, SemanticModel model);
    // With an accessor of its own; a high-level machine is compiled first.
    MachineProcess(MachinePtr const& machine, bool prioritise_safe, SemanticModel model, Node const& node);
    // Sharing the accessor of the process the holder comes from.
    MachineProcess(MachinePtr const& machine, bool prioritise_safe, SemanticModel model, Node const& node,
                   AccessorHolder holder);

    MachinePtr const& machine() const { return machine_; }
    Node const& node() const { return *node_; }
    SemanticModel semantic_model() const { return model_; }
    bool is_prioritise_safe() const { return prioritise_safe_; }

    // A process of the same class over the same machine at another state.
    virtual ProcessPtr process_for_node(Node const& node) const;

    ProcessPtr clone(bool deep) const override;
    // The machine's transitions from the node, under the holder's mutex; the source is not used.
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t kind() const override { return 4; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter&) const override {}
    void pretty_print_operator_description(SessionPrinter&) const override {}
    PrintingInformation pretty_print_information() const override { return {0, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Process const& other) const override { return other.kind() == kind(); }

    // A machine process has no arguments: the per-argument questions are internal errors.
    RecursionType recursion_type() const override;
    bool allows_recursion(unsigned int argument) const override;
    bool process_state(unsigned int argument) const override;
    EventType discarded_by(unsigned int argument) const override;
    EventType turned_on_by(unsigned int argument) const override;
    bool preferred_compilation_level(bool) const override { return true; }
    bool is_commutative() const override;
    unsigned int argument_count() const override { return 0; }
    ProcessPtr const& argument(unsigned int i) const override;
    void set_arguments(FixedArray<ProcessPtr> const&) override {}

protected:
    AccessorHolder const& accessor_holder() const { return holder_; }
    // The process a transition leads to: one of the same class at the node, with an accessor of its own.
    virtual ProcessPtr successor_for_node(Node const& node) const;

private:
    MachinePtr machine_;
    std::unique_ptr<Node> node_;
    AccessorHolder holder_;
    bool prioritise_safe_;
    SemanticModel model_;
};

} // namespace Corvane::ProcessCompiler
