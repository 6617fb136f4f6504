#pragma once

// Display texts of the graphical program: script values printed with the process
// compiler's pretty printer, UTF-8 texts of the engine and the compiler, and byte
// counts. Plain text only: no colour escapes, no markup, nothing escaped; windows
// that show it as rich text wrap it in their own markup.

#include <cstdint>
#include <string>

#include <QString>

#include "pretty_printer/session_printing.h"

namespace Corvane {
class BitSet;
class Machine;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// The text decoded from UTF-8, up to the first NUL byte.
QString to_qstring(std::string const& text);

// "%1 %2": the count in gigabytes with two decimals from 1e9 on (there is no
// larger unit), else in megabytes, kilobytes or bytes without decimals; the
// decimal point is "." whatever the user's locale.
QString format_bytes(unsigned long bytes);

// The value printed through the session's printer. `wrap` breaks lines at 80
// columns; `abbreviate` prints the bulky arguments of processes as "…";
// `max_length` is the character budget (-1 none): the piece that uses it up is
// printed whole and nothing after it. The text never ends with a line break.
//
// Instantiated for State = ProcessCompiler::Session const* and the values
// PrettyPrinter::detail::Event, detail::ProcessName, detail::ProcessOperator,
// detail::ProcessOperatorDescription, boost::intrusive_ptr<ProcessCompiler::Process>,
// BitSet (an event set) and boost::intrusive_ptr<Machine> (the machine's name
// in the session, or "(Unnamed)"). The session must outlive the call; any
// thread may call it.
template <class State, class Value>
QString qpretty_print(Value const& value, State state, bool wrap, bool abbreviate, std::int32_t max_length);

using SessionState = ProcessCompiler::Session const*;

extern template QString qpretty_print(PrettyPrinter::detail::Event const&, SessionState, bool, bool, std::int32_t);
extern template QString qpretty_print(PrettyPrinter::detail::ProcessName const&, SessionState, bool, bool,
                                      std::int32_t);
extern template QString qpretty_print(PrettyPrinter::detail::ProcessOperator const&, SessionState, bool, bool,
                                      std::int32_t);
extern template QString qpretty_print(PrettyPrinter::detail::ProcessOperatorDescription const&, SessionState, bool,
                                      bool, std::int32_t);
extern template QString qpretty_print(boost::intrusive_ptr<ProcessCompiler::Process> const&, SessionState, bool, bool,
                                      std::int32_t);
extern template QString qpretty_print(BitSet const&, SessionState, bool, bool, std::int32_t);
extern template QString qpretty_print(boost::intrusive_ptr<Machine> const&, SessionState, bool, bool, std::int32_t);

} // namespace Corvane::GUI
