/*
 * Splits each argument's transitions by event: those in the operator's set wait in a list per
 * argument, and the rest are reported during the visit. Once all arguments are visited, the lists
 * are sorted and combined into joint steps. In the high-level form, format 0 is the open choice
 * and format i + 1 is argument i alone.
 */
#include "csp/synchronising_external_choice_operator.h"

#include "csp/conventions.h"
#include "csp/format_rules.h"
#include "csp/synchronisation.h"
#include "lts/events.h"
#include "pretty_printer/session_printing.h"
#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler::CSP {

bool SynchronisingExternalChoiceOperator::visit_transitions(NamedProcessSource const& source,
                                                            Process::TransitionVisitor const& visitor,
                                                            Arguments const& arguments) const
{
    // Without arguments, an event of the set would count as offered by all of them and reach
    // cart_product, which needs at least one.
    if (arguments.size() == 0)
        return true;
    OperatorPtr const op = self();
    SyncVectors lists(arguments.size());
    for (unsigned int i = 0; i < arguments.size(); ++i) {
        bool const complete = arguments[i]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
            // Membership is tested before anything else, so an event of the set is never reported
            // for one argument alone.
            if (events().member(event)) {
                lists[i].emplace_back(event, next);
                return true;
            }
            if (event == TICK)
                return visitor(TICK, STOP);
            if (event == TAU)
                return visitor(TAU, new OperatorProcess(op, arguments, i, next));
            // The bare successor is reported, without the operator, which drops the other
            // arguments.
            return visitor(event, next);
        });
        if (!complete)
            return false;
    }
    sort_sync_vectors(lists);
    return cart_product_synchronised_events(events(), lists, arguments, visitor, op);
}

std::unique_ptr<Process::Formats> SynchronisingExternalChoiceOperator::high_level_formats(
    std::vector<BitSet> const& alphabets) const
{
    unsigned int const n = static_cast<unsigned int>(alphabets.size());
    auto formats = std::make_unique<Process::Formats>(n + 1);
    Format& open = (*formats)[0];
    switch_on_all(open, n);
    // With no arguments the choice is STOP: no rules at all.
    if (n > 0)
        for (unsigned int event : events())
            add_joint_rule(open, event, n, 0);
    for (unsigned int i = 0; i < n; ++i) {
        // Events of the set are left out because the joint rules cover them. For argument 1, a
        // visible event outside the set leads to format 2, while tau returns to format 0.
        for (unsigned int event : alphabets[i])
            if (!events().member(event))
                add_single_rule(open, i, event, event, event == TAU ? 0 : i + 1);
        make_identity_format(*formats, i + 1, alphabets[i], i);
    }
    return formats;
}

void SynchronisingExternalChoiceOperator::pretty_print_description(SessionPrinter& printer) const
{
    describe_event_set(printer, "Synchronising External Choice synchronising on:", events());
}

void SynchronisingExternalChoiceOperator::pretty_print_operator_process(SessionPrinter& printer,
                                                                        OperatorProcess const& process) const
{
    PrettyPrinter::nary_operator(printer, "STOP", process);
}

} // namespace Corvane::ProcessCompiler::CSP
