#pragma once

// The structural compressor of LSM-tree table blocks, run by the block cache
// ahead of its general compressor when it evicts a table. A table becomes its
// 8 header bytes, its n values in order, its first key whole and each later key
// as the count of leading bytes it shares with the key before (one byte, at
// most 255) and its remaining bytes: the same coding as B-tree nodes, without
// child references.

#include "storage/prefix_coded_compression.h"
#include "storage/lsm_tree.h"

namespace Corvane {

// Owned by the block cache of the trees whose tables it compresses; the context
// of every call is the LSMTree that owns the block. One thread at a time.
class LSMTree::TableCompression : public PrefixCodedCompression {
public:
    ~TableCompression() override = default;
    std::uint32_t maximum_compressed_size(std::uint32_t length) const override;
    std::uint32_t compress_block(void const* source, void* target, std::uint32_t length, std::uint32_t capacity,
                                 void const* context) override;
    // Rebuilds the header and the records; the rest of the block is left as it was.
    void uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                          void const* context) override;
};

} // namespace Corvane
