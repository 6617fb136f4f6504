/*
 * Compares, hashes and prints script events through their bridge handle alone, so equal events
 * always give equal hashes.
 */
#include "cspm/csp_event.h"

#include "cspm/csp_session.h"
#include "cspm/handle_hash.h"
#include "cspm/printer_width.h"

namespace Corvane::ProcessCompiler::CSP {

bool CSPEvent::operator==(Event const& other) const
{
    // The kind is compared first because the static cast is valid only for another CSPEvent; the
    // order of the operands matters.
    return other.kind() == kind() && static_cast<CSPEvent const&>(other).handle() == handle();
}

std::uint64_t CSPEvent::hash_code() const
{
    return handle_hash(handle());
}

SessionPrinter& CSPEvent::pretty_print(SessionPrinter& printer) const
{
    return printer << csp_session(*printer.state())
                          .internal_pretty_print(&cspm_pretty_print_event, handle(), printer.abbreviated(),
                                                 bridge_line_width(printer));
}

} // namespace Corvane::ProcessCompiler::CSP
