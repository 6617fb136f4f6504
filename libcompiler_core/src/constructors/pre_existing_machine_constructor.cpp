/*
 * Presents a machine that already exists as a constructor without dependencies. Its flags come
 * from the session's record of the machine, or from the root's machine process if there is no
 * record. Its type is read from the views the machine offers, and that type together with the
 * root's compression decides whether it still needs compressing as a leaf.
 */
#include "constructors/pre_existing_machine_constructor.h"

#include "compiler/compiler.h"
#include "pretty_printer/session_printing.h"
#include "processes/named_process.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

namespace {

// Resolves one name, not a chain: a definition that is itself a name is returned as it is. Callers
// test the result for null.
ProcessPtr through_name(Compiler const& compiler, ProcessPtr const& process)
{
    if (process->kind() != NamedProcessKind)
        return process;
    return compiler.process_for_name(static_cast<NamedProcess const&>(*process).name());
}

// Both kinds are cast statically to MachineProcess by the callers, so a kind added here must
// derive from it.
bool is_machine_process(Process const& process)
{
    return process.kind() == MachineProcessKind || process.kind() == LazyBufferProcessKind;
}

} // namespace

bool process_is_compressed(Compiler const& compiler, ProcessPtr const& process)
{
    ProcessPtr const resolved = through_name(compiler, process);
    if (!resolved)
        return false;
    if (resolved->kind() == CompressedProcessKind)
        return true;
    if (!is_machine_process(*resolved))
        return false;
    MachinePtr const& machine = static_cast<MachineProcess const&>(*resolved).machine();
    Session const& session = compiler.session();
    // The registration test guards the lookup after it. A machine process thus counts as
    // compressed when the session holds its machine under a compressed process.
    return machine && session.machine_is_registered(machine) &&
           session.machine_process(machine)->kind() == CompressedProcessKind;
}

boost::intrusive_ptr<MachineProcess> extract_machine_process(Compiler const& compiler, ProcessPtr process)
{
    process = through_name(compiler, process);
    if (!process || !is_machine_process(*process))
        return nullptr;
    // The returned pointer takes its own reference before the parameter releases its one.
    return static_cast<MachineProcess*>(process.get());
}

PreExistingMachineConstructor::PreExistingMachineConstructor(Compiler const& compiler, unsigned int id,
                                                             ProcessPtr const& process, MachinePtr const& machine)
    : MachineConstructor(compiler, id, process, false, false, std::vector<MachineConstructorPtr>{}), machine_(machine)
{
    Session const& session = compiler.session();
    if (session.machine_is_registered(machine)) {
        set_flags(session.machine_semantic_model(machine) != Default, session.machine_is_prioritise_safe(machine));
        return;
    }
    boost::intrusive_ptr<MachineProcess> const machine_process = extract_machine_process(compiler, process);
    // A machine the session does not know must come with a root that is a machine process,
    // directly or through a name; nothing else supplies its flags.
    CORVANE_ASSERT(machine_process);
    set_flags(machine_process->semantic_model() != Default, machine_process->is_prioritise_safe());
}

MachineType PreExistingMachineConstructor::machine_type() const
{
    if (machine_->view_as_tabular_enumerated_machine() != nullptr)
        return LowLevelMachine;
    if (machine_->view_as_high_level_machine() != nullptr)
        return HighLevelMachineType;
    // Reached when the machine offers neither a tabular nor a high-level view.
    return LazyMachine;
}

bool PreExistingMachineConstructor::needs_leaf_compression() const
{
    return machine_type() == LowLevelMachine && !process_is_compressed(compiler(), root_process());
}

void PreExistingMachineConstructor::register_machine(MachinePtr const& machine)
{
    // A machine already registered keeps the process, model and flags recorded for it.
    if (!session().machine_is_registered(machine))
        MachineConstructor::register_machine(machine);
}

SessionPrinter& PreExistingMachineConstructor::pretty_print(SessionPrinter& printer) const
{
    print_heading(printer, "Pre-Existing Machine ");
    print_root_process(printer);
    print_flag(printer, "Prioritise Safe: ", is_prioritise_safe());
    printer.outdent();
    return printer;
}

} // namespace Corvane::ProcessCompiler
