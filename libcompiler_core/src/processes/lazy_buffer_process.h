#pragma once

// The buffer processes scripts offer as built-in processes: a first-in
// first-out buffer of events over the engine's lazy buffer machine, which
// generates its states on demand. This class gives the machine process the
// names and descriptions users see; the machine does the rest.

#include <string>
#include <utility>

#include "lts/fixed_array.h"
#include "processes/machine_process.h"

namespace Corvane::ProcessCompiler {

// A machine process whose machine is a LazyBufferMachine; prioritise-safe, in
// the default model. Shared and explored like any machine process.
class LazyBufferProcess : public MachineProcess {
public:
    // A new buffer machine at its root: each pair's input event puts the pair
    // into the buffer, its output event takes it out again; 0 means no full or
    // no empty event.
    LazyBufferProcess(FixedArray<std::pair<unsigned int, unsigned int>> const& input_output_events,
                      unsigned int capacity, unsigned int full_event, unsigned int empty_event);
    // At the node, with an accessor of its own.
    LazyBufferProcess(MachinePtr const& machine, Node const& node);
    // At the node, sharing the holder's accessor.
    LazyBufferProcess(MachinePtr const& machine, Node const& node, AccessorHolder holder);

    // "BUFFER", "WEAK_BUFFER", "SIGNAL_BUFFER" or "SIGNAL_BUFFER'", by the signal events it has.
    std::string buffer_name() const;

    ProcessPtr process_for_node(Node const& node) const override;
    ProcessPtr clone(bool deep) const override;
    std::uint8_t kind() const override { return LazyBufferProcessKind; }
    // BUFFER(capacity, [full event, ][empty event, ]<the input events held>).
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;

protected:
    ProcessPtr successor_for_node(Node const& node) const override;

private:
    // The input event of each item held now, oldest first.
    std::vector<unsigned int> held_events() const;
};

} // namespace Corvane::ProcessCompiler
