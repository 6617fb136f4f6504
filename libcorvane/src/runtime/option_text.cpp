/*
 * Parses unsigned option values through one template. From "12abc" read_option_text takes 12,
 * while read_whole_option_text returns false, though value is then already 12.
 */
#include "runtime/option_text.h"

namespace Corvane {

namespace {

template <typename Unsigned>
bool read_unsigned(std::string const& text, Unsigned& value, bool whole)
{
    std::istringstream in(text);
    // Keeps the global locale's digit grouping out of the parse.
    in.imbue(std::locale::classic());
    in >> std::ws;
    // Extraction would accept "-1" and wrap it to the largest value.
    if (in.peek() == '-')
        return false;
    in >> value;
    // A number too large for the type sets the fail bit.
    return !in.fail() && (!whole || only_space_left(in));
}

} // namespace

bool only_space_left(std::istream& in)
{
    in >> std::ws;
    return in.peek() == std::char_traits<char>::eof();
}

bool read_option_text(std::string const& text, unsigned int& value)
{
    return read_unsigned(text, value, false);
}

bool read_option_text(std::string const& text, unsigned long& value)
{
    return read_unsigned(text, value, false);
}

bool read_whole_option_text(std::string const& text, unsigned int& value)
{
    return read_unsigned(text, value, true);
}

bool read_whole_option_text(std::string const& text, unsigned long& value)
{
    return read_unsigned(text, value, true);
}

} // namespace Corvane
