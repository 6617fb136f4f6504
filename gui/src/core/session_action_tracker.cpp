/*
 * Keeps the cancellers of running actions in one set and those that block a file change in a
 * second, a subset of the first. A file change or a shutdown raises its flag and cancels the
 * matching set under one lock, so no refused kind of action can slip in between. Actions leave
 * through unregister_action, which decides under the lock whether the last one has gone.
 * new_session_created() lowers the file change flag; the shutdown flag stays up for good.
 */
#include "core/session_action_tracker.h"

#include "runtime/cancellation.h"

namespace Corvane::GUI {

SessionActionTracker::SessionActionTracker(QObject* parent) : QObject(parent)
{}

SessionActionTracker::~SessionActionTracker() = default;

bool SessionActionTracker::register_action(Canceller& canceller, bool survives_file_change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutting_down_)
        return false;
    if (!survives_file_change && file_change_pending_)
        return false;
    actions_.insert(&canceller);
    if (survives_file_change)
        return true;
    // Registering the first blocking action a second time announces nothing new.
    if (blocking_actions_.insert(&canceller).second && blocking_actions_.size() == 1)
        Q_EMIT file_change_disallowed();
    return true;
}

void SessionActionTracker::unregister_action(Canceller& canceller)
{
    bool shutdown_can_occur_now;
    bool last_blocking_action_left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken before the erase: otherwise a surviving action that leaves while nothing blocks
        // would announce file_change_can_occur() again.
        bool const had_blocking_actions = !blocking_actions_.empty();
        actions_.erase(&canceller);
        blocking_actions_.erase(&canceller);
        shutdown_can_occur_now = shutting_down_ && actions_.empty();
        last_blocking_action_left = had_blocking_actions && blocking_actions_.empty();
    }
    if (shutdown_can_occur_now)
        Q_EMIT shutdown_can_occur();
    if (last_blocking_action_left)
        Q_EMIT file_change_can_occur();
}

bool SessionActionTracker::start_file_change()
{
    std::lock_guard<std::mutex> lock(mutex_);
    file_change_pending_ = true;
    if (blocking_actions_.empty())
        return true;
    // Cancelling leaves the entries in place until each action unregisters, so asking again before
    // then cancels them again and returns false.
    for (Canceller* canceller : blocking_actions_)
        canceller->cancel();
    return false;
}

bool SessionActionTracker::start_shutdown()
{
    bool nothing_runs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A repeated request only reports whether actions remain; it neither cancels them again
        // nor emits shutdown_requested().
        if (shutting_down_)
            return actions_.empty();
        shutting_down_ = true;
        for (Canceller* canceller : actions_)
            canceller->cancel();
        nothing_runs = actions_.empty();
    }
    Q_EMIT shutdown_requested();
    return nothing_runs;
}

void SessionActionTracker::new_session_created(ProcessCompiler::Session const& session)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        file_change_pending_ = false;
        // After sessions A, B and C the ages are 2, 1 and 0, and session_age() answers 3, the
        // map's size, for an unknown one. The address serves only as a key and is never followed.
        for (auto& entry : session_ages_)
            ++entry.second;
        session_ages_[&session] = 0;
    }
    Q_EMIT session_created();
}

int SessionActionTracker::session_age(ProcessCompiler::Session const& session) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto const entry = session_ages_.find(&session);
    return entry == session_ages_.end() ? static_cast<int>(session_ages_.size()) : entry->second;
}

} // namespace Corvane::GUI
