#pragma once

// The interface of block compressors and the enumeration that names them in the
// storage options. Blocks leave the block cache compressed (and may be compressed
// again on their way to disk); each compressed block is self-contained, so a
// compressor needs only the uncompressed length to rebuild it. The concrete
// compressors (LZ4, LZ4 high compression, zlib, and the chaining one) live in
// their own files.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace Corvane {

// A block compressor. Each holds working state, so one thread uses it at a time;
// it is owned by the store that made it (or took it over).
class Compression {
public:
    enum class Type : std::uint8_t { Default = 0, DefaultHigh = 1, LZ4 = 2, LZ4HC = 3, None = 4, Zip = 5 };

    Compression() = default;
    Compression(Compression const&) = delete;
    Compression& operator=(Compression const&) = delete;
    virtual ~Compression() = default;

    // The most bytes that compressing `length` bytes can produce.
    virtual std::uint32_t maximum_compressed_size(std::uint32_t length) const = 0;
    // Compresses `length` bytes into at most `capacity` bytes (at least
    // maximum_compressed_size(length)); returns the compressed length. `context`
    // is what the block's user handed the block cache; general compressors ignore it.
    virtual std::uint32_t compress_block(void const* source, void* target, std::uint32_t length, std::uint32_t capacity,
                                         void const* context) = 0;
    // Rebuilds exactly `length` bytes into `target`, reading at most `bound`
    // bytes of `source`. Data that does not rebuild to exactly `length` bytes
    // ends the process with a system error saying the block is corrupt.
    virtual void uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                                  void const* context) = 0;

    // The general compressor of a concrete type: LZ4, LZ4HC or Zip. The other
    // types stand for a choice the caller makes first; passing one is a bug.
    static std::unique_ptr<Compression> make(Type type);

protected:
    // Ends the process: a stored block did not decompress to its length.
    [[noreturn]] static void corrupt_block(std::string const& compressor);
};

// Writes the name of the type; nothing for a value outside the enumeration.
std::ostream& operator<<(std::ostream& out, Compression::Type const& type);
// Reads one word; anything but an exact name sets the fail bit and keeps the value.
std::istream& operator>>(std::istream& in, Compression::Type& type);

} // namespace Corvane
