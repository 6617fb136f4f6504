#pragma once
// A stand-in for the evaluator bridge in the CSPM session's tests: the entry points of the flat
// interface over canned values and scripted statuses. Handles are small records the stub counts, so a
// test sees every handle released exactly once; events are made once per name and session through the
// session's own callbacks, as the bridge makes them; evaluations run a hook the test sets (to fire a
// canceller, to fail, to wait), and every entry point checks that its outputs were preset.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cspm/flat_interface.h"

namespace Corvane {
class Canceller;
}

namespace Corvane::ProcessCompiler::CSP::Testing {

// What a stub handle stands for: its kind ("session", "thread", "event", "name", "expression",
// "process") and its text.
struct StubValue {
    std::string kind;
    std::string text;
};

// One process-wide stub; its scripts are set by the test thread before the calls, its records read
// after them. Any thread may call the entry points.
class BridgeStub {
public:
    static BridgeStub& instance();
    // Forgets scripts, records and handles (for a new test).
    void reset();

    cspm_handle new_handle(std::string kind, std::string text);
    // Counts one more holder of the handle's value, so two objects may own one handle value.
    void share(cspm_handle handle);
    StubValue value(cspm_handle handle) const;
    void release(cspm_handle handle);
    long live_handles() const;
    long handles_made() const;
    // Double releases, outputs not preset, unknown handles.
    std::vector<std::string> faults() const;
    void fault(std::string text);
    void count_call(std::string const& entry);
    int calls(std::string const& entry) const;

    // The CSPEvent of the named event of a session, or of the session of a thread handle (made on
    // first use).
    void* event(cspm_handle session, std::string const& name);
    void add_thread(cspm_handle thread, cspm_handle session);
    // Frees a session's events, as the bridge does when the session is freed.
    void free_events(cspm_handle session);

    // Scripts.
    cspm_status load_status = 0;
    std::string error_text = "stub error";
    std::vector<std::string> files_read;
    std::vector<std::string> warnings;
    // Makes the assertions of a load, given the CSPSession pointer.
    std::function<std::vector<void*>(void* csp_session)> make_assertions;
    std::vector<std::pair<std::string, std::string>> print_statements; // (expression, location)
    std::int32_t statement_kind = 2;
    // Runs inside every evaluation entry point; a nonzero result fails the evaluation with error_text.
    std::function<cspm_status(Canceller* canceller)> during_evaluation;
    // Runs inside the loads, on the loading thread, with the CSPSession pointer-free session handle.
    std::function<void(cspm_handle session)> during_load;
    // Builds the result of a whole-graph construction (default: STOP), given the CSPSession pointer.
    std::function<void*(void* csp_session)> construct;
    std::vector<std::string> last_strings_loaded;
    std::uint32_t last_record_stack_traces = 2;

private:
    mutable std::mutex mutex_;
    std::multiset<cspm_handle> live_;
    long made_ = 0;
    std::vector<std::string> faults_;
    std::map<std::string, int> calls_;
    std::map<cspm_handle, std::map<std::string, void*>> events_;
    std::map<cspm_handle, std::string> thread_errors_;
    std::map<cspm_handle, cspm_handle> thread_sessions_;

    friend void set_thread_error(cspm_handle thread, std::string text);
    friend std::string thread_error(cspm_handle thread);
};

void set_thread_error(cspm_handle thread, std::string text);
std::string thread_error(cspm_handle thread);

} // namespace Corvane::ProcessCompiler::CSP::Testing
