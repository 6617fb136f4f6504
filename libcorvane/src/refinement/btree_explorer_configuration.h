#pragma once

// The settings of one breadth-first check, read from the option registry once
// when the check starts, so that options changed during the check do not
// affect it.

#include <cstdint>
#include <string>

#include "storage/storage_selection.h"

namespace Corvane {

// A value made on the stack by each check; any thread may make one while no
// other thread changes the options.
class BTreeExplorerConfiguration {
public:
    // Reads the options, in the order of the accessors below.
    BTreeExplorerConfiguration();

    std::uint32_t bfs_workers() const { return workers_; }
    // Comma-separated folders; empty means that states stay in memory.
    std::string disk_cache_path() const { return disk_cache_path_; }
    std::uint64_t file_cache_size() const { return file_cache_size_; }
    StorageType next_level_storage_type() const { return next_level_storage_type_; }
    bool track_counterexamples() const { return track_counterexamples_; }

private:
    std::uint32_t workers_;
    std::string disk_cache_path_;
    std::uint64_t file_cache_size_;
    StorageType next_level_storage_type_;
    bool track_counterexamples_;
};

} // namespace Corvane
