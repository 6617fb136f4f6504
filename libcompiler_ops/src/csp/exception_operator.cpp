/*
 * Runs the first argument and switches to the second, the handler, on an event of the set.
 * Exploration wraps the first argument's successors in the same operator until that happens, then
 * returns the handler bare, so the operator drops out. The high-level transitions and the two
 * formats describe the same switch from the alphabets, without exploring an argument.
 */
#include "csp/exception_operator.h"

#include "csp/conventions.h"
#include "csp/operator_printing.h"
#include "processes/high_level_transitions.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler::CSP {

ExceptionOperator::ExceptionOperator(Session& session, EventSet const& events)
    : SetOperator(session.compile_event_set(events))
{}

bool ExceptionOperator::visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                          Arguments const& arguments) const
{
    OperatorPtr const op = self();
    ProcessPtr const& handler = arguments[1];
    return arguments[0]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        // Termination is tested before the set, so TICK leads to STOP even if the set holds it.
        if (event == TICK)
            return visitor(TICK, STOP);
        if (events().member(event))
            return visitor(event, handler);
        return visitor(event, new OperatorProcess(op, next, handler));
    });
}

void ExceptionOperator::visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                                     Process::HighLevelTransitionVisitor const& visitor,
                                                     Arguments const& arguments) const
{
    // Built once, since every uncaught event leads back to the same operator and arguments.
    ProcessPtr const process(new OperatorProcess(self(), arguments));
    for (unsigned int event : alphabets[0]) {
        if (events().member(event))
            visitor({event}, event, arguments[1], true);
        else
            visitor({event}, event, process, false);
    }
}

std::unique_ptr<Process::Formats> ExceptionOperator::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Process::Formats>(2);
    HighLevelMachine::UnCompiledFormat& start = (*formats)[0];
    // The handler's component is left off in format 0, so it takes no part before the exception.
    start.components.push_back(0);
    for (unsigned int event : alphabets[0]) {
        HighLevelMachine::UnCompiledRule& rule = start.rules.emplace_back();
        rule.event = event;
        // With the set {5} and an alphabet {3, 5}, the rule for 3 stays in format 0 and the rule
        // for 5 moves to format 1, which belongs to the handler.
        rule.target_format = events().member(event) ? 1 : 0;
        rule.component_events.push_back({0, event});
    }
    make_identity_format(*formats, 1, alphabets[1], 1);
    return formats;
}

void ExceptionOperator::pretty_print_description(SessionPrinter& printer) const
{
    describe_event_set(printer, "Exception with event set:", events());
}

void ExceptionOperator::pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const
{
    print_binary(printer, process);
}

} // namespace Corvane::ProcessCompiler::CSP
