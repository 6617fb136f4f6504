#pragma once

// The constructor that compiles a process recursing through operators such as
// sequential composition into one finite high-level machine instead of an
// endless nest of machines. Each distinct operator process reached through the
// recursion becomes one format; the arguments that are on when an operator
// starts are leaves, each built separately into a component machine; a rule
// into a process that starts afresh resets the components that process
// switches on. Names compare as processes, so every reference to a name
// reaches the same format and the recursion closes into a loop of formats.

#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "constructors/machine_constructor.h"
#include "lts/high_level_machine.h"

namespace Corvane::ProcessCompiler {

class CompilableProcess;

// A machine constructor (see the base for ownership and threads). Its format
// tables are touched only by the job that runs it.
class RecursiveHighLevelMachineConstructor : public MachineConstructor {
public:
    // Takes the leaf table over (leaves is left empty); its constructors are
    // the dependencies, leaf k being the k-th.
    RecursiveHighLevelMachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& process,
                                         std::unique_ptr<LeafTable>& leaves);

    MachineType machine_type() const override { return HighLevelMachineType; }
    bool needs_leaf_compression() const override { return false; }
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

    LeafTable const& leaves() const { return *leaves_; }

protected:
    MachinePtr internal_construct(Task* task) override;
    // The machine over the components; it takes the formats over.
    virtual HighLevelMachinePtr create_high_level_machine(
        ProcessPtr const& root, std::vector<MachinePtr> const& components,
        std::unique_ptr<std::deque<HighLevelMachine::UnCompiledFormat>>& formats, unsigned int root_format) const;
    // The process's format; a new one (a leaf's identity format, or one still
    // to be filled) when the process has none yet.
    unsigned int format_for_process(ProcessPtr const& process);
    // Queues the format to be filled from the process (from a name's definition).
    void push_onto_stack(ProcessPtr const& process, unsigned int format);
    // Appends the leaves to restart when a rule enters the process afresh.
    void compute_resets(ProcessPtr const& process, std::vector<std::uint32_t>& resets) const;

private:
    // Fills the format from the operator process: its on-at-start leaves and one rule per high-level transition.
    void fill_format(CompilableProcess const& process, unsigned int format);
    // The leaf index of an argument that is on at the start; such an argument
    // that is no leaf stops the program.
    unsigned int on_argument_leaf(CompilableProcess const& process, unsigned int argument) const;
    // -1 when the process is no leaf.
    long leaf_index(ProcessPtr const& process) const;
    CompilableProcess const& operator_process(ProcessPtr const& process) const;

    std::unique_ptr<LeafTable> leaves_;
    std::unordered_map<ProcessPtr, unsigned int, ProcessHash, ProcessEqual> leaf_indices_;
    std::unordered_map<ProcessPtr, unsigned int, ProcessHash, ProcessEqual> format_numbers_;
    std::unique_ptr<std::deque<HighLevelMachine::UnCompiledFormat>> formats_;
    std::deque<std::pair<ProcessPtr, unsigned int>> format_stack_;
    std::vector<BitSet> leaf_alphabets_;
};

} // namespace Corvane::ProcessCompiler
