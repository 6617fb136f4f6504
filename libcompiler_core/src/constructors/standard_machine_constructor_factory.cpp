/*
 * Creates the concrete machine constructors behind the factory interface, so a caller chooses a
 * kind of machine without naming its class. The methods pass their arguments on unchanged, and the
 * new object converts straight into the returned MachineConstructorPtr. Nothing is recorded or
 * checked on the way, so preconditions are those of the constructor classes themselves.
 */
#include "constructors/standard_machine_constructor_factory.h"

#include "constructors/compressed_machine_constructor.h"
#include "constructors/finalising_machine_constructor.h"
#include "constructors/high_level_machine_constructor.h"
#include "constructors/low_level_machine_constructor.h"
#include "constructors/mixed_level_machine_constructor.h"
#include "constructors/pre_existing_machine_constructor.h"
#include "constructors/recursive_high_level_machine_constructor.h"

namespace Corvane::ProcessCompiler {

StandardMachineConstructorFactory const& StandardMachineConstructorFactory::instance()
{
    // C++ initialises a local static once even when several threads arrive together, so no lock is
    // needed.
    static StandardMachineConstructorFactory const factory;
    return factory;
}

MachineConstructorPtr StandardMachineConstructorFactory::new_compressed_constructor(
    Compiler const& compiler, unsigned int id, boost::intrusive_ptr<Compression> const& compression,
    SemanticModel model, MachineConstructorPtr const& inner, bool node_relation) const
{
    return new CompressedMachineConstructor(compiler, id, compression, model, inner, node_relation);
}

MachineConstructorPtr StandardMachineConstructorFactory::new_finalising_constructor(
    Compiler const& compiler, unsigned int id, MachineConstructorPtr const& inner) const
{
    return new FinalisingMachineConstructor(compiler, id, inner);
}

MachineConstructorPtr StandardMachineConstructorFactory::new_high_level_constructor(
    Compiler const& compiler, unsigned int id, boost::intrusive_ptr<Process> const& process,
    std::vector<MachineConstructorPtr> const& components) const
{
    return new HighLevelMachineConstructor(compiler, id, process, components);
}

MachineConstructorPtr StandardMachineConstructorFactory::new_low_level_constructor(
    Compiler const& compiler, unsigned int id, boost::intrusive_ptr<Process> const& process) const
{
    // The temporary table lives only until this statement ends, so the new constructor must not
    // keep a reference to it.
    return new LowLevelMachineConstructor(compiler, id, process, false, true, LeafTable());
}

MachineConstructorPtr StandardMachineConstructorFactory::new_mixed_level_constructor(
    Compiler const& compiler, unsigned int id, boost::intrusive_ptr<Process> const& process,
    std::unique_ptr<LeafTable>& leaves) const
{
    // The caller's own pointer is handed on by reference, not a copy of the table, so the new
    // constructor is able to take it over.
    return new MixedLevelMachineConstructor(compiler, id, process, leaves);
}

MachineConstructorPtr StandardMachineConstructorFactory::new_pre_existing_machine_constructor(
    Compiler const& compiler, unsigned int id, boost::intrusive_ptr<Process> const& process,
    MachinePtr const& machine) const
{
    return new PreExistingMachineConstructor(compiler, id, process, machine);
}

MachineConstructorPtr StandardMachineConstructorFactory::new_recursive_high_level_constructor(
    Compiler const& compiler, unsigned int id, boost::intrusive_ptr<Process> const& process,
    std::unique_ptr<LeafTable>& leaves) const
{
    // The new constructor moves the table out, so the caller's pointer is null after this call;
    // whatever is still needed from it must be read before.
    return new RecursiveHighLevelMachineConstructor(compiler, id, process, leaves);
}

} // namespace Corvane::ProcessCompiler
