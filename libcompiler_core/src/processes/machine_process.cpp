/*
 * Presents one state of a machine as a process, reading its transitions from the machine through
 * an accessor. Construction compiles a high-level machine before asking it for a root or an
 * accessor. The accessor and its mutex live in a holder that clones and process_for_node pass on,
 * while successors get a new one. A visit locks the holder, moves the accessor to this process's
 * node and walks from there. Questions about arguments end in a panic.
 */
#include "processes/machine_process.h"

#include "lts/high_level_machine.h"
#include "processes/mix_hash.h"
#include "runtime/fatal_error.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

namespace {

// The question is spliced into the message: "for an argument" gives "A machine process was asked
// for an argument, but it has no arguments." Since this never returns, callers with a result type
// need no return statement.
[[noreturn]] void no_arguments(char const* question)
{
    panic(std::string("A machine process was asked ") + question + ", but it has no arguments.");
}

// The root of the machine, compiled first when it is a high-level machine,
// whose root only exists once it has been compiled.
std::unique_ptr<Node> root_after_compiling(MachinePtr const& machine)
{
    if (HighLevelMachine* high_level = machine->view_as_high_level_machine())
        high_level->compile(nullptr, nullptr);
    return machine->root_node();
}

} // namespace

MachineProcess::MachineProcess(MachinePtr const& machine, Session const& session)
    : MachineProcess(machine, session.machine_is_prioritise_safe(machine), session.machine_semantic_model(machine))
{}

// The root node is a temporary that lives until the delegated constructor finishes, which is long
// enough because node_ is a clone of it.
MachineProcess::MachineProcess(MachinePtr const& machine, bool prioritise_safe, SemanticModel model)
    : MachineProcess(machine, prioritise_safe, model, *root_after_compiling(machine))
{}

MachineProcess::MachineProcess(MachinePtr const& machine, bool prioritise_safe, SemanticModel model, Node const& node)
    : MachineProcess(machine, prioritise_safe, model, node,
                     std::make_shared<std::pair<std::unique_ptr<MachineAccessor>, std::mutex>>())
{
    // Needed for callers that pass a node themselves and so bypass root_after_compiling; the
    // accessor below must come from a compiled machine.
    if (HighLevelMachine* high_level = machine_->view_as_high_level_machine())
        high_level->compile(nullptr, nullptr);
    holder_->first = machine_->new_accessor(Machine::transitions_property);
}

MachineProcess::MachineProcess(MachinePtr const& machine, bool prioritise_safe, SemanticModel model, Node const& node,
                               AccessorHolder holder)
    : machine_(machine), node_(node.clone()), holder_(std::move(holder)), prioritise_safe_(prioritise_safe),
      model_(model)
{}

ProcessPtr MachineProcess::process_for_node(Node const& node) const
{
    return new MachineProcess(machine_, prioritise_safe_, model_, node, holder_);
}

// Builds a fresh holder, so a visitor can explore the successor while visit_transitions still
// holds this process's mutex.
ProcessPtr MachineProcess::successor_for_node(Node const& node) const
{
    return new MachineProcess(machine_, prioritise_safe_, model_, node);
}

ProcessPtr MachineProcess::clone(bool) const
{
    return process_for_node(*node_);
}

bool MachineProcess::visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const
{
    std::lock_guard<std::mutex> const lock(holder_->second);
    MachineAccessor& accessor = *holder_->first;
    // The accessor stays wherever the last visit left it, perhaps halfway after an early stop or
    // at another process's node, so each visit positions it again.
    accessor.setup_for_node(*node_);
    while (accessor.has_current_after()) {
        if (!visitor(accessor.current_after_event(), successor_for_node(accessor.current_after())))
            return false;
        accessor.advance_after();
    }
    return true;
}

bool MachineProcess::operator==(Process const& other) const
{
    // Lets through 3, 4 and 5; no class has 3, so machine and lazy buffer processes can equal one
    // another. The hash leaves the kind out to match.
    if (other.kind() <= 2 || other.kind() > 5)
        return false;
    auto const& machine_process = static_cast<MachineProcess const&>(other);
    return machine_process.machine_ == machine_ && *machine_process.node_ == *node_;
}

std::uint64_t MachineProcess::hash_code() const
{
    return cached_hash([this] {
        // Hashes the machine's address, as equality compares machine pointers, so the value can
        // differ between runs.
        std::uint64_t const d = mix_hash(reinterpret_cast<std::uintptr_t>(machine_.get()), 443);
        return mix_hash(node_->hash_code(), d);
    });
}

SessionPrinter& MachineProcess::pretty_print(SessionPrinter& printer) const
{
    return printer << "MachineProcess";
}

RecursionType MachineProcess::recursion_type() const
{
    no_arguments("for its recursion type");
}
bool MachineProcess::allows_recursion(unsigned int) const
{
    no_arguments("whether it allows recursion");
}
bool MachineProcess::process_state(unsigned int) const
{
    no_arguments("for an argument's state");
}
EventType MachineProcess::discarded_by(unsigned int) const
{
    no_arguments("what discards an argument");
}
EventType MachineProcess::turned_on_by(unsigned int) const
{
    no_arguments("what turns an argument on");
}
bool MachineProcess::is_commutative() const
{
    no_arguments("whether it is commutative");
}
ProcessPtr const& MachineProcess::argument(unsigned int) const
{
    no_arguments("for an argument");
}

std::unique_ptr<Process::Formats> MachineProcess::high_level_formats(std::vector<BitSet> const&) const
{
    panic("A machine process was asked for its high-level formats; it is a machine already.");
}

} // namespace Corvane::ProcessCompiler
