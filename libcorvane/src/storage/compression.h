#pragma once

#include <cstdint>
#include <iosfwd>

namespace Corvane {

// Block compressors. The compressor kinds are chosen by name through the
// storage options, so their text form lives with them.
class Compression {
public:
    enum class Type : std::uint8_t { Default = 0, DefaultHigh = 1, LZ4 = 2, LZ4HC = 3, None = 4, Zip = 5 };
};

// Writes the name of the type; nothing for a value outside the enumeration.
std::ostream& operator<<(std::ostream& out, Compression::Type const& type);
// Reads one word; anything but an exact name sets the fail bit and keeps the value.
std::istream& operator>>(std::istream& in, Compression::Type& type);

} // namespace Corvane
