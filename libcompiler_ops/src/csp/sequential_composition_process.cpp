/*
 * Runs the left argument until it terminates, then hands over to the right, showing the
 * termination as an internal step. The same rule appears in three forms: direct exploration,
 * high-level transitions and a table of formats. All three must treat TICK alike, or the process
 * would behave differently depending on how it is compiled.
 */
#include "csp/sequential_composition_process.h"

#include "csp/conventions.h"
#include "lts/events.h"
#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler::CSP {

bool SequentialCompositionProcess::visit_transitions(NamedProcessSource const& source,
                                                     TransitionVisitor const& visitor) const
{
    return left()->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        // The left's state after its tick is discarded, and the right argument takes over without
        // a wrapper.
        if (event == TICK)
            return visitor(TAU, right());
        return visitor(event, new SequentialCompositionProcess(next, right()));
    });
}

void SequentialCompositionProcess::visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                                                HighLevelTransitionVisitor const& visitor) const
{
    ProcessPtr const self(const_cast<SequentialCompositionProcess*>(this));
    for (unsigned int event : alphabets[0]) {
        // The tick starts the right argument afresh, hence true. Any other event keeps this
        // process as the destination, with false because its left argument is merely moving on.
        if (event == TICK)
            visitor({TICK}, TAU, right(), true);
        else
            visitor({event}, event, self, false);
    }
}

std::unique_ptr<Process::Formats> SequentialCompositionProcess::high_level_formats(
    std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Formats>(2);
    HighLevelMachine::UnCompiledFormat& start = (*formats)[0];
    start.components.push_back(0);
    for (unsigned int event : alphabets[0]) {
        HighLevelMachine::UnCompiledRule& rule = start.rules.emplace_back();
        // For a left alphabet of a and TICK, a gives a rule showing a that stays in format 0, and
        // TICK gives one showing TAU that leads to format 1.
        rule.event = event == TICK ? TAU : event;
        rule.target_format = event == TICK ? 1 : 0;
        rule.component_events.push_back({0, event});
    }
    // From here argument 1 runs alone and its events keep their names, its own TICK included.
    make_identity_format(*formats, 1, alphabets[1], 1);
    return formats;
}

} // namespace Corvane::ProcessCompiler::CSP
