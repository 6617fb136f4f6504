#pragma once

// The base of the structural compressors of the key stores (B-tree nodes, LSM
// tables). Both write values together and keys with the prefix they share with
// the key before removed (write_prefix_coded_records in key_words.h); the base
// offers the prefix measure under the name both compressors give it.

#include "storage/compression.h"
#include "storage/key_words.h"

namespace Corvane {

// Abstract; same ownership and threading as Compression.
class PrefixCodedCompression : public Compression {
public:
    // The number of equal leading bytes of two byte strings, at most `limit`.
    static unsigned int common_prefix(unsigned char const* a, unsigned char const* b, unsigned int limit)
    {
        return common_byte_prefix(a, b, limit);
    }
};

} // namespace Corvane
