#pragma once
// The line width the bridge prints for: the printer's own, with "no limit" (a negative width) passed
// as the widest line the bridge's signed width can hold.
#include <cstdint>
#include <limits>

#include "pretty_printer/session_printer.h"

namespace Corvane::ProcessCompiler::CSP {

inline std::uint32_t bridge_line_width(SessionPrinter const& printer)
{
    return printer.width() < 0 ? static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) :
                                 static_cast<std::uint32_t>(printer.width());
}

} // namespace Corvane::ProcessCompiler::CSP
