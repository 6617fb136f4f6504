/*
 * Maps each tag to one action in a process-wide table behind a single mutex. Both are
 * function-local statics, built on first use, so static initialisers in other files can already
 * register actions.
 */
#include "cluster/action.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "runtime/fatal_error.h"

namespace Corvane::Cluster {
namespace {

std::mutex& actions_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<Action::Tag, Action>& actions()
{
    static std::unordered_map<Action::Tag, Action> registered;
    return registered;
}

} // namespace

Action::Action(Tag tag, Handler const& handler) : tag_(tag), handler_(handler)
{}

void Action::register_action(Action const& action)
{
    std::lock_guard<std::mutex> lock(actions_mutex());
    actions().emplace(action.tag(), action);
}

void Action::unregister_action(Action const& action)
{
    std::lock_guard<std::mutex> lock(actions_mutex());
    actions().erase(action.tag());
}

Action Action::action_for_tag(Tag const& tag)
{
    std::lock_guard<std::mutex> lock(actions_mutex());
    auto found = actions().find(tag);
    // The copy is made while the lock is held, so it outlives a later unregistration.
    if (found != actions().end())
        return found->second;
    // The tag is captured by value because the handler may outlive the caller's reference.
    return Action(tag, [tag](Configuration const&) {
        panic("No cluster action is registered for the tag " + std::to_string(tag) + ".");
    });
}

} // namespace Corvane::Cluster
