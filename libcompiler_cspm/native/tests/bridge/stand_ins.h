#pragma once
// Test stand-ins for the CSPM session's callbacks: they make small records of what the bridge asked
// for (events, process names, assertions and the options applied to them) and count what is made and
// freed, so the bridge is tested without the CSPM session library.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "cspm/flat_interface.h"

namespace Corvane::CSPMBridge::Testing {

// An event or process name made by the bridge's allocators; owns its handle.
struct StandInObject {
    cspm_handle handle;
};

// An assertion made through the assertion callbacks; owns its handles and its inner assertion.
struct StandInAssertion {
    std::string kind; // "refinement", "deadlock free", ..., "not"
    uint32_t model = 0;
    std::string location, text;
    std::vector<cspm_handle> handles; // the expressions it was given
    size_t traceLength = 0;
    std::vector<std::string> options; // "tau priority", "partial order default", "partial order fast"
    StandInAssertion* inner = nullptr;
};

// Process-wide counters and settings of the stand-ins. Any thread may call them.
struct StandIns {
    std::atomic<int> eventsMade{0}, eventsFreed{0}, namesMade{0}, namesFreed{0}, assertionsLive{0};
    std::atomic<int> cancellerPolls{0};
    std::mutex mutex;
    std::vector<std::string> calls; // every assertion callback, in order
    std::string refusedMode;        // a known mode the stand-in refuses as well
    bool failEvents = false;        // the event conversion answers null

    static StandIns& instance();
    void reset();
    void log(std::string call);
};

// A canceller the test fires.
struct TestCanceller {
    std::atomic<bool> fired{false};
};

} // namespace Corvane::CSPMBridge::Testing
