#include "refinement/btree_explorer_configuration.h"

#include "runtime/byte_quantity.h"
#include "runtime/flag.h"
#include "runtime/options.h"

namespace Corvane {

BTreeExplorerConfiguration::BTreeExplorerConfiguration()
    : workers_(Options::value<unsigned int>("refinement.bfs.workers")),
      disk_cache_path_(Options::value<std::string>("refinement.storage.file.path")),
      file_cache_size_(parse_bytes_quantity(Options::value<std::string>("refinement.storage.file.cache_size"))),
      next_level_storage_type_(Options::value<StorageType>("refinement.explorer.storage.type")),
      track_counterexamples_(Options::value<Flag>("refinement.track_history") == Flag::on)
{
}

} // namespace Corvane
