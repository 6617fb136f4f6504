/*
 * Packs a table by copying its header and passing its records to the shared prefix coder, and
 * unpacks it the opposite way. Key and value sizes come from the tree given as context, so both
 * directions need the same sizes.
 */
#include "storage/lsm_table_compression.h"

#include <cstring>

#include "storage/key_words.h"

namespace Corvane {

std::uint32_t LSMTree::TableCompression::maximum_compressed_size(std::uint32_t) const
{
    // The coded form can outgrow the table: a key that shares no byte with its predecessor costs
    // its length byte extra, up to n - 1 bytes for n records.
    return 2359296;
}

std::uint32_t LSMTree::TableCompression::compress_block(void const* source, void* target, std::uint32_t, std::uint32_t,
                                                        void const* context)
{
    auto const& tree = *static_cast<LSMTree const*>(context);
    auto const* table = static_cast<unsigned char const*>(source);
    auto* out = static_cast<unsigned char*>(target);
    std::uint32_t n;
    std::memcpy(&n, table, 4);
    std::memcpy(out, table, table_header_size);
    unsigned char* end =
        write_prefix_coded_records(table + table_header_size, n, tree.key_size(), tree.value_size(), out + 8);
    return static_cast<std::uint32_t>(end - out);
}

void LSMTree::TableCompression::uncompress_block(void const* source, void* target, std::uint32_t, std::uint32_t,
                                                 void const* context)
{
    auto const& tree = *static_cast<LSMTree const*>(context);
    auto const* in = static_cast<unsigned char const*>(source);
    auto* table = static_cast<unsigned char*>(target);
    std::memcpy(table, in, table_header_size);
    std::uint32_t n;
    std::memcpy(&n, table, 4);
    // The count comes from the block itself, so it is checked before it decides how many records
    // are written to the target.
    if (n > tree.maximum_keys_per_node() || !read_prefix_coded_records(in + table_header_size, n, tree.key_size(),
                                                                       tree.value_size(), table + table_header_size))
        corrupt_block("LSMTree::TableCompression");
}

} // namespace Corvane
