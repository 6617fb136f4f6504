#pragma once
// An event of a CSPM script: a thin object over the bridge's handle of the event value. The bridge
// makes one per distinct event of a session, so events compare and hash by handle; they print through
// the bridge in the script's notation.
#include "cspm/owned_handle.h"
#include "processes/event.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers (the bridge holds one reference until its session is freed);
// immutable, so any thread may compare, hash or print it while its session lives.
class CSPEvent : public Event {
public:
    // Takes the handle over; releases it when the event dies.
    explicit CSPEvent(cspm_handle handle) : handle_(handle) {}

    cspm_handle handle() const { return handle_.get(); }

    std::uint8_t kind() const override { return 1; }
    // Equal to another CSPM event over the same handle; never equal to an event of another kind.
    bool operator==(Event const& other) const override;
    bool operator!=(Event const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    // The printer's state must be the CSPSession that made the event.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    OwnedHandle handle_;
};

// The object behind an event pointer that crossed the flat interface.
inline CSPEvent* csp_event(void* event)
{
    return static_cast<CSPEvent*>(event);
}

} // namespace Corvane::ProcessCompiler::CSP
