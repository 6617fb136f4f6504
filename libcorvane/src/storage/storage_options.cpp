/*
 * Registers three block storage settings through initialisers at namespace scope; the language
 * fixes their order within this file but not against globals elsewhere, so another global's
 * initialiser must not rely on them.
 */
#include "storage/storage_options.h"

namespace Corvane {

using CompressionType = Compression::Type;

// The two compressor lists differ: this one accepts None, which the block cache's list lacks, and
// leaves out DefaultHigh and LZ4HC, which that list has.
Option<CompressionType> const disk_store_compression_option = Options::add_option<CompressionType>(
    "refinement.storage.file.compressor", CompressionType::Default,
    "The type of additional compression to use on blocks that are sent to disk.",
    {CompressionType::None, CompressionType::Default, CompressionType::LZ4, CompressionType::Zip}, {}, false, false);

Option<Flag> const checksum_files = Options::add_option<Flag>(
    "refinement.storage.file.checksum", Flag::off, "Compute and verify checksums for data that is sent to disk.",
    {Flag::on, Flag::off}, {}, false, false);

Option<CompressionType> const block_cache_compression_option =
    Options::add_option<CompressionType>("refinement.storage.compressor", CompressionType::Default,
                                         "The type of compression to use for block-level storage during checks.",
                                         {CompressionType::Default, CompressionType::DefaultHigh, CompressionType::LZ4,
                                          CompressionType::LZ4HC, CompressionType::Zip},
                                         {}, false, false);

} // namespace Corvane
