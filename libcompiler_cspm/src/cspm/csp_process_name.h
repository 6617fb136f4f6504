#pragma once
// A process name of a CSPM script (a name, or a name applied to arguments): a thin object over the
// bridge's handle of the name value, compared and hashed by handle and printed through the bridge.
#include "cspm/owned_handle.h"
#include "processes/event.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers (the bridge holds one reference until its session is freed);
// immutable, so any thread may compare, hash or print it while its session lives.
class CSPProcessName : public ProcessName {
public:
    // Takes the handle over; releases it when the name dies.
    explicit CSPProcessName(cspm_handle handle) : handle_(handle) {}

    cspm_handle handle() const { return handle_.get(); }

    std::uint8_t kind() const override { return 0; }
    bool operator==(ProcessName const& other) const override;
    bool operator!=(ProcessName const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::string definition_location() const override;
    // The printer's state must be the CSPSession that made the name.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

private:
    OwnedHandle handle_;
};

// The object behind a process-name pointer that crossed the flat interface.
inline CSPProcessName* csp_process_name(void* name)
{
    return static_cast<CSPProcessName*>(name);
}

} // namespace Corvane::ProcessCompiler::CSP
