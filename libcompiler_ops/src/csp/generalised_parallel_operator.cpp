/*
 * Runs its arguments side by side, making them agree on the events of the set and on TICK.
 * Exploration reports an argument's free events at once and holds back its synchronised ones, then
 * combines those across the arguments after all have been visited. The compiled form needs a
 * single format, since no argument is ever switched on or off.
 */
#include "csp/generalised_parallel_operator.h"

#include "csp/conventions.h"
#include "csp/format_rules.h"
#include "csp/synchronisation.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::ProcessCompiler::CSP {

namespace {

BitSet with_tick(BitSet events)
{
    // The parameter is a copy, so the caller's set is not changed.
    events.insert(TICK);
    return events;
}

} // namespace

GeneralisedParallelOperator::GeneralisedParallelOperator(BitSet const& events) : SetOperator(with_tick(events))
{}

bool GeneralisedParallelOperator::visit_transitions(NamedProcessSource const& source,
                                                    Process::TransitionVisitor const& visitor,
                                                    Arguments const& arguments) const
{
    if (arguments.size() == 0)
        return visitor(TICK, STOP);
    OperatorPtr const op = self();
    SyncVectors lists(arguments.size());
    for (unsigned int i = 0; i < arguments.size(); ++i) {
        bool const complete = arguments[i]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
            if (events().member(event)) {
                // The event is held, not reported, because it needs a partner from every argument;
                // returning true keeps the visit going.
                lists[i].emplace_back(event, next);
                return true;
            }
            return visitor(event, new OperatorProcess(op, arguments, i, next));
        });
        if (!complete)
            return false;
    }
    // The joint steps need every list complete, so they come last, and a visitor that stopped
    // earlier gets none of them.
    sort_sync_vectors(lists);
    return cart_product_synchronised_events(events(), lists, arguments, visitor, op);
}

std::unique_ptr<Process::Formats> GeneralisedParallelOperator::high_level_formats(
    std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Process::Formats>(1);
    Format& only = (*formats)[0];
    unsigned int const n = static_cast<unsigned int>(alphabets.size());
    switch_on_all(only, n);
    // With no arguments the parallel is SKIP: termination is its one rule.
    if (n > 0)
        for (unsigned int event : events())
            if (event != TICK)
                add_joint_rule(only, event, n, 0);
    // Kept out of the loop above so that it is added once, and also when there are no arguments
    // and it names no component.
    add_joint_rule(only, TICK, n, 0);
    // With the set {5} and alphabets {3, 5} and {4, 5}, the joint rules are for 5 and TICK, and
    // the single rules are 3 for component 0 and 4 for component 1.
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int event : alphabets[i])
            if (!events().member(event))
                add_single_rule(only, i, event, event, 0);
    return formats;
}

void GeneralisedParallelOperator::pretty_print_description(SessionPrinter& printer) const
{
    describe_event_set(printer, "Generalised Parallel synchronising:", events());
}

void GeneralisedParallelOperator::pretty_print_operator_process(SessionPrinter& printer,
                                                                OperatorProcess const& process) const
{
    PrettyPrinter::nary_operator(printer, "SKIP", process);
}

} // namespace Corvane::ProcessCompiler::CSP
