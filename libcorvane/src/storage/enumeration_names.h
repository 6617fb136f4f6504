#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

namespace Corvane {

// Text form shared by the storage enumerations: the value is the index of its
// name. Writing an unknown value writes nothing; reading takes one word and
// matches it exactly (with case), else sets the fail bit and keeps the value.
template <std::size_t N>
std::ostream& write_enumeration_name(std::ostream& out, std::array<char const*, N> const& names, unsigned value)
{
    if (value < N)
        out << names[value];
    return out;
}

template <typename Enumeration, std::size_t N>
std::istream& read_enumeration_name(std::istream& in, std::array<char const*, N> const& names, Enumeration& value)
{
    std::string word;
    if (!(in >> word))
        return in;
    for (std::size_t i = 0; i < N; ++i) {
        if (word == names[i]) {
            value = static_cast<Enumeration>(i);
            return in;
        }
    }
    in.setstate(std::ios_base::failbit);
    return in;
}

} // namespace Corvane
