#pragma once

// The constructor of a process that is mostly explicit but reaches some
// subprocesses that must stay high level (its leaves). It explores the process
// as the low-level constructor does, except that a transition into a leaf
// becomes a transition on a fresh copy of its event into a dead hand-over
// state. A high-level wrapper then runs the explicit machine as component 0
// and, when a copied event happens, performs the event it copies and switches
// to a format in which the leaf's machine runs alone.

#include <memory>
#include <unordered_map>
#include <vector>

#include "constructors/low_level_machine_constructor.h"
#include "lts/high_level_machine.h"

namespace Corvane::ProcessCompiler {

// A machine constructor (see the base for ownership and threads); it constructs once.
class MixedLevelMachineConstructor : public LowLevelMachineConstructor {
public:
    // Takes the leaf table over (leaves is left empty); its constructors are the dependencies.
    MixedLevelMachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& process,
                                 std::unique_ptr<LeafTable>& leaves);

    MachineType machine_type() const override { return HighLevelMachineType; }
    bool needs_leaf_compression() const override { return false; }
    bool is_low_level_constructible() const override { return false; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

    LeafTable const& leaves() const { return *leaves_; }

protected:
    // The explicit part, then the wrapper around it.
    MachinePtr internal_construct(Task* task) override;
    // Explores the explicit part; tau chains stop at leaves.
    void construct_low_level_machine(Task* task);
    // A transition of the explicit part; one into a leaf goes to the hand-over state on a copy of the event.
    void add_transition(unsigned int source, unsigned int event, ProcessPtr const& target, bool memoise);
    void construct_high_level_wrapper();

private:
    // What a copied event stands for.
    struct CopiedEvent {
        MachineConstructor const* leaf;
        unsigned int format;
        unsigned int event;
    };

    std::unique_ptr<LeafTable> leaves_;
    std::unordered_map<unsigned int, CopiedEvent> copied_events_;
    std::unordered_map<MachineConstructor const*, unsigned int> format_numbers_;
    // The leaves in the order they got format numbers: format k + 1 is leaf k's.
    std::vector<MachineConstructor const*> leaves_by_format_;
    unsigned int next_format_ = 1;
    unsigned int hand_over_state_ = 0;
    MachinePtr explicit_machine_;
    HighLevelMachinePtr wrapper_;
};

} // namespace Corvane::ProcessCompiler
