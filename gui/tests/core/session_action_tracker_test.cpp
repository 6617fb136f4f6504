// The action tracker's rules, one scenario per row: registrations, file changes, shut-down, session ages
// and the signals each step emits.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/session_action_tracker.h"
#include "cspm/csp_session.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI {
namespace {

// The signals of one tracker in the order of emission.
class TrackerSignals {
public:
    // The connections keep a pointer to this object, so the tracker must not emit once the
    // recorder has gone.
    explicit TrackerSignals(SessionActionTracker& tracker)
    {
        record(tracker, &SessionActionTracker::session_created, "session_created");
        record(tracker, &SessionActionTracker::file_change_can_occur, "file_change_can_occur");
        record(tracker, &SessionActionTracker::file_change_disallowed, "file_change_disallowed");
        record(tracker, &SessionActionTracker::shutdown_requested, "shutdown_requested");
        record(tracker, &SessionActionTracker::shutdown_can_occur, "shutdown_can_occur");
    }

    // The signals emitted since the last call.
    std::vector<std::string> take() { return std::exchange(emitted_, {}); }

private:
    void record(SessionActionTracker& tracker, void (SessionActionTracker::*signal)(), char const* name)
    {
        // Without a receiver object Qt calls the lambda directly during the emission, so take()
        // sees a signal as soon as the tracker's call has returned, with no event loop running.
        QObject::connect(&tracker, signal, [this, name] { emitted_.push_back(name); });
    }

