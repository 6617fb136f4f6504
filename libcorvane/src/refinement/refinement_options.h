#pragma once

// The refinement checker's options: the store of the next breadth-first level,
// the worker count, path history, disk storage and its cache, and how many
// counterexamples to collect. They are registered when the engine library loads;
// readers read a handle when they build the object that depends on it, so a new
// value applies to the next check.

#include <string>

#include "runtime/flag.h"
#include "runtime/options.h"
#include "storage/storage_selection.h"

namespace Corvane {

// "refinement.explorer.storage.type": the kind of store for the next level.
extern Option<StorageType> const next_level_storage_type_option;
// "refinement.bfs.workers": worker threads of a check.
extern Option<unsigned int> const worker_count_option;
// "refinement.track_history": whether path history for counterexamples is kept.
extern Option<Flag> const track_history;
// "refinement.storage.file.path": comma-separated folders for disk storage;
// empty keeps states in memory.
extern Option<std::string> const temporary_file_path;
// "refinement.storage.file.cache_size": the in-memory cache over the disk store,
// as a byte quantity ("90%", "8GB").
extern Option<std::string> const file_cache_bytes;
// "refinement.desired_counterexample_count": counterexamples to collect.
extern Option<unsigned int> const desired_counterexample_count;

// The most workers a check may have (refinement_options.cpp says why).
inline constexpr unsigned int maximum_worker_count = 256;

// The worker count's default: the hardware threads (at most the maximum), or 4 when the system cannot tell.
unsigned int default_worker_count(unsigned int hardware_threads);

} // namespace Corvane
