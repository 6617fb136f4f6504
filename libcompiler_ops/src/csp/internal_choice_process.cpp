/*
 * Resolves the choice by TAU before any argument runs, so the arguments themselves are not
 * explored here. Both visitors hand out the arguments bare, and the choice is gone after one step.
 * The compiled form mirrors this with a starting format that has no components and a further
 * format for each argument.
 */
#include "csp/internal_choice_process.h"

#include "csp/conventions.h"
#include "lts/events.h"
#include "pretty_printer/session_printing.h"
#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler::CSP {

ProcessPtr InternalChoiceProcess::clone(bool deep) const
{
    if (deep)
        return new InternalChoiceProcess(cloned_arguments());
    // A shallow clone keeps the argument count, not the arguments.
    return new InternalChoiceProcess(argument_count());
}

bool InternalChoiceProcess::visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const
{
    // With no arguments nothing is visited and the result is true; otherwise a false from the
    // visitor stops the walk.
    for (ProcessPtr const& choice : arguments())
        if (!visitor(TAU, choice))
            return false;
    return true;
}

void InternalChoiceProcess::visit_high_level_transitions(std::vector<BitSet> const&,
                                                         HighLevelTransitionVisitor const& visitor) const
{
    ProcessPtr const self(const_cast<InternalChoiceProcess*>(this));
    std::vector<unsigned int> const none;
    for (ProcessPtr const& choice : arguments())
        visitor(none, TAU, choice, true);
}

std::unique_ptr<Process::Formats> InternalChoiceProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    // Two arguments give three formats: format 0 holds two TAU rules, leading to formats 1 and 2.
    // Neither rule names a component, so the choice needs nothing from the arguments. The
    // alphabets must number at least as many as the arguments.
    auto formats = std::make_unique<Formats>(argument_count() + 1);
    for (unsigned int i = 0; i < argument_count(); ++i) {
        HighLevelMachine::UnCompiledRule& rule = (*formats)[0].rules.emplace_back();
        rule.event = TAU;
        rule.target_format = i + 1;
        make_identity_format(*formats, i + 1, alphabets[i], i);
    }
    return formats;
}

SessionPrinter& InternalChoiceProcess::pretty_print(SessionPrinter& printer) const
{
    return PrettyPrinter::nary_operator(printer, "STOP", *this);
}

void InternalChoiceProcess::pretty_print_operator(SessionPrinter& printer) const
{
    printer << " |~| ";
}

void InternalChoiceProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    printer << "Internal Choice";
}

EventType InternalChoiceProcess::discarded_by(unsigned int) const
{
    // The arguments are off until the choice is made, so there is no running one to discard.
    question_never_asked("An internal choice", "what discards an argument");
}

} // namespace Corvane::ProcessCompiler::CSP
