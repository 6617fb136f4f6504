/*
 * Builds the format in which one component runs unchanged, and holds the shared stop for operators
 * without a recursive high-level form.
 */
#include "processes/high_level_transitions.h"

#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

void make_identity_format(std::deque<HighLevelMachine::UnCompiledFormat>& formats, unsigned int format,
                          BitSet const& events, unsigned int component)
{
    // The format must exist and be empty. With events {3, 7}, component 1 and format 2, rule 0
    // performs 3 and rule 1 performs 7, both staying in format 2.
    HighLevelMachine::UnCompiledFormat& identity = formats[format];
    identity.components.push_back(component);
    identity.rules.resize(events.size());
    std::size_t c = 0;
    for (unsigned int event : events) {
        HighLevelMachine::UnCompiledRule& rule = identity.rules[c++];
        rule.component_events.push_back({component, event});
        rule.event = event;
        rule.target_format = format;
    }
}

void recursive_high_level_unsupported()
{
    panic("Recursive high-level is not implemented for the current operator.");
}

} // namespace Corvane::ProcessCompiler
