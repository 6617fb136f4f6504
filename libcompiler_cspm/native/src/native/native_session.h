#pragma once
// The bridge's session record and the runners every entry point does its work through. A record is an
// immutable value kept in a cell behind the session handle; an action works on a copy and the runner
// decides what the cell receives: the new record on success, the old one (with the error stored) on
// failure. So no failure crosses the flat interface as anything but a status, and a failed load leaves
// the previous script usable. Runners that allow no failure end the process with the fatal stop.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cspm/flat_interface.h"
#include "native/unique_stable_ptr_allocator.h"
#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/names/session.h"
#include "scriptfront/syntax/error.h"

namespace Corvane::CSPMBridge {

// One state of a bridge session. Copying shares the front-end session value and the two allocators.
struct NativeSession {
    ScriptFront::Session cspmSession;
    // The front-end session as the last successful load left it: its assertions and print statements
    // are the loaded file's. Absent until a load succeeds.
    std::optional<ScriptFront::Session> currentFile;
    std::vector<ScriptFront::ErrorMessage> warnings; // not yet handed out
    std::optional<ScriptFront::FrontEndError> storedError;
    std::shared_ptr<UniqueStablePtrAllocator> eventAllocator;
    std::shared_ptr<UniqueStablePtrAllocator> nameAllocator;
};

// What a session handle refers to: the current record. Reads and writes are atomic; calls on one
// handle must not overlap (the CSPM session serialises them), or one update may be lost.
class SessionCell {
public:
    explicit SessionCell(NativeSession record) : record_(std::move(record)) {}

    NativeSession read() const;
    void write(NativeSession record) const;

private:
    mutable std::mutex mutex_;
    mutable NativeSession record_;
};

// The record an action works on, offered to front-end steps as their session interface. Belongs to the
// runner that made it, on one thread.
class SessionAction : public ScriptFront::CSPMMonad {
public:
    explicit SessionAction(NativeSession record) : record_(std::move(record)) {}

    NativeSession& record() { return record_; }

    const ScriptFront::Session& getSession() const override { return record_.cspmSession; }
    void setSession(ScriptFront::Session session) override { record_.cspmSession = std::move(session); }
    void handleWarnings(std::vector<ScriptFront::ErrorMessage> warnings) override
    {
        record_.warnings = std::move(warnings);
    }

    // The compiler object of a front-end event, and of a process name (made on first request).
    void* cEventForValue(const ScriptFront::Value& event);
    void* cProcNameForValue(const ScriptFront::Value& name);

private:
    NativeSession record_;
};

using Action = std::function<void(SessionAction&)>;

// A new session handle over `record`, and the cell behind a handle (a front-end panic for a handle that
// is no session).
cspm_handle newSessionHandle(NativeSession record);
std::shared_ptr<const SessionCell> sessionCell(cspm_handle handle);

// 0 and the new record on success; 1 and the old record with the error stored on failure.
uint32_t runSession(cspm_handle handle, const Action& action);
inline uint32_t runSessionThread(cspm_handle handle, const Action& action)
{
    return runSession(handle, action);
}
// The new record, or the fatal stop.
uint32_t runSessionNoErrors(cspm_handle handle, const Action& action);
// The cell is left as it was; a failure is the fatal stop.
void runSessionNoAlterations(cspm_handle handle, const Action& action);
// Runs a step that touches no session; a failure is the fatal stop.
void noErrors(const std::function<void()>& step);

// Ends the process: three lines on standard error (the panic line, the error's text, "Terminating"),
// then abort.
[[noreturn]] void fatalStop(const std::string& errorText);

// Runs `action` so that it can be abandoned when `canceller` (a Corvane::Canceller, null for never)
// fires: a watcher polls the canceller every 100 ms and raises the flag the action's evaluations poll.
// An abandoned action leaves the record as it was and the call succeeds; the C side learns of the
// cancellation from its own canceller. Errors of the action pass on to the enclosing runner.
void allowCancellation(SessionAction& session, void* canceller,
                       const std::function<void(SessionAction&, const ScriptFront::CancellationFlag*)>& action);

} // namespace Corvane::CSPMBridge

namespace Corvane::CSPMBridge {

// The body of an exported entry point: no exception leaves it; one that escapes the runners (a bridge
// bug) is the fatal stop, naming the entry point.
template <class F>
auto exported(const char* entryPoint, F&& body) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception& e) {
        fatalStop(std::string(entryPoint) + ": " + e.what());
    } catch (...) {
        fatalStop(std::string(entryPoint) + ": unknown failure");
    }
}

} // namespace Corvane::CSPMBridge
