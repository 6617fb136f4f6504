#pragma once

#include <sstream>
#include <string>

namespace Corvane {

// The text forms of option values. Values are written with the type's stream
// writer and read from the front of a text with its stream reader; both use the
// classic locale, so a process-wide locale cannot change what a value reads as.

template <typename T>
std::string write_option_text(T const& value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Reads an unsigned number from the front of the text (leading white space
// skipped, trailing characters ignored). A minus sign fails instead of wrapping
// round to a huge count.
bool read_option_text(std::string const& text, unsigned int& value);
bool read_option_text(std::string const& text, unsigned long& value);

// Reads a T from the front of the text; false when the reader fails.
template <typename T>
bool read_option_text(std::string const& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    return !in.fail();
}

} // namespace Corvane
