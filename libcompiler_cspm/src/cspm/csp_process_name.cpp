/*
 * Identifies a process name by its bridge handle for comparison and hashing, and asks the bridge
 * for the text of its definition's location and for its printed form.
 */
#include "cspm/csp_process_name.h"

#include "cspm/csp_session.h"
#include "cspm/handle_hash.h"
#include "cspm/printer_width.h"
#include "cspm/utf32_text.h"

namespace Corvane::ProcessCompiler::CSP {

bool CSPProcessName::operator==(ProcessName const& other) const
{
    // Names of another kind are unequal before their handle is looked at, which keeps the cast
    // valid.
    return other.kind() == kind() && static_cast<CSPProcessName const&>(other).handle() == handle();
}

std::uint64_t CSPProcessName::hash_code() const
{
    return handle_hash(handle());
}

std::string CSPProcessName::definition_location() const
{
    return take_text(cspm_process_name_location(handle()));
}

SessionPrinter& CSPProcessName::pretty_print(SessionPrinter& printer) const
{
    return printer << csp_session(*printer.state())
                          .internal_pretty_print(&cspm_pretty_print_process_name, handle(), printer.abbreviated(),
                                                 bridge_line_width(printer));
}

} // namespace Corvane::ProcessCompiler::CSP
