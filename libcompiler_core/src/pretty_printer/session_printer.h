#pragma once

// The printer over a session, through which events, event sets, process names
// and processes print in the script's own notation, and the base of everything
// that prints through it.

#include "pretty_printer/pretty_printer.h"

namespace Corvane::ProcessCompiler {

class Session;

using SessionPrinter = PrettyPrinter::PrettyPrinter<Session const*>;
using SessionPrintable = PrettyPrinter::PrettyPrintable<Session const*>;

} // namespace Corvane::ProcessCompiler
