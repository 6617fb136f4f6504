/*
 * Combines the machines of a process's arguments into one high-level machine. The components'
 * alphabets go to the root process, which answers with the formats of its operator, and
 * create_high_level_machine joins formats and components. That step is virtual, so a subclass can
 * make another type of machine while the rest stays the same.
 */
#include "constructors/high_level_machine_constructor.h"

#include "compiler/compiler.h"
#include "pretty_printer/session_printing.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

using PrettyPrinter::new_line;

HighLevelMachineConstructor::HighLevelMachineConstructor(Compiler const& compiler, unsigned int id,
                                                         ProcessPtr const& process,
                                                         std::vector<MachineConstructorPtr> const& components)
    : MachineConstructor(compiler, id, process, false, true, components)
{
    // The base is first given the constants false and true, as the components decide the flags.
    take_flags_from_dependencies();
}

HighLevelMachinePtr HighLevelMachineConstructor::create_high_level_machine(
    ProcessPtr const&, std::vector<MachinePtr> const& components,
    std::unique_ptr<std::deque<HighLevelMachine::UnCompiledFormat>>& formats, unsigned int root_format) const
{
    // The process is unused here, but overriding versions receive it.
    return new HighLevelMachine(components, formats, root_format);
}

MachinePtr HighLevelMachineConstructor::internal_construct(Task*)
{
    std::vector<MachinePtr> components;
    std::vector<BitSet> alphabets;
    components.reserve(constructor_dependencies().size());
    alphabets.reserve(constructor_dependencies().size());
    // Both lists follow the order of the dependencies, so alphabets[i] belongs to components[i].
    for (MachineConstructorPtr const& dependency : constructor_dependencies()) {
        components.push_back(dependency->constructed_machine());
        alphabets.push_back(components.back()->alphabet(true));
    }
    std::unique_ptr<Process::Formats> formats = root_process()->high_level_formats(alphabets);
    // Null formats mean the process cannot be a high-level machine, so choosing this constructor
    // for it was an internal error.
    if (!formats)
        panic("The process " + root_process()->to_string(&session(), true) +
              " was made a high-level machine but has no high-level form.");
    // The final 0 makes the first format the root.
    HighLevelMachinePtr const machine = create_high_level_machine(root_process(), components, formats, 0);
    machine->precompile(compiler().canceller());
    compiler().throw_if_cancelled();
    return machine;
}

SessionPrinter& HighLevelMachineConstructor::pretty_print(SessionPrinter& printer) const
{
    print_heading(printer, "High-Level Machine ");
    printer << "Operator:";
    root_process()->pretty_print_operator(printer);
    printer << new_line << "Arguments: ";
    // Empty before the first id only, so components 4 and 7 print as "4, 7".
    char const* separator = "";
    for (MachineConstructorPtr const& component : constructor_dependencies()) {
        printer << separator << component->constructor_id();
        separator = ", ";
    }
    printer << new_line;
    print_flags(printer);
    printer.outdent();
    return printer;
}

} // namespace Corvane::ProcessCompiler
