/*
 * Describes the choice in two ways: visit_transitions steps through process terms, while
 * high_level_formats states the behaviour as rules over two components. Format 0 is the open
 * choice, format 1 the left argument alone, format 2 the right argument alone.
 */
#include "csp/sliding_choice_process.h"

#include "lts/events.h"
#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler::CSP {

bool SlidingChoiceProcess::visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const
{
    if (!visitor(TAU, right()))
        return false;
    return left()->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        // An internal step of the left argument leaves the choice open, so its successor is
        // wrapped again with the same right argument.
        if (event == TAU)
            return visitor(TAU, new SlidingChoiceProcess(next, right()));
        return visitor(event, next);
    });
}

std::unique_ptr<Process::Formats> SlidingChoiceProcess::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Formats>(3);
    HighLevelMachine::UnCompiledFormat& start = (*formats)[0];
    start.components.push_back(0);
    for (unsigned int event : alphabets[0]) {
        HighLevelMachine::UnCompiledRule& rule = start.rules.emplace_back();
        rule.event = event;
        rule.target_format = event == TAU ? 0 : 1;
        rule.component_events.push_back({0, event});
    }
    // The slide has no component events because neither argument moves; format 2 then brings in
    // component 1, which format 0 does not list.
    HighLevelMachine::UnCompiledRule& timeout = start.rules.emplace_back();
    timeout.event = TAU;
    timeout.target_format = 2;
    make_identity_format(*formats, 1, alphabets[0], 0);
    make_identity_format(*formats, 2, alphabets[1], 1);
    return formats;
}

} // namespace Corvane::ProcessCompiler::CSP
