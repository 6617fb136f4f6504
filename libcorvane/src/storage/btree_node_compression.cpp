/*
 * Packs a node block down to its used parts and rebuilds it in the layout the tree reads. Both
 * directions take the entry sizes and the place of the child references from the tree passed as
 * context, and the header, copied first, gives the key count and leaf flag that steer the rest.
 */
#include "storage/btree_node_compression.h"

#include <cstring>

#include "storage/key_words.h"
#include "storage/storage_manager.h"

namespace Corvane {

std::uint32_t BTree::NodeCompression::maximum_compressed_size(std::uint32_t block_size) const
{
    // Shared-prefix counts add at most one byte per key. Keys are whole 64-bit words, so 8-byte
    // entries give the highest key count, 2t - 1; with t = 100 the bound is block_size + 199.
    return block_size + 2 * compute_t(8, block_size) - 1;
}

std::uint32_t BTree::NodeCompression::compress_block(void const* source, void* target, std::uint32_t, std::uint32_t,
                                                     void const* context)
{
    auto const& tree = *static_cast<BTree const*>(context);
    auto const* node = static_cast<unsigned char const*>(source);
    auto* out = static_cast<unsigned char*>(target);
    std::uint32_t n = key_count(node);
    std::memcpy(out, node, 8);
    unsigned char* end = write_prefix_coded_records(node + 8, n, tree.key_size_, tree.value_size_, out + 8);
    if (!is_leaf(node)) {
        // The references start after the whole entry area, not after the last used entry.
        std::memcpy(end, node + 8 + tree.entry_area_size_, (std::uint64_t{n} + 1) * 4);
        end += (std::uint64_t{n} + 1) * 4;
    }
    return static_cast<std::uint32_t>(end - out);
}

void BTree::NodeCompression::uncompress_block(void const* source, void* target, std::uint32_t, std::uint32_t,
                                              void const* context)
{
    auto const& tree = *static_cast<BTree const*>(context);
    auto const* in = static_cast<unsigned char const*>(source);
    auto* node = static_cast<unsigned char*>(target);
    std::uint32_t const block_size = tree.block_size();
    std::memcpy(node, in, 8);
    std::uint32_t n = key_count(node);
    // Checked before any record is written, since a larger count would run past the entry area.
    if (n > tree.maximum_keys_)
        corrupt_block("BTree::NodeCompression");
    in = read_prefix_coded_records(in + 8, n, tree.key_size_, tree.value_size_, node + 8);
    if (in == nullptr)
        corrupt_block("BTree::NodeCompression");
    // Entries past the key count and a leaf's child references are never
    // read, so they are left as they are; an inner node's references past its
    // last child read as 0 (none), as in a node that was never compressed.
    if (!is_leaf(node)) {
        unsigned char* children = node + 8 + tree.entry_area_size_;
        // With 3 keys, 4 references take 16 bytes and the rest of the block is zeroed.
        std::uint64_t const given = (std::uint64_t{n} + 1) * 4;
        std::memcpy(children, in, given);
        std::memset(children + given, 0, block_size - (8 + tree.entry_area_size_ + given));
    }
}

} // namespace Corvane
