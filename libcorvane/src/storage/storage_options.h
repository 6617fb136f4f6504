#pragma once

// The block storage's options: the compressor of blocks written to disk, disk
// checksums, and the compressor of the block cache. They are registered when
// the engine library loads; a store reads them when it is made.

#include "runtime/flag.h"
#include "runtime/options.h"
#include "storage/compression.h"

namespace Corvane {

// "refinement.storage.file.compressor": the compressor for blocks written to
// disk, read by the disk backing store.
extern Option<Compression::Type> const disk_store_compression_option;
// "refinement.storage.file.checksum": whether blocks on disk carry checksums
// that are verified, read by the caching disk backing store.
extern Option<Flag> const checksum_files;
// "refinement.storage.compressor": the compressor of the block cache when it is
// made with the compression type Default.
extern Option<Compression::Type> const block_cache_compression_option;

} // namespace Corvane
