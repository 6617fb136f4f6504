/*
 * Prepares machines for use as components and assembles compiled high-level machines from them. A
 * machine that is neither enumerated nor high-level gets wrapped, and a single rule is filled in
 * field by field. The last function copies the formats, compiles, and reports cancellation as
 * null.
 */
#include "refinement/constructed_machines.h"

#include <memory>

#include "lts/operators/lazy_enumerated_machine.h"
#include "runtime/cancellation.h"

namespace Corvane {

MachinePtr enumerated_or_lazy(MachinePtr const& machine)
{
    if (machine->view_as_enumerated_machine() != nullptr || machine->view_as_high_level_machine() != nullptr)
        return machine;
    return new LazyEnumeratedMachine(machine, *machine->root_node());
}

HighLevelMachine::UnCompiledRule rule(unsigned int event,
                                      std::initializer_list<HighLevelMachine::ComponentEvent> component_events,
                                      std::uint32_t target)
{
    HighLevelMachine::UnCompiledRule result;
    result.event = event;
    result.target_format = target;
    result.component_events = component_events;
    return result;
}

MachinePtr compiled_high_level_machine(std::vector<MachinePtr> const& components,
                                       std::deque<HighLevelMachine::UnCompiledFormat> const& formats,
                                       Canceller* canceller)
{
    // The formats arrive as const, but the constructor takes them through a unique_ptr, so it gets
    // a copy and the caller's deque stays unchanged.
    auto owned = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>(formats);
    boost::intrusive_ptr<HighLevelMachine> machine(new HighLevelMachine(components, owned, 0));
    try {
        machine->compile(canceller, nullptr);
    } catch (CancelledException const&) {
        return nullptr;
    }
    // The flag is checked even when compile returns normally, so a cancellation seen here also
    // drops the finished machine.
    if (canceller != nullptr && canceller->cancelled())
        return nullptr;
    return machine;
}

} // namespace Corvane
