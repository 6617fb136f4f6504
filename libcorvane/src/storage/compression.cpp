/*
 * Maps the compression types to the compressors that implement them and to the words that name
 * them in text. The factory covers the three concrete general types, and both stream operators go
 * through one name table.
 */
#include "storage/compression.h"

#include <array>
#include <istream>
#include <ostream>
#include <sstream>

#include "runtime/fatal_error.h"
#include "storage/enumeration_names.h"
#include "storage/lz4_compression.h"
#include "storage/zlib_compression.h"

namespace Corvane {

namespace {

// Indexed by the numeric value of Type, so the order must follow the enumeration: LZ4 is 2 and
// finds the third entry.
constexpr std::array<char const*, 6> compression_type_names{"Default", "DefaultHigh", "LZ4", "LZ4HC", "None", "Zip"};

} // namespace

std::unique_ptr<Compression> Compression::make(Type type)
{
    switch (type) {
    case Type::LZ4: return std::make_unique<LZ4Compression>();
    case Type::LZ4HC: return std::make_unique<LZ4HCCompression>();
    case Type::Zip: return std::make_unique<ZlibCompression>();
    default: break;
    }
    std::ostringstream message;
    // The number is added because a type outside the enumeration has no name to print.
    message << "No block compressor is made for the compression type \"" << type << "\" ("
            << static_cast<unsigned>(type) << ").";
    panic(message.str());
}

void Compression::corrupt_block(std::string const& compressor)
{
    system_error(compressor + ": a stored block is corrupt and cannot be decompressed.", 0);
}

std::ostream& operator<<(std::ostream& out, Compression::Type const& type)
{
    return write_enumeration_name(out, compression_type_names, static_cast<unsigned>(type));
}

std::istream& operator>>(std::istream& in, Compression::Type& type)
{
    return read_enumeration_name(in, compression_type_names, type);
}

} // namespace Corvane
