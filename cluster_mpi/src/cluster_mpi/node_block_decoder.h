#pragma once

// The checked reading of a node block that another rank sent (the form is in
// remote_buffer.h). A block is untrusted input: every field is checked against
// what this check can hold before anything is decoded, and the LZ4 block must
// decode to exactly the stated length, so a damaged block raises
// DamagedNodeBlock and never reads or writes out of bounds or allocates.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/exception.h"

namespace Corvane::Cluster::MPI {

// "Damaged node block from rank R: " and what is wrong.
class DamagedNodeBlock : public Exception {
public:
    DamagedNodeBlock(std::uint32_t source, std::string const& what)
        : Exception("Damaged node block from rank " + std::to_string(source) + ": " + what)
    {}
};

// One per decoding thread: it owns the buffer the records are decoded into.
class NodeBlockDecoder {
public:
    // The records of one decoded block, in the decoder's buffer until the next decode.
    struct Records {
        std::uint32_t key_size = 0;
        std::uint32_t record_size = 0;
        unsigned char const* bytes = nullptr;
        std::uint32_t length = 0; // a multiple of record_size

        std::uint32_t count() const { return record_size == 0 ? 0 : length / record_size; }
    };

    // The check's key sizes and value size; `decode_size` bytes hold the
    // records of the longest block, and no block is longer than `receive_size`.
    NodeBlockDecoder(std::vector<unsigned int> const& key_sizes, std::uint32_t value_size, std::uint32_t decode_size,
                     std::uint32_t receive_size);

    // Checks the `received` bytes of a block from rank `source` and decodes its records.
    Records decode(void const* message, std::uint64_t received, std::uint32_t source);

private:
    std::vector<unsigned int> key_sizes_;
    std::uint32_t value_size_;
    std::uint32_t receive_size_;
    std::vector<unsigned char> decoded_;
};

} // namespace Corvane::Cluster::MPI
