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

// A number read from the front of the text; nothing when none can be read.
bool read_number(std::string const& text, double& number)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    return static_cast<bool>(in >> number);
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

std::uint64_t parse_bytes_quantity(std::string const& text)
{
    if (text.empty())
        return 0;
    std::string number_text = text.substr(0, text.size() - 1);
    char unit = text.back();
    if (unit == '%') {
        double percentage = 0;
        if (!read_number(number_text, percentage) || percentage <= 0)
            return 0;
        return to_bytes(percentage / 100 * static_cast<double>(free_physical_memory()));
    }
    if (unit == 'B') {
        if (number_text.empty())
            return 0;
        unit = number_text.back();
        if (unit != 'M' && unit != 'G' && unit != 'T')
            return 0;
        number_text.pop_back();
    }
    if (unit == 'M' || unit == 'G' || unit == 'T') {
        double number = 0;
        if (!read_number(number_text, number) || number < 0)
            return 0;
        double const multiplier = unit == 'M' ? 1e6 : unit == 'G' ? 1e9 : 1e12;
        return to_bytes(number * multiplier);
    }
    unsigned long bytes = 0;
    if (!read_option_text(text, bytes))
        return 0;
    return bytes;
}

} // namespace Corvane
