/*
 * Offers a fixed set of events that all lead to the same argument. Exploration and the high-level
 * visitor walk the set and hand out that argument itself, without exploring it. The compiled form
 * says the same with two formats, one waiting and one running the argument. Equality and hashing
 * both rest on the set and the argument.
 */
#include "csp/event_set_prefix_process.h"

#include "csp/conventions.h"
#include "pretty_printer/session_printing.h"
#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler::CSP {

ProcessPtr EventSetPrefixProcess::clone(bool deep) const
{
    return new EventSetPrefixProcess(events_, cloned_argument(deep));
}

bool EventSetPrefixProcess::visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const
{
    // A false from the visitor ends the walk and is passed up; an empty set makes no calls and
    // returns true.
    for (unsigned int event : events_)
        if (!visitor(event, destination()))
            return false;
    return true;
}

void EventSetPrefixProcess::visit_high_level_transitions(std::vector<BitSet> const&,
                                                         HighLevelTransitionVisitor const& visitor) const
{
    for (unsigned int event : events_)
        visitor({}, event, destination(), true);
}

std::unique_ptr<Process::Formats> EventSetPrefixProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    // Format 0 waits with no component switched on, and format 1 runs the argument. For the events
    // {4, 7}, format 0 gets two rules, both leading to format 1 and neither naming a component.
    auto formats = std::make_unique<Formats>(2);
    for (unsigned int event : events_) {
        HighLevelMachine::UnCompiledRule& rule = (*formats)[0].rules.emplace_back();
        rule.event = event;
        rule.target_format = 1;
    }
    make_identity_format(*formats, 1, alphabets[0], 0);
    return formats;
}

bool EventSetPrefixProcess::operator==(Process const& other) const
{
    // The kind is compared first because the casts after it are valid for this class alone.
    return other.kind() == EventSetPrefixProcessKind &&
           static_cast<EventSetPrefixProcess const&>(other).events_ == events_ &&
           same_argument(static_cast<EventSetPrefixProcess const&>(other));
}

std::uint64_t EventSetPrefixProcess::hash_code() const
{
    return cached_hash([this] { return hash_with_argument(event_set_hash(events_)); });
}

SessionPrinter& EventSetPrefixProcess::pretty_print(SessionPrinter& printer) const
{
    // The brief form does not read the argument, while the full one dereferences it and so needs
    // it set.
    if (printer.abbreviated())
        return printer << "{" << PrettyPrinter::ellipsis << "} -> " << PrettyPrinter::ellipsis;
    printer << "{" << PrettyPrinter::detail::EventSet{events_} << "}";
    pretty_print_continuation(printer);
    return printer;
}

void EventSetPrefixProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    printer << "Prefix event set:" << PrettyPrinter::new_line;
    printer.indent();
    printer << PrettyPrinter::detail::EventSet{events_};
    printer.outdent();
}

bool EventSetPrefixProcess::is_commutative() const
{
    question_never_asked("An event-set prefix", "whether it is commutative");
}

} // namespace Corvane::ProcessCompiler::CSP
