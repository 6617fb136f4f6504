#pragma once

// The constructor that compiles the high-level machine another constructor
// built, so that it can be explored. Its machine is the inner constructor's
// machine, which that constructor registers; this one registers nothing.

#include "constructors/machine_constructor.h"

namespace Corvane::ProcessCompiler {

// A machine constructor (see the base for ownership and threads).
class FinalisingMachineConstructor : public MachineConstructor {
public:
    // The root process and flags are the inner constructor's; it is the only dependency.
    FinalisingMachineConstructor(Compiler const& compiler, unsigned int id, MachineConstructorPtr const& inner);

    MachineType machine_type() const override { return HighLevelMachineType; }
    bool needs_leaf_compression() const override { return false; }
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

protected:
    // Compiles the inner machine on the scheduler this job runs on.
    MachinePtr internal_construct(Task* task) override;
    void register_machine(MachinePtr const&) override {}

private:
    MachineConstructor const& inner() const { return *constructor_dependencies().front(); }
};

} // namespace Corvane::ProcessCompiler
