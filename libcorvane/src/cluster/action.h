#pragma once

// Cluster actions: the work that every process of a cluster run starts at once
// when the master broadcasts the action's tag. The plug-in registers its
// actions here when it starts; a slave looks the handler up by the tag it
// receives.

#include <cstdint>
#include <functional>

namespace Corvane::Cluster {

class Configuration;

// A tag and the handler that a slave runs for it. Tag 0 ends the slave loop and
// is never registered; 1 is the refinement check, 2 the deadlock-freedom check,
// 3 the divergence-freedom check. The registry functions take a process-wide
// mutex, so any thread may call them.
class Action {
public:
    using Tag = std::uint32_t;
    using Handler = std::function<void(Configuration const&)>;

    Action(Tag tag, Handler const& handler);

    Tag tag() const { return tag_; }
    Handler const& handler() const { return handler_; }

    // Adds a copy under its tag; a tag already registered keeps its first action.
    static void register_action(Action const& action);
    // Removes the action registered under the same tag, if any.
    static void unregister_action(Action const& action);
    // The action registered under the tag. The caller runs its handler outside
    // the registry's lock. A tag that was never registered gets an action whose
    // handler panics, naming the tag.
    static Action action_for_tag(Tag const& tag);

private:
    Tag tag_;
    Handler handler_;
};

} // namespace Corvane::Cluster
