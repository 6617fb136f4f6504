/*
 * Lets each argument move alone and rebuilds the interleaving around the one that moved, but
 * withholds TICK until all arguments can terminate. Exploration learns this by counting the
 * arguments that offer TICK, while the compiled form reads it from their alphabets. One format is
 * enough, because the arguments stay on throughout.
 */
#include "csp/interleave_process.h"

#include "csp/conventions.h"
#include "csp/format_rules.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::ProcessCompiler::CSP {

ProcessPtr InterleaveProcess::clone(bool deep) const
{
    if (deep)
        return new InterleaveProcess(cloned_arguments());
    return new InterleaveProcess(argument_count());
}

bool InterleaveProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    unsigned int terminated = 0;
    for (unsigned int i = 0; i < argument_count(); ++i) {
        // Starts again for each argument, so one that offers TICK twice still counts once.
        bool can_terminate = false;
        bool const complete = argument(i)->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
            if (event == TICK) {
                if (!can_terminate) {
                    can_terminate = true;
                    ++terminated;
                }
                // TICK is swallowed here, since one argument's readiness must not end the whole.
                return true;
            }
            return visitor(event, new InterleaveProcess(arguments(), i, next));
        });
        if (!complete)
            return false;
    }
    // TICK is reported last, after every argument has been seen. With two arguments and one able
    // to terminate, 1 != 2 gives true without a TICK; with no arguments 0 equals 0, so TICK is
    // offered.
    return terminated != argument_count() || visitor(TICK, STOP);
}

std::unique_ptr<Process::Formats> InterleaveProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Formats>(1);
    Format& only = (*formats)[0];
    unsigned int const n = static_cast<unsigned int>(alphabets.size());
    switch_on_all(only, n);
    bool all_terminate = true;
    for (unsigned int i = 0; i < n; ++i) {
        all_terminate = all_terminate && alphabets[i].member(TICK);
        for (unsigned int event : alphabets[i])
            if (event != TICK)
                add_single_rule(only, i, event, event, 0);
    }
    // Alphabets {3, TICK} and {4} give no TICK rule, as the second argument could never join it.
    // With no arguments the flag is still true and the rule names no component.
    if (all_terminate)
        add_joint_rule(only, TICK, n, 0);
    return formats;
}

SessionPrinter& InterleaveProcess::pretty_print(SessionPrinter& printer) const
{
    return PrettyPrinter::nary_operator(printer, "SKIP", *this);
}

void InterleaveProcess::pretty_print_operator(SessionPrinter& printer) const
{
    printer << " ||| ";
}

void InterleaveProcess::pretty_print_operator_description(SessionPrinter& printer) const
{
    printer << "Interleave";
}

EventType InterleaveProcess::turned_on_by(unsigned int) const
{
    question_never_asked("An interleaving", "what turns an argument on");
}

} // namespace Corvane::ProcessCompiler::CSP
