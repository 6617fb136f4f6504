/*
 * Prints a set of script events by gathering their handles into one temporary array and passing it
 * to the bridge in a single call.
 */
#include "cspm/csp_event_set.h"

#include <cstdlib>
#include <memory>

#include "cspm/csp_event.h"
#include "cspm/csp_session.h"
#include "cspm/printer_width.h"
#include "cspm/utf32_text.h"
#include "runtime/fatal_error.h"
#include "runtime/out_of_memory.h"

namespace Corvane::ProcessCompiler::CSP {

SessionPrinter& CSPEventSet::pretty_print(SessionPrinter& printer) const
{
    // Room for at least one handle is requested, since malloc may return null for zero bytes and
    // an empty set would then be reported as out of memory.
    std::unique_ptr<cspm_handle, FreeWithSystemAllocator> const handles(
        static_cast<cspm_handle*>(std::malloc((size() == 0 ? 1 : size()) * sizeof(cspm_handle))));
    if (!handles)
        throw_out_of_memory("allocate", (size() == 0 ? 1 : size()) * sizeof(cspm_handle));
    for (unsigned long i = 0; i < size(); ++i) {
        auto const* event = dynamic_cast<CSPEvent const*>((*this)[i].get());
        CORVANE_ASSERT(event != nullptr);
        handles.get()[i] = event->handle();
    }
    CSPSession const& session = csp_session(*printer.state());
    return printer << take_text(cspm_pretty_print_event_set(
               session.handle(), handles.get(), static_cast<std::uint32_t>(size()), bridge_line_width(printer)));
}

} // namespace Corvane::ProcessCompiler::CSP
