/*
 * Offers the events of all arguments together and lets the first one that is not TAU decide.
 * Exploration asks the arguments in turn and rebuilds the choice around one that moved by TAU. The
 * compiled form keeps one format for the open choice and one for each argument that may win it.
 * STOP is also made here, and other operators use it as the state after termination.
 */
#include "csp/external_choice_process.h"

#include "csp/conventions.h"
#include "lts/events.h"
#include "pretty_printer/session_printing.h"
#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler::CSP {

// The initialisation order against statics in other source files is not fixed, so their
// initialisers must not rely on this pointer.
ProcessPtr const STOP(new ExternalChoiceProcess(0u));

ProcessPtr ExternalChoiceProcess::clone(bool deep) const
{
    if (deep)
        return new ExternalChoiceProcess(cloned_arguments());
    return new ExternalChoiceProcess(argument_count());
}

bool ExternalChoiceProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    for (unsigned int i = 0; i < argument_count(); ++i) {
        bool const complete = argument(i)->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
            // If argument 0 of two moves by TAU, the result is a new choice of its successor and
            // the untouched argument 1; any other event returns the successor bare.
            if (event == TAU)
                return visitor(TAU, new ExternalChoiceProcess(arguments(), i, next));
            return visitor(event, next);
        });
        if (!complete)
            return false;
    }
    return true;
}

std::unique_ptr<Process::Formats> ExternalChoiceProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Formats>(alphabets.size() + 1);
    HighLevelMachine::UnCompiledFormat& start = (*formats)[0];
    for (unsigned int i = 0; i < alphabets.size(); ++i)
        start.components.push_back(i);
    for (unsigned int i = 0; i < alphabets.size(); ++i) {
        for (unsigned int event : alphabets[i]) {
            HighLevelMachine::UnCompiledRule& rule = start.rules.emplace_back();
            rule.event = event;
            // Two arguments give three formats: TAU stays in 0, while another event of argument 1
            // goes to format 2, which follows that argument alone.
            rule.target_format = event == TAU ? 0 : i + 1;
            rule.component_events.push_back({i, event});
        }
        make_identity_format(*formats, i + 1, alphabets[i], i);
    }
    return formats;
}

SessionPrinter& ExternalChoiceProcess::pretty_print(SessionPrinter& printer) const
{
    return PrettyPrinter::nary_operator(printer, "STOP", *this);
}

void ExternalChoiceProcess::pretty_print_operator(SessionPrinter& printer) const
{
    printer << " [] ";
}

void ExternalChoiceProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    printer << "External Choice";
}

EventType ExternalChoiceProcess::turned_on_by(unsigned int) const
{
    // Arguments are on from the start, as process_state tells, so nothing turns one on.
    question_never_asked("An external choice", "what turns an argument on");
}

} // namespace Corvane::ProcessCompiler::CSP
