#include "storage/compression.h"

#include "storage/enumeration_names.h"

#include <array>
#include <istream>
#include <ostream>

namespace Corvane {

namespace {

constexpr std::array<char const*, 6> compression_type_names{"Default", "DefaultHigh", "LZ4",
                                                            "LZ4HC",   "None",        "Zip"};

} // namespace

std::ostream& operator<<(std::ostream& out, Compression::Type const& type) {
    return write_enumeration_name(out, compression_type_names, static_cast<unsigned>(type));
}

std::istream& operator>>(std::istream& in, Compression::Type& type) {
    return read_enumeration_name(in, compression_type_names, type);
}

} // namespace Corvane