    std::vector<std::string> emitted_;
};

using Emitted = std::vector<std::string>;

struct Scenario {
    char const* name;
    std::function<void(SessionActionTracker&, TrackerSignals&)> run;
};

std::vector<Scenario> const scenarios{
    {"only non-blocking actions: a file change may happen at once and cancels nothing",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         // The canceller stands for its action: it is registered, cancelled and unregistered by
         // it, so each action needs one of its own.
         Canceller console, layout;
         EXPECT_TRUE(tracker.register_action(console, true));
         EXPECT_TRUE(tracker.register_action(layout, true));
         EXPECT_TRUE(tracker.start_file_change());
         EXPECT_FALSE(console.cancelled());
         EXPECT_FALSE(layout.cancelled());
         EXPECT_EQ(emitted.take(), Emitted{});
     }},
    {"two blocking actions: both cancelled; the second to leave allows the change",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         Canceller check, evaluation, console;
         EXPECT_TRUE(tracker.register_action(check, false));
         EXPECT_EQ(emitted.take(), Emitted{"file_change_disallowed"});
         EXPECT_TRUE(tracker.register_action(evaluation, false));
         EXPECT_TRUE(tracker.register_action(console, true));
         EXPECT_EQ(emitted.take(), Emitted{});
         // False tells the caller to wait for file_change_can_occur. Cancelling only asks the
         // actions to stop; both still count until they unregister.
         EXPECT_FALSE(tracker.start_file_change());
         EXPECT_TRUE(check.cancelled());
         EXPECT_TRUE(evaluation.cancelled());
         EXPECT_FALSE(console.cancelled());
         tracker.unregister_action(check);
         EXPECT_EQ(emitted.take(), Emitted{});
         tracker.unregister_action(evaluation);
         EXPECT_EQ(emitted.take(), Emitted{"file_change_can_occur"});
         // The console action is still registered here, yet it holds nothing up, being
         // non-blocking.
         EXPECT_TRUE(tracker.start_file_change());
     }},
    {"a pending file change refuses blocking actions only, until the new session",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         Canceller check, console;
         // With nothing registered the answer is yes at once, but the change stays pending until
         // new_session_created, and that is why the check is refused next.
         EXPECT_TRUE(tracker.start_file_change());
         EXPECT_FALSE(tracker.register_action(check, false));
         EXPECT_TRUE(tracker.register_action(console, true));
         EXPECT_EQ(emitted.take(), Emitted{});
         ProcessCompiler::CSP::CSPSession session;
         tracker.new_session_created(session);
         EXPECT_EQ(emitted.take(), Emitted{"session_created"});
         EXPECT_TRUE(tracker.register_action(check, false));
         // The refused attempt left no entry, so this is again the first blocking action and is
         // announced as such.
         EXPECT_EQ(emitted.take(), Emitted{"file_change_disallowed"});
     }},
    {"the last blocking action leaving says so also without a pending change",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         Canceller check;
         EXPECT_TRUE(tracker.register_action(check, false));
         tracker.unregister_action(check);
         // The extra parentheses keep the commas within the braces from splitting the macro's
         // arguments.
         EXPECT_EQ(emitted.take(), (Emitted{"file_change_disallowed", "file_change_can_occur"}));
         tracker.unregister_action(check); // unknown now: ignored
         EXPECT_EQ(emitted.take(), Emitted{});
     }},
    {"file_change_disallowed comes with the first blocking action only",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         Canceller first, second, console;
         // The non-blocking action comes first to show that it does not count as the first
         // blocking one.
         EXPECT_TRUE(tracker.register_action(console, true));
         EXPECT_EQ(emitted.take(), Emitted{});
         EXPECT_TRUE(tracker.register_action(first, false));
         EXPECT_TRUE(tracker.register_action(second, false));
         EXPECT_EQ(emitted.take(), Emitted{"file_change_disallowed"});
     }},
    {"one canceller registered twice is one entry",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         Canceller check;
         EXPECT_TRUE(tracker.register_action(check, false));
         EXPECT_TRUE(tracker.register_action(check, false));
         EXPECT_EQ(emitted.take(), Emitted{"file_change_disallowed"});
         // One call must undo both registrations. If they were counted, one would remain, no
         // signal would come, and start_shutdown below would return false.
         tracker.unregister_action(check);
         EXPECT_EQ(emitted.take(), Emitted{"file_change_can_occur"});
         EXPECT_TRUE(tracker.start_shutdown());
     }},
    {"shut-down cancels every action, refuses new ones, and a second request only answers",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         Canceller check, console, late;
         EXPECT_TRUE(tracker.register_action(check, false));
         EXPECT_TRUE(tracker.register_action(console, true));
         // Drops the file_change_disallowed of the registration, so that the next take() holds the
         // signals of the shut-down alone.
         emitted.take();
         EXPECT_FALSE(tracker.start_shutdown());
         EXPECT_TRUE(check.cancelled());
         EXPECT_TRUE(console.cancelled());
         EXPECT_EQ(emitted.take(), Emitted{"shutdown_requested"});
         // Even a non-blocking action is refused now, unlike during a pending file change.
         EXPECT_FALSE(tracker.register_action(late, true));
         EXPECT_FALSE(tracker.start_shutdown());
         EXPECT_EQ(emitted.take(), Emitted{});
         // The shut-down waits for non-blocking actions as well as blocking ones; the check is
         // still registered, so nothing is emitted yet.
         tracker.unregister_action(console);
         EXPECT_EQ(emitted.take(), Emitted{});
         tracker.unregister_action(check);
         // The check was the last action of all and also the last blocking one, so both signals
         // come, the one for the shut-down first.
         EXPECT_EQ(emitted.take(), (Emitted{"shutdown_can_occur", "file_change_can_occur"}));
         // The answer is now true, but shutdown_requested is not repeated: it belongs to the first
         // request only.
         EXPECT_TRUE(tracker.start_shutdown());
         EXPECT_EQ(emitted.take(), Emitted{});
     }},
    {"shut-down with nothing running may close at once",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         EXPECT_TRUE(tracker.start_shutdown());
         EXPECT_EQ(emitted.take(), Emitted{"shutdown_requested"});
     }},
    {"sessions A, B, C have ages 2, 1, 0; one never told of is older than all",
     [](SessionActionTracker& tracker, TrackerSignals& emitted) {
         ProcessCompiler::CSP::CSPSession a, b, c, unknown;
         tracker.new_session_created(a);
         tracker.new_session_created(b);
         tracker.new_session_created(c);
         EXPECT_EQ(emitted.take(), (Emitted{"session_created", "session_created", "session_created"}));
         // The age is the number of other sessions announced since: b and c came after a, which
         // makes 2.
         EXPECT_EQ(tracker.session_age(a), 2);
         EXPECT_EQ(tracker.session_age(b), 1);
         EXPECT_EQ(tracker.session_age(c), 0);
         // An unknown session gets the number of known ones, here 3, one more than the oldest
         // known age.
         EXPECT_EQ(tracker.session_age(unknown), 3);
         // The entry moves to the end and is not doubled: the order becomes b, c, a, so c goes
         // from 0 to 1.
         tracker.new_session_created(a); // the same address again is the newest
         EXPECT_EQ(tracker.session_age(a), 0);
         EXPECT_EQ(tracker.session_age(c), 1);
     }},
};

TEST(SessionActionTracker, Scenarios)
{
    for (Scenario const& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Each row needs a new tracker, since a shut-down once requested would make it refuse the
        // actions of the rows that follow.
        SessionActionTracker tracker;
        // Connected before the first step, so no signal is missed, and declared after the tracker,
        // so it is destroyed before it.
        TrackerSignals emitted(tracker);
        scenario.run(tracker, emitted);
    }
}

} // namespace
} // namespace Corvane::GUI
