/*
 * Lets a single argument run while its events are renamed through seen_as, both when transitions
 * are visited and when machine rules are built.
 */
#include "csp/concealing_operator.h"

#include "csp/operator_printing.h"

namespace Corvane::ProcessCompiler::CSP {

bool ConcealingOperator::visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                           Arguments const& arguments) const
{
    OperatorPtr const op = self();
    return arguments[0]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        // The successor is wrapped in the same operator, so renaming continues after every step,
        // termination included.
        return visitor(seen_as(event), new OperatorProcess(op, next));
    });
}

std::unique_ptr<Process::Formats> ConcealingOperator::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Process::Formats>(1);
    HighLevelMachine::UnCompiledFormat& only = (*formats)[0];
    only.components.push_back(0);
    // The rule pairs the reported event with the argument's real one: if seen_as turns 5 into TAU,
    // the rule performs TAU while component 0 performs 5.
    for (unsigned int event : alphabets[0]) {
        HighLevelMachine::UnCompiledRule& rule = only.rules.emplace_back();
        rule.event = seen_as(event);
        rule.component_events.push_back({0, event});
    }
    return formats;
}

void ConcealingOperator::pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const
{
    print_postfix(printer, process);
}

} // namespace Corvane::ProcessCompiler::CSP
