#pragma once

// The constructor of a machine that exists already: one the session stored
// from an earlier compilation, or the machine of a machine process. It builds
// nothing, and registers the machine only when the session does not know it.
// The two helpers beside it tell how a process stands to stored machines.

#include "constructors/machine_constructor.h"
#include "processes/machine_process.h"

namespace Corvane::ProcessCompiler {

// Whether the process is a compression, or stands for a machine the session
// registered as a compression (a named process through its definition).
bool process_is_compressed(Compiler const& compiler, ProcessPtr const& process);
// The machine process behind the process (a named process through its definition), or null.
boost::intrusive_ptr<MachineProcess> extract_machine_process(Compiler const& compiler, ProcessPtr process);

// A machine constructor (see the base for ownership and threads).
class PreExistingMachineConstructor : public MachineConstructor {
public:
    // A machine the session does not know must come from a machine process behind the process.
    PreExistingMachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& process,
                                  MachinePtr const& machine);

    // 0 tabular, 1 high level, 2 any other.
    MachineType machine_type() const override;
    bool needs_leaf_compression() const override;
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

protected:
    MachinePtr internal_construct(Task*) override { return machine_; }
    void register_machine(MachinePtr const& machine) override;
    bool create_task() const override { return false; }

private:
    MachinePtr machine_;
};

} // namespace Corvane::ProcessCompiler
