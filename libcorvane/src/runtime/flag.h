#pragma once

#include <cstdint>
#include <iosfwd>

namespace Corvane {

// An on/off option value.
enum class Flag : std::uint8_t { off = 0, on = 1 };

// Writes "on" or "off".
std::ostream& operator<<(std::ostream& out, Flag const& flag);
// Reads one word: "on" or "true" is on, "off" or "false" is off; any other word
// sets the fail bit and keeps the value.
std::istream& operator>>(std::istream& in, Flag& flag);

} // namespace Corvane
