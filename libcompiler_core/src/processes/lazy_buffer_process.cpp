/*
 * Presents a lazy buffer machine as a process with the names and contents that users read. The
 * machine holds the capacity, signal events and channels, and the node says what is in the buffer,
 * so this class keeps no state of its own and reads both on each request. Printing and describing
 * share buffer_name and held_events.
 */
#include "processes/lazy_buffer_process.h"

#include "lts/operators/lazy_buffer_machine.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::ProcessCompiler {

namespace {

LazyBufferMachine const& buffer_of(MachinePtr const& machine)
{
    // Unchecked cast: it holds because the public constructor makes a LazyBufferMachine, and the
    // other two must be given one.
    return static_cast<LazyBufferMachine const&>(*machine);
}

} // namespace

LazyBufferProcess::LazyBufferProcess(FixedArray<std::pair<unsigned int, unsigned int>> const& input_output_events,
                                     unsigned int capacity, unsigned int full_event, unsigned int empty_event)
    : MachineProcess(new LazyBufferMachine(input_output_events, capacity, full_event, empty_event), true, Default)
{}

LazyBufferProcess::LazyBufferProcess(MachinePtr const& machine, Node const& node)
    : MachineProcess(machine, true, Default, node)
{}

LazyBufferProcess::LazyBufferProcess(MachinePtr const& machine, Node const& node, AccessorHolder holder)
    : MachineProcess(machine, true, Default, node, std::move(holder))
{}

std::string LazyBufferProcess::buffer_name() const
{
    LazyBufferMachine const& buffer = buffer_of(machine());
    bool const full = buffer.full_event() != 0;
    bool const empty = buffer.empty_event() != 0;
    // With both signal events the name is SIGNAL_BUFFER', with only the full event WEAK_BUFFER,
    // with only the empty event SIGNAL_BUFFER, and with neither BUFFER.
    if (full)
        return empty ? "SIGNAL_BUFFER'" : "WEAK_BUFFER";
    return empty ? "SIGNAL_BUFFER" : "BUFFER";
}

ProcessPtr LazyBufferProcess::process_for_node(Node const& node) const
{
    // Shares this process's accessor through the holder, unlike successor_for_node, which gives
    // the new process its own.
    return new LazyBufferProcess(machine(), node, accessor_holder());
}

ProcessPtr LazyBufferProcess::clone(bool) const
{
    // There are no argument processes to copy, so the depth makes no difference.
    return process_for_node(this->node());
}

ProcessPtr LazyBufferProcess::successor_for_node(Node const& node) const
{
    return new LazyBufferProcess(machine(), node);
}

std::vector<unsigned int> LazyBufferProcess::held_events() const
{
    LazyBufferMachine const& buffer = buffer_of(machine());
    FixedArray<std::pair<unsigned int, unsigned int>> const pairs = buffer.input_output_events();
    std::vector<unsigned int> events;
    // The machine reports channel indices, not events. With pairs (5, 6) and (7, 8), contents 1, 0
    // become 7, 5; an index beyond the pairs is skipped.
    for (unsigned int channel : buffer.events_in_buffer(node()))
        if (channel < pairs.size())
            events.push_back(pairs[channel].first);
    return events;
}

SessionPrinter& LazyBufferProcess::pretty_print(SessionPrinter& printer) const
{
    printer << buffer_name() << "(";
    // The abbreviated form stops here, before the node's contents are read.
    if (printer.abbreviated())
        return printer << PrettyPrinter::ellipsis << ")";
    LazyBufferMachine const& buffer = buffer_of(machine());
    printer << buffer.maximum_queue_size() << ", ";
    // Event number 0 means the buffer lacks that signal, so its place is dropped: a plain buffer
    // of capacity 3 holding a and b prints as BUFFER(3, <a, b>).
    if (buffer.full_event() != 0)
        printer << PrettyPrinter::detail::Event{buffer.full_event()} << ", ";
    if (buffer.empty_event() != 0)
        printer << PrettyPrinter::detail::Event{buffer.empty_event()} << ", ";
    return printer << held_events() << ")";
}

void LazyBufferProcess::pretty_print_operator(SessionPrinter& printer) const
{
    printer << buffer_name();
}

void LazyBufferProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    using PrettyPrinter::new_line;
    using Event = PrettyPrinter::detail::Event;
    LazyBufferMachine const& buffer = buffer_of(machine());
    if (buffer.full_event() == 0)
        printer << "Buffer with capacity " << buffer.maximum_queue_size() << new_line;
    else
        printer << "Weak buffer with capacity " << buffer.maximum_queue_size() << new_line << "and full event "
                << Event{buffer.full_event()} << new_line;
    printer << "Current contents:" << new_line;
    printer.indent();
    for (unsigned int event : held_events())
        printer << Event{event} << new_line;
    printer.outdent();
    printer << "Event pairs:" << new_line;
    printer.indent();
    FixedArray<std::pair<unsigned int, unsigned int>> const channels = buffer.input_output_events();
    // Sorted by value because event numbers follow first use, which would make the listing vary.
    // The contents above keep their queue order instead, as that order carries meaning.
    for (auto const& [input, output] :
         PrettyPrinter::pairs_in_value_order(printer.state(), {channels.begin(), channels.end()}))
        printer << Event{input} << " <-> " << Event{output} << new_line;
    printer.outdent();
}

} // namespace Corvane::ProcessCompiler
