#pragma once

// The constructor of the high-level machine of one operator process: its
// components are the machines of the process's arguments, its formats those
// the process's operator gives over the components' alphabets. It only
// precompiles the machine; the finalising constructor compiles it.

#include <deque>
#include <memory>
#include <vector>

#include "constructors/machine_constructor.h"
#include "lts/high_level_machine.h"

namespace Corvane::ProcessCompiler {

// A machine constructor (see the base for ownership and threads).
class HighLevelMachineConstructor : public MachineConstructor {
public:
    // The components, one per argument of the process, are the dependencies.
    HighLevelMachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& process,
                                std::vector<MachineConstructorPtr> const& components);

    MachineType machine_type() const override { return HighLevelMachineType; }
    bool needs_leaf_compression() const override { return false; }
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

protected:
    MachinePtr internal_construct(Task* task) override;
    // The machine over the components; it takes the formats over.
    virtual HighLevelMachinePtr create_high_level_machine(
        ProcessPtr const& root, std::vector<MachinePtr> const& components,
        std::unique_ptr<std::deque<HighLevelMachine::UnCompiledFormat>>& formats, unsigned int root_format) const;
};

} // namespace Corvane::ProcessCompiler
