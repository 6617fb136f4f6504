/*
 * Builds the starting snapshot, with no bindings and an empty Events set, and looks up names in a
 * snapshot's globals.
 */
#include "scriptfront/evaluation/evaluator_environment.h"

namespace ScriptFront {

std::optional<Value> EvaluatorEnvironment::lookup(const std::string& name) const
{
    auto it = globals.find(name);
    // A name bound to a missing value counts as unbound.
    if (it == globals.end() || it->second.isMissing())
        return std::nullopt;
    return it->second;
}

EnvironmentPtr newEvaluatorEnvironment(const EvaluatorOptions& options)
{
    auto env = std::make_shared<EvaluatorEnvironment>();
    env->options = options;
    // No channels yet: Events is empty.
    static const EventUniverse noChannels;
    // A raw pointer, so the universe is static to outlive every snapshot.
    env->events = &noChannels;
    env->eventsSet = makeSpecialSet(SetValue::Form::Events);
    // The set has its own universe pointer, kept equal to env->events and set before the snapshot
    // is shared as const.
    const_cast<SetValue&>(env->eventsSet.as<SetValue>()).events = &noChannels;
    return env;
}

} // namespace ScriptFront
