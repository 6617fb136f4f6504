/*
 * Runs one construction job and holds what the concrete constructors share. execute tells the
 * compiler of the start, opens a task, calls the subclass's internal_construct, registers the
 * result if reuse is on and tells the compiler of the finish. A cancellation or compiler error
 * also reports the finish, then leaves as a CancelledException. The flags and root process set
 * beforehand decide what the machine is registered under, and the print helpers show them.
 */
#include "constructors/machine_constructor.h"

#include "compiler/compiler.h"
#include "errors/compiler_error.h"
#include "options/compiler_options.h"
#include "pretty_printer/session_printing.h"
#include "processes/named_process.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane::ProcessCompiler {

namespace {

// Lets the leaf table constructor delegate to the one that takes a vector, so both set up
// dependencies in the same way.
std::vector<MachineConstructorPtr> table_values(LeafTable const& table)
{
    std::vector<MachineConstructorPtr> values;
    values.reserve(table.size());
    for (auto const& entry : table)
        values.push_back(entry.second);
    return values;
}

} // namespace

MachineConstructor::MachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& root_process,
                                       bool model_dependent, bool prioritise_safe,
                                       std::vector<MachineConstructorPtr> const& dependencies)
    : compiler_(compiler), root_process_(root_process), id_(id), model_dependent_(model_dependent),
      prioritise_safe_(prioritise_safe)
{
    add_dependencies(dependencies);
}

MachineConstructor::MachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& root_process,
                                       bool model_dependent, bool prioritise_safe, LeafTable const& dependencies)
    : MachineConstructor(compiler, id, root_process, model_dependent, prioritise_safe, table_values(dependencies))
{}

void MachineConstructor::add_dependencies(std::vector<MachineConstructorPtr> const& dependencies)
{
    // The list is kept besides the add_dependency calls because take_flags_from_dependencies reads
    // it later.
    dependencies_ = dependencies;
    for (MachineConstructorPtr const& dependency : dependencies)
        add_dependency(dependency);
}

void MachineConstructor::take_flags_from_dependencies()
{
    // These starting values are also the result without dependencies. A dependent, safe machine
    // joined with an independent, unsafe one gives model dependent true and prioritise safe false.
    bool model_dependent = false;
    bool prioritise_safe = true;
    for (MachineConstructorPtr const& dependency : dependencies_) {
        model_dependent = model_dependent || dependency->is_model_dependent();
        prioritise_safe = prioritise_safe && dependency->is_prioritise_safe();
    }
    set_flags(model_dependent, prioritise_safe);
}

Session& MachineConstructor::session() const
{
    return compiler_.session();
}

void MachineConstructor::execute()
{
    // A second run returns here, so it neither registers the machine again nor reports a start or
    // finish.
    if (constructed_machine_)
        return;
    compiler_.executor_started_constructor(*this);
    // Stays null when create_task is false, which is why each later use tests it.
    Task* task = nullptr;
    if (create_task())
        task = new Task("Constructing " + root_process_->to_string(&session(), true),
                        compiler_.machine_construction_task(), false);
    try {
        // An exception leaves constructed_machine_ null, so the machine is visible to dependants
        // only after a complete construction.
        constructed_machine_ = internal_construct(task);
    } catch (CancelledException const&) {
        if (task != nullptr)
            task->mark_as_finished(false);
        compiler_.executor_finished_constructor(*this);
        throw;
    } catch (CompilerError const&) {
        // A job may only be cancelled: the compilation throws the error once its scheduler has stopped.
        if (task != nullptr)
            task->mark_as_finished(false);
        // The exception thrown below is not caught by the handler above, which belongs to the same
        // try, so the finish is reported once. The error has to be captured inside this handler,
        // while it is still the current exception.
        compiler_.executor_finished_constructor(*this);
        compiler_.constructor_failed(std::current_exception());
        throw CancelledException();
    }
    // Registration comes before the finish is reported, so the session already knows the machine
    // when the compiler hears that the job is done.
    if (reuse_machines_option.value() == Flag::on)
        register_machine(constructed_machine_);
    if (task != nullptr)
        task->mark_as_finished(false);
    compiler_.executor_finished_constructor(*this);
}

void MachineConstructor::register_machine(MachinePtr const& machine)
{
    ProcessPtr process = root_process_;
    if (process->kind() == NamedProcessKind)
        process = compiler_.process_for_name(static_cast<NamedProcess const&>(*process).name());
    // Default marks a machine that does not depend on the model. PreExistingMachineConstructor
    // reads this back: any other registered model makes its constructor model dependent.
    SemanticModel const model = model_dependent_ ? compiler_.semantic_model() : Default;
    // The session keeps compilable processes only; a lazily expanded root is kept by its machine alone.
    CompilableProcessPtr compilable = dynamic_cast<CompilableProcess*>(process.get());
    session().register_machine(compilable, root_process_name_, model, machine_type(), machine, node_names_,
                               prioritise_safe_, compiler_.constructor_factory().kind());
}

void MachineConstructor::print_heading(SessionPrinter& printer, char const* label) const
{
    // The caller owes one outdent for the indentation raised here.
    printer << label << id_ << ":" << PrettyPrinter::new_line;
    printer.indent();
}

void MachineConstructor::print_root_process(SessionPrinter& printer) const
{
    printer << "Root Process: ";
    root_process_->pretty_print(printer);
    printer << PrettyPrinter::new_line;
}

void MachineConstructor::print_flag(SessionPrinter& printer, char const* label, bool value)
{
    printer << label << (value ? "true" : "false") << PrettyPrinter::new_line;
}

void MachineConstructor::print_flags(SessionPrinter& printer) const
{
    print_flag(printer, "Semantic Model Dependent: ", model_dependent_);
    print_flag(printer, "Prioritise Safe: ", prioritise_safe_);
}

void MachineConstructor::print_with_leaves(SessionPrinter& printer, char const* label, LeafTable const& leaves) const
{
    print_heading(printer, label);
    print_root_process(printer);
    print_flags(printer);
    printer << "High-Level Components:" << PrettyPrinter::new_line;
    printer.indent();
    // The number is that of the leaf's constructor, so a line such as "7: P" can be matched with
    // the heading that constructor 7 prints for itself.
    for (auto const& [leaf, constructor] : leaves) {
        printer << constructor->constructor_id() << ": ";
        leaf->pretty_print(printer);
        printer << PrettyPrinter::new_line;
    }
    // The first outdent closes the component list, the second the indentation from print_heading.
    printer.outdent();
    printer.outdent();
}

} // namespace Corvane::ProcessCompiler
