/*
 * Builds a compressed machine by running a compression's engine operator over the machine of its
 * single dependency. The constructor settles the process, name and flags up front;
 * internal_construct does the work later, once the inner machine exists.
 */
#include "constructors/compressed_machine_constructor.h"

#include "compiler/compiler.h"
#include "lts/operators/operator.h"
#include "pretty_printer/session_printing.h"
#include "processes/compressed_process.h"
#include "processes/compressed_process_name.h"

namespace Corvane::ProcessCompiler {

using PrettyPrinter::new_line;

// The result is model dependent if either the compression or the inner machine is, but prioritise
// safe only if both are. Normalising a safe, model-independent machine thus gives a
// model-dependent one that is not prioritise safe.
CompressedMachineConstructor::CompressedMachineConstructor(Compiler const& compiler, unsigned int id,
                                                           CompressionPtr const& compression, SemanticModel model,
                                                           MachineConstructorPtr const& inner, bool node_relation)
    : MachineConstructor(compiler, id, new CompressedProcess(compression, inner->root_process()),
                         compression->is_semantic_model_dependent() || inner->is_model_dependent(),
                         compression->is_prioritise_safe() && inner->is_prioritise_safe(),
                         std::vector<MachineConstructorPtr>{inner}),
      compression_(compression), engine_model_(&semantic_model_for_model(model)), node_relation_(node_relation)
{
    // Each compressed machine is registered under a name of its own, such as normal(P).
    set_root_process_name(
        session().compile_proc_name(new CompressedProcessName(inner->root_process_name(), session(), compression)));
}

MachinePtr CompressedMachineConstructor::internal_construct(Task*)
{
    MachinePtr const& machine = inner().constructed_machine();
    std::unique_ptr<Corvane::Operator::Factory> const factory = compression_->create_operator();
    std::unique_ptr<Corvane::Operator> const compressor =
        factory->create_operator(*engine_model_, machine, *machine->root_node());
    // Task and name must be set before apply runs. The operator hangs directly under the
    // construction task, since create_task() is false here.
    compressor->set_parent_task(compiler().machine_construction_task());
    compressor->set_machine_name(inner().root_process()->to_string(&session(), true));
    MachinePtr result = compressor->apply(node_relation_, true, compiler().canceller());
    // Checked before returning, so that the outcome of a cancelled run is never passed on as a
    // finished machine.
    compiler().throw_if_cancelled();
    return result;
}

SessionPrinter& CompressedMachineConstructor::pretty_print(SessionPrinter& printer) const
{
    print_heading(printer, "Compressed Machine ");
    printer << "Compression: ";
    compression_->pretty_print(printer);
    printer << new_line;
    printer << "Machine To Compress: " << inner().constructor_id() << new_line;
    print_flags(printer);
    printer.outdent();
    return printer;
}

} // namespace Corvane::ProcessCompiler
