#pragma once
// Test stand-ins for the CSPM session's callbacks: they make small records of what the bridge asked
// for (events, process names, assertions and the options applied to them) and count what is made and
// freed, so the bridge is tested without the CSPM session library.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cspm/flat_interface.h"

namespace Corvane::CSPMBridge::Testing {

// An event or process name made by the bridge's allocators; owns its handle. `text` is the value
// printed, `id` a number per object in the order made (from 1).
struct StandInObject {
    cspm_handle handle;
    std::string text;
    uint32_t id = 0;
};

// A compiler process made by a creating callback, reference counted as the compiler's are: made with
// no reference, freed when the last one goes. Named processes are one per name object and kept by the
// stand-ins until reset.
struct StandInProcess {
    std::string kind; // "prefix", "external choice", "named", "compressed", ...
    uint32_t arguments = 0; // the operand count given to the creating callback
    std::vector<std::string> data; // the events, sets and numbers it was made with, printed
    std::vector<StandInProcess*> operands; // attached by set_arguments (each holds a reference)
    bool argumentsSet = false;
    uint32_t name = 0; // named processes: the name object's id
    std::string compression; // compressed processes: the compression and its data
    std::atomic<int> references{0};

    void retain() { ++references; }
    void release();
    // "kind(data; operands)", operands described in turn (named processes as "named" and the name).
    std::string describe() const;
};

// The compiler of a whole-graph construction: its table of named processes (each definition holds a
// reference) and the names it has reusable machines for.
struct StandInCompiler {
    std::mutex mutex;
    std::map<uint32_t, StandInProcess*> definitions;
    std::set<std::string> reusable; // names, as printed
    std::atomic<int> concurrentCalls{0}, overlaps{0}; // calls that found another call in progress
    ~StandInCompiler();
};

// The progress a construction reported: every (processes, names) pair in order.
struct StandInTask {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> updates;
    std::pair<uint32_t, uint32_t> last();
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
    std::atomic<int> processesLive{0}, objectsMade{0};
    std::atomic<int> setArgumentsToThrowAt{0}; // the n-th set_arguments from now throws (0: none)
    std::mutex mutex;
    std::vector<std::string> calls; // every assertion callback, in order
    std::string refusedMode; // a known mode the stand-in refuses as well
    bool failEvents = false; // the event conversion answers null
    std::map<void*, StandInProcess*> namedProcesses; // by name object
    std::map<uint32_t, std::string> nameTexts; // every process name made, by id
    std::vector<std::string> compressionCalls; // every compression and sequence callback, in order

    static StandIns& instance();
    void reset();
    void log(std::string call);
};

// A canceller the test fires, or that fires itself at a given poll (answering that poll "not yet"), so
// that it fires while the call that polls it is under way. `firedAt` is written before `fired` is set.
struct TestCanceller {
    std::atomic<bool> fired{false};
    int firesAtPoll = 0; // 0: only the test fires it
    std::atomic<int> polls{0};
    std::chrono::steady_clock::time_point firedAt;
};

} // namespace Corvane::CSPMBridge::Testing
