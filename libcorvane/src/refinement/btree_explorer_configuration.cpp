/*
 * Copies the options into members once; the cache size is parsed from a byte quantity, and
 * counterexamples are tracked only if the history option equals Flag::on.
 */
#include "refinement/btree_explorer_configuration.h"

#include "refinement/refinement_options.h"
#include "runtime/byte_quantity.h"

namespace Corvane {

BTreeExplorerConfiguration::BTreeExplorerConfiguration()
    : workers_(worker_count_option.value()), disk_cache_path_(temporary_file_path.value()),
      file_cache_size_(parse_bytes_quantity(file_cache_bytes.value())),
      next_level_storage_type_(next_level_storage_type_option.value()),
      track_counterexamples_(track_history.value() == Flag::on)
{}

} // namespace Corvane
