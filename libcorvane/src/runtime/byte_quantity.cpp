#include "runtime/byte_quantity.h"

#include "runtime/option_text.h"
#include "runtime/system_resources.h"

#include <iomanip>
#include <limits>
#include <sstream>

namespace Corvane {

namespace {

struct Unit {
    double size;
    char const* name;
    int decimals;
};

constexpr Unit units[] = {{1e12, "TB", 2}, {1e9, "GB", 2}, {1e6, "MB", 0}, {1e3, "KB", 0}, {1, "B", 0}};

// A number read from the front of the text (with `whole`, the text must hold nothing else); false
// when none can be read.
bool read_number(std::string const& text, double& number, bool whole)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    return static_cast<bool>(in >> number) && (!whole || only_space_left(in));
}

// Truncates to a byte count; quantities beyond the range of the count saturate.
std::uint64_t to_bytes(double bytes)
{
    constexpr double limit = 18446744073709551616.0; // 2^64
    if (bytes >= limit)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

} // namespace

std::string format_bytes(unsigned long bytes)
{
    double const value = static_cast<double>(bytes);
    Unit const* unit = units;
    while (value < unit->size && unit->size > 1)
        ++unit;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(unit->decimals) << value / unit->size << unit->name;
    return out.str();
}

namespace {

// The quantity; with `whole`, nothing when the text is more than one quantity (the syntax is that of
// parse_bytes_quantity, whose failures give 0 either way).
std::optional<std::uint64_t> bytes_quantity(std::string text, bool whole)
{
    std::optional<std::uint64_t> const unreadable = whole ? std::nullopt : std::optional<std::uint64_t>(0);
    if (whole)
        text.erase(text.find_last_not_of(" \t\n") + 1);
    if (text.empty())
        return unreadable;
    std::string number_text = text.substr(0, text.size() - 1);
    char unit = text.back();
    if (unit == '%') {
        double percentage = 0;
        if (!read_number(number_text, percentage, whole))
            return unreadable;
        if (percentage <= 0)
            return 0;
        return to_bytes(percentage / 100 * static_cast<double>(free_physical_memory()));
    }
    if (unit == 'B') {
        if (number_text.empty())
            return unreadable;
        unit = number_text.back();
        if (unit != 'M' && unit != 'G' && unit != 'T')
            return unreadable;
        number_text.pop_back();
    }
    if (unit == 'M' || unit == 'G' || unit == 'T') {
        double number = 0;
        if (!read_number(number_text, number, whole))
            return unreadable;
        if (number < 0)
            return 0;
        double const multiplier = unit == 'M' ? 1e6 : unit == 'G' ? 1e9 : 1e12;
        return to_bytes(number * multiplier);
    }
    unsigned long bytes = 0;
    if (!(whole ? read_whole_option_text(text, bytes) : read_option_text(text, bytes)))
        return unreadable;
    return bytes;
}

} // namespace

std::uint64_t parse_bytes_quantity(std::string const& text)
{
    return *bytes_quantity(text, false);
}

std::optional<std::uint64_t> parse_whole_bytes_quantity(std::string const& text)
{
    return bytes_quantity(text, true);
}

} // namespace Corvane
