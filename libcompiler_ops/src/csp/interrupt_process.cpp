/*
 * Gives an interrupt's behaviour in two forms: single steps, found by asking the left argument and
 * then the right, and a table of rule formats for a high-level machine. In both, the two arguments
 * start out active, and the event and the side it comes from decide whether the interrupt
 * persists, the right side goes on alone or everything stops. A change to one form needs the
 * matching change in the other.
 */
#include "csp/interrupt_process.h"

#include "csp/conventions.h"
#include "lts/events.h"
#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler::CSP {

bool InterruptProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    bool const complete = left()->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        // The left's own successor is dropped for STOP, so the right side can't take over after
        // termination.
        if (event == TICK)
            return visitor(TICK, STOP);
        return visitor(event, new InterruptProcess(next, right()));
    });
    if (!complete)
        return false;
    return right()->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        // The interrupt is rebuilt around the right's new state; passing on next alone would let
        // an internal step discard the left.
        if (event == TAU)
            return visitor(TAU, new InterruptProcess(left(), next));
        return visitor(event, next);
    });
}

std::unique_ptr<Process::Formats> InterruptProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Formats>(alphabets[0].member(TICK) ? 3 : 2);
    HighLevelMachine::UnCompiledFormat& start = (*formats)[0];
    start.components = {0, 1};
    for (unsigned int event : alphabets[0]) {
        HighLevelMachine::UnCompiledRule& rule = start.rules.emplace_back();
        rule.event = event;
        rule.target_format = event == TICK ? 2 : 0;
        rule.component_events.push_back({0, event});
    }
    for (unsigned int event : alphabets[1]) {
        HighLevelMachine::UnCompiledRule& rule = start.rules.emplace_back();
        rule.event = event;
        // With a right alphabet of tau and b, tau returns to format 0 and b moves to format 1,
        // where argument 1 runs alone.
        rule.target_format = event == TAU ? 0 : 1;
        rule.component_events.push_back({1, event});
    }
    make_identity_format(*formats, 1, alphabets[1], 1);
    make_stop_format(*formats, 2);
    return formats;
}

EventType InterruptProcess::turned_on_by(unsigned int) const
{
    // Both arguments are on from the start, so there is no event to name.
    question_never_asked("An interrupt", "what turns an argument on");
}

} // namespace Corvane::ProcessCompiler::CSP
