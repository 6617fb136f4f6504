/*
 * Completes a high-level machine in place and returns that same machine, not a copy. The process
 * and flags come unchanged from the inner constructor, whose own construction must have finished
 * first.
 */
#include "constructors/finalising_machine_constructor.h"

#include "compiler/compiler.h"
#include "lts/high_level_machine.h"
#include "pretty_printer/session_printing.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

using PrettyPrinter::new_line;

FinalisingMachineConstructor::FinalisingMachineConstructor(Compiler const& compiler, unsigned int id,
                                                           MachineConstructorPtr const& inner)
    : MachineConstructor(compiler, id, inner->root_process(), inner->is_model_dependent(), inner->is_prioritise_safe(),
                         std::vector<MachineConstructorPtr>{inner})
{}

MachinePtr FinalisingMachineConstructor::internal_construct(Task*)
{
    MachinePtr const& machine = inner().constructed_machine();
    HighLevelMachine* const high_level = machine->view_as_high_level_machine();
    // The inner constructor must have built a high-level machine; there is nothing to compile
    // otherwise, and the next line dereferences the view.
    CORVANE_ASSERT(high_level != nullptr);
    high_level->compile(compiler().canceller(), scheduler());
    // A cancelled compile may have stopped early, so this throws before the machine is returned as
    // ready.
    compiler().throw_if_cancelled();
    return machine;
}

SessionPrinter& FinalisingMachineConstructor::pretty_print(SessionPrinter& printer) const
{
    print_heading(printer, "Finalising Machine ");
    printer << "Machine To Finalise: " << inner().constructor_id() << new_line;
    printer.outdent();
    return printer;
}

} // namespace Corvane::ProcessCompiler
