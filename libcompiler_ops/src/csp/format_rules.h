#pragma once

// Small builders of high-level formats shared by the processes and operators
// whose arguments all run at once: switching every component on, and rules
// that one component or every component takes part in.

#include "lts/high_level_machine.h"

namespace Corvane::ProcessCompiler::CSP {

using Format = HighLevelMachine::UnCompiledFormat;

// Components 0 to n - 1 are switched on.
inline void switch_on_all(Format& format, unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        format.components.push_back(i);
}

// A rule in which the one component performs the event, reported as `seen_as`.
inline void add_single_rule(Format& format, unsigned int component, unsigned int event, unsigned int seen_as,
                            unsigned int target)
{
    HighLevelMachine::UnCompiledRule& rule = format.rules.emplace_back();
    rule.event = seen_as;
    rule.target_format = target;
    rule.component_events.push_back({component, event});
}

// A rule in which components 0 to n - 1 all perform the event, keeping the format.
inline void add_joint_rule(Format& format, unsigned int event, unsigned int n, unsigned int target)
{
    HighLevelMachine::UnCompiledRule& rule = format.rules.emplace_back();
    rule.event = event;
    rule.target_format = target;
    for (unsigned int i = 0; i < n; ++i)
        rule.component_events.push_back({i, event});
}

} // namespace Corvane::ProcessCompiler::CSP
