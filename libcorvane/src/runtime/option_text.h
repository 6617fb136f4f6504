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

// Whether nothing but white space follows what was read from the stream.
bool only_space_left(std::istream& in);

// As read_option_text, but the value must be the whole text (white space around it aside): "1e1",
// "12abc" and "BTree x" are not values. The validators read candidate values so.
bool read_whole_option_text(std::string const& text, unsigned int& value);
bool read_whole_option_text(std::string const& text, unsigned long& value);
// A text value is its whole text, blanks and all: it only has to hold something besides white space.
inline bool read_whole_option_text(std::string const& text, std::string& value)
{
    return read_option_text(text, value);
}
template <typename T>
bool read_whole_option_text(std::string const& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    return !in.fail() && only_space_left(in);
}

} // namespace Corvane
