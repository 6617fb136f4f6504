/*
 * Turns script values, engine texts and byte counts into QStrings. qpretty_print lets a printer
 * write into a string stream through the print_value overload that fits the value's type, then
 * decodes the collected text with to_qstring. The template's body is visible only here, so other
 * sources can link only the instantiations listed at the end. A new value type needs a line there,
 * and its own print_value if the printer cannot stream it.
 */
#include "core/pretty_print.h"

#include <cstring>
#include <sstream>

#include "lts/bit_set.h"
#include "lts/machine.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

using PrettyPrinter::detail::Event;
using PrettyPrinter::detail::ProcessName;
using PrettyPrinter::detail::ProcessOperator;
using PrettyPrinter::detail::ProcessOperatorDescription;
using ProcessCompiler::SessionPrinter;

// The kinds whose printing is skipped altogether when the budget is 0.
template <class Value>
constexpr bool skipped_without_budget = true;
// With a budget of 0 an operator still reaches the printer, whereas an event or a machine gives an
// empty text at once.
template <>
constexpr bool skipped_without_budget<ProcessOperator> = false;
template <>
constexpr bool skipped_without_budget<ProcessOperatorDescription> = false;

// The fallback for tokens the printer streams itself. The non-template overloads below are
// preferred for processes, event sets and machines.
template <class Token>
void print_value(SessionPrinter& printer, Token const& token)
{
    printer << token;
}

void print_value(SessionPrinter& printer, boost::intrusive_ptr<ProcessCompiler::Process> const& process)
{
    process->pretty_print(printer);
}

void print_value(SessionPrinter& printer, BitSet const& events)
{
    printer << PrettyPrinter::detail::EventSet{events};
}

void print_value(SessionPrinter& printer, boost::intrusive_ptr<Machine> const& machine)
{
    unsigned int const name = printer.state()->machine_name(machine);
    if (name == 0)
        printer << "(Unnamed)";
    else
        printer << ProcessName{name};
}

} // namespace

QString to_qstring(std::string const& text)
{
    // The search for a NUL stops at size(), so a text without one is decoded whole.
    return QString::fromUtf8(text.data(), static_cast<int>(::strnlen(text.data(), text.size())));
}

QString format_bytes(unsigned long bytes)
{
    double x = static_cast<double>(bytes);
    int decimals = 0;
    char const* unit = "B";
    // The unit is chosen before rounding, in steps of 1000: 1234567890 gives "1.23 GB", but 999999
    // becomes 999.999 and prints as "1000 KB", not "1 MB".
    if (x >= 1e9) {
        x /= 1e9;
        decimals = 2;
        unit = "GB";
    } else if (x >= 1e6) {
        x /= 1e6;
        unit = "MB";
    } else if (x >= 1e3) {
        x /= 1e3;
        unit = "KB";
    }
    // QString::number ignores the locale: the point is always ".".
    return QStringLiteral("%1 %2").arg(QString::number(x, 'f', decimals), QLatin1String(unit));
}

template <class State, class Value>
QString qpretty_print(Value const& value, State state, bool wrap, bool abbreviate, std::int32_t max_length)
{
    if (max_length == 0 && skipped_without_budget<Value>)
        return QString();
    std::ostringstream text;
    {
        // The inner block destroys the printer before the stream is read, so whatever it writes up
        // to its end is in the text. A width of -1 stands for no wrapping.
        PrettyPrinter::PrettyPrinter<State> printer(text, state, true, abbreviate, wrap ? 80 : -1);
        printer.set_remaining(max_length);
        print_value(printer, value);
        printer.flush_atoms(false);
    }
    return to_qstring(text.str());
}

template QString qpretty_print(Event const&, SessionState, bool, bool, std::int32_t);
template QString qpretty_print(ProcessName const&, SessionState, bool, bool, std::int32_t);
template QString qpretty_print(ProcessOperator const&, SessionState, bool, bool, std::int32_t);
template QString qpretty_print(ProcessOperatorDescription const&, SessionState, bool, bool, std::int32_t);
template QString qpretty_print(boost::intrusive_ptr<ProcessCompiler::Process> const&, SessionState, bool, bool,
                               std::int32_t);
template QString qpretty_print(BitSet const&, SessionState, bool, bool, std::int32_t);
template QString qpretty_print(boost::intrusive_ptr<Machine> const&, SessionState, bool, bool, std::int32_t);

} // namespace Corvane::GUI
