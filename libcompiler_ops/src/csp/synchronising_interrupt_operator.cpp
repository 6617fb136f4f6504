/*
 * Combines two arguments that play different roles. Steps that one argument takes by itself are
 * reported during its visit, while events of the set are held back in two lists and matched at the
 * end. In the high-level form, format 0 runs both arguments and format 1 keeps only the second,
 * after it has interrupted.
 */
#include "csp/synchronising_interrupt_operator.h"

#include "csp/conventions.h"
#include "csp/operator_printing.h"
#include "csp/synchronisation.h"
#include "lts/events.h"
#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler::CSP {

bool SynchronisingInterruptOperator::visit_transitions(NamedProcessSource const& source,
                                                       Process::TransitionVisitor const& visitor,
                                                       Arguments const& arguments) const
{
    OperatorPtr const op = self();
    // The operator is binary: both arguments must be present, and each list has the index of its
    // argument.
    SyncVectors lists(2);
    bool const p_complete = arguments[0]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        if (events().member(event)) {
            lists[0].emplace_back(event, next);
            return true;
        }
        if (event == TICK)
            return visitor(TICK, STOP);
        // Tau and visible events alike replace only argument 0, so the second argument can still
        // interrupt afterwards.
        return visitor(event, new OperatorProcess(op, arguments, 0, next));
    });
    if (!p_complete)
        return false;
    bool const q_complete = arguments[1]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        if (events().member(event)) {
            lists[1].emplace_back(event, next);
            return true;
        }
        if (event == TICK)
            return visitor(TICK, STOP);
        if (event == TAU)
            return visitor(TAU, new OperatorProcess(op, arguments, 1, next));
        // A visible event of the second argument takes over: its bare successor is reported and
        // argument 0 is dropped.
        return visitor(event, next);
    });
    if (!q_complete)
        return false;
    // Joint steps need the complete lists of both arguments, so a visit stopped early returns
    // before this point.
    sort_sync_vectors(lists);
    return cart_product_synchronised_events(events(), lists, arguments, visitor, op);
}

std::unique_ptr<Process::Formats> SynchronisingInterruptOperator::high_level_formats(
    std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Process::Formats>(alphabets[0].member(TICK) ? 3 : 2);
    HighLevelMachine::UnCompiledFormat& start = (*formats)[0];
    start.components = {0, 1};
    for (unsigned int event : alphabets[0]) {
        HighLevelMachine::UnCompiledRule& rule = start.rules.emplace_back();
        rule.event = event;
        rule.target_format = event == TICK ? 2 : 0;
        rule.component_events.push_back({0, event});
        // INVALID_EVENT marks the component that stays still. Event 7 outside the set gives {0, 7}
        // and {1, INVALID_EVENT}; inside the set it gives {0, 7} and {1, 7}.
        rule.component_events.push_back({1, events().member(event) ? event : INVALID_EVENT});
    }
    for (unsigned int event : alphabets[1]) {
        // The first loop has already made the joint rule if the first argument has this event; if
        // it does not, no joint step is possible.
        if (events().member(event))
            continue;
        HighLevelMachine::UnCompiledRule& rule = start.rules.emplace_back();
        rule.event = event;
        rule.target_format = event == TAU ? 0 : 1;
        rule.component_events.push_back({0, INVALID_EVENT});
        rule.component_events.push_back({1, event});
    }
    make_identity_format(*formats, 1, alphabets[1], 1);
    make_stop_format(*formats, 2);
    return formats;
}

void SynchronisingInterruptOperator::pretty_print_description(SessionPrinter& printer) const
{
    describe_event_set(printer, "Synchronising Interrupt synchronising on:", events());
}

void SynchronisingInterruptOperator::pretty_print_operator_process(SessionPrinter& printer,
                                                                   OperatorProcess const& process) const
{
    print_binary(printer, process);
}

} // namespace Corvane::ProcessCompiler::CSP
