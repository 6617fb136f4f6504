#include "runtime/option_text.h"

namespace Corvane {

namespace {

template <typename Unsigned>
bool read_unsigned(std::string const& text, Unsigned& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> std::ws;
    if (in.peek() == '-')
        return false;
    in >> value;
    return !in.fail();
}

} // namespace

bool read_option_text(std::string const& text, unsigned int& value)
{
    return read_unsigned(text, value);
}

bool read_option_text(std::string const& text, unsigned long& value)
{
    return read_unsigned(text, value);
}

} // namespace Corvane
