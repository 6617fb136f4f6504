#pragma once

// The structural compressor of B-tree node blocks, run by the block cache ahead
// of its general compressor when it evicts a node. A node becomes its 8 header
// bytes, its n values in order, its first key whole, each later key as the count
// of leading bytes it shares with the key before (one byte, at most 255) and its
// remaining bytes, and for an internal node its n + 1 child references. The zero
// tail of partly filled nodes and the long shared prefixes of sorted packed
// states disappear.

#include "storage/btree.h"
#include "storage/prefix_coded_compression.h"

namespace Corvane {

// Owned by the block cache of the trees whose blocks it compresses; the context
// of every call is the BTree that owns the block. One thread at a time.
class BTree::NodeCompression : public PrefixCodedCompression {
public:
    ~NodeCompression() override = default;
    std::uint32_t maximum_compressed_size(std::uint32_t block_size) const override;
    std::uint32_t compress_block(void const* source, void* target, std::uint32_t length, std::uint32_t capacity,
                                 void const* context) override;
    void uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                          void const* context) override;
};

} // namespace Corvane
