/*
 * Declares a stateless implementation of the abstract constructor factory. Code that works through
 * the base interface asks for a constructor by kind of machine, and instance() supplies the shared
 * object that answers. The creating methods are const and independent of one another, so they may
 * be called in any order.
 */
#pragma once

// The factory of the constructors a compilation uses unless told otherwise.

#include "compiler/machine_constructor_factory.h"

namespace Corvane::ProcessCompiler {

// One process-wide instance, made on first use and kept until exit; it holds
// nothing, so any thread may use it.
class StandardMachineConstructorFactory : public MachineConstructorFactory {
public:
    // The object is owned by the function behind this call, so callers keep the reference and
    // never delete it.
    static StandardMachineConstructorFactory const& instance();

    // Fixed for this class, so code that holds only the base type can tell which factory it has.
    Kind kind() const override { return Standard; }
    MachineConstructorPtr new_compressed_constructor(Compiler const& compiler, unsigned int id,
                                                     boost::intrusive_ptr<Compression> const& compression,
                                                     SemanticModel model, MachineConstructorPtr const& inner,
                                                     bool node_relation) const override;
    MachineConstructorPtr new_finalising_constructor(Compiler const& compiler, unsigned int id,
                                                     MachineConstructorPtr const& inner) const override;
    // The components come as a finished list and are passed on in the order given.
    MachineConstructorPtr new_high_level_constructor(
        Compiler const& compiler, unsigned int id, boost::intrusive_ptr<Process> const& process,
        std::vector<MachineConstructorPtr> const& components) const override;
    // Not model dependent, prioritise safe, without dependencies.
    MachineConstructorPtr new_low_level_constructor(Compiler const& compiler, unsigned int id,
                                                    boost::intrusive_ptr<Process> const& process) const override;
    // A non-const reference to the pointer does not bind to a temporary, so the caller must hold
    // the table in a variable of its own.
    MachineConstructorPtr new_mixed_level_constructor(Compiler const& compiler, unsigned int id,
                                                      boost::intrusive_ptr<Process> const& process,
                                                      std::unique_ptr<LeafTable>& leaves) const override;
    // If the session does not know the machine, there must be a machine process behind the given
    // process.
    MachineConstructorPtr new_pre_existing_machine_constructor(Compiler const& compiler, unsigned int id,
                                                               boost::intrusive_ptr<Process> const& process,
                                                               MachinePtr const& machine) const override;
    // Takes the table over and leaves the caller's pointer null. The order of the table decides
    // the leaf numbers, leaf k being the k-th dependency.
    MachineConstructorPtr new_recursive_high_level_constructor(Compiler const& compiler, unsigned int id,
                                                               boost::intrusive_ptr<Process> const& process,
                                                               std::unique_ptr<LeafTable>& leaves) const override;

private:
    // Private, so outside code cannot default-construct a second factory, while instance(), a
    // member, still can.
    StandardMachineConstructorFactory() = default;
};

} // namespace Corvane::ProcessCompiler
