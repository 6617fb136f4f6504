#pragma once

// The registry of a main window's long actions (checks, evaluations, console
// commands, probe expansions, graph layouts, divisions of counterexamples), each
// known by its canceller, and the ages of the window's sessions. A load or reload
// first cancels the actions that cannot outlive the old session and learns when
// the last has stopped; closing the window cancels every action and learns when
// none is left.

#include <map>
#include <mutex>
#include <set>

#include <QObject>

namespace Corvane {
class Canceller;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// A member of the window's interactive session. Called from the GUI thread, from
// console command threads and from the worker threads of checks and evaluations:
// one mutex guards everything. Cancellers are not owned; a canceller's
// subscribers must not call back into the tracker, since cancel() runs under the
// mutex. session_created(), file_change_can_occur(), shutdown_requested() and
// shutdown_can_occur() are emitted after the mutex is released.
class SessionActionTracker : public QObject {
    Q_OBJECT

public:
    explicit SessionActionTracker(QObject* parent = nullptr);
    ~SessionActionTracker() override;

    // Registers a running action; `survives_file_change` says whether it may go on
    // across a file change. False, and nothing registered, while shutting down,
    // and for an action that may not survive while a file change is pending.
    // Registering the same canceller twice keeps one entry.
    bool register_action(Canceller& canceller, bool survives_file_change);
    // Forgets the action; an unknown canceller is ignored.
    void unregister_action(Canceller& canceller);

    // True: the file may change now. False: the blocking actions have been
    // cancelled; wait for file_change_can_occur() and ask again. Until the next
    // new_session_created() no blocking action is accepted.
    bool start_file_change();
    // True: nothing runs and the window may close now. False: every action has
    // been cancelled; wait for shutdown_can_occur().
    bool start_shutdown();

    // The window's session is now `session`; ends a pending file change.
    void new_session_created(ProcessCompiler::Session const& session);
    // How many sessions were created in this window after `session`: 0 for the
    // newest. A session the tracker was never told of counts as older than every
    // session it knows.
    int session_age(ProcessCompiler::Session const& session) const;

Q_SIGNALS:
    void session_created();
    // The last blocking action has left (whether or not a change is pending).
    void file_change_can_occur();
    // The first blocking action has arrived.
    void file_change_disallowed();
    void shutdown_requested();
    // Shutting down, and the last action has left.
    void shutdown_can_occur();

private:
    mutable std::mutex mutex_;
    std::set<Canceller*> actions_;
    std::set<Canceller*> blocking_actions_;
    std::map<ProcessCompiler::Session const*, int> session_ages_;
    bool file_change_pending_ = false;
    bool shutting_down_ = false;
};

} // namespace Corvane::GUI
