/*
 * Converts a Flag to and from text, so that what operator<< writes operator>> reads back.
 */
#include "runtime/flag.h"

#include <istream>
#include <ostream>
#include <string>

namespace Corvane {

std::ostream& operator<<(std::ostream& out, Flag const& flag)
{
    return out << (flag == Flag::on ? "on" : "off");
}

std::istream& operator>>(std::istream& in, Flag& flag)
{
    std::string word;
    if (!(in >> word))
        return in;
    // The match is exact and case-sensitive: "On" fails.
    if (word == "on" || word == "true")
        flag = Flag::on;
    else if (word == "off" || word == "false")
        flag = Flag::off;
    else
        in.setstate(std::ios_base::failbit);
    return in;
}

} // namespace Corvane
