#pragma once

// The choice of each explorer worker's direct backing stores: in memory when no
// disk folder is configured, else a caching disk store whose memory comes from
// the disk cache budget. Also the text form of the key store type that the
// option "refinement.explorer.storage.type" names.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "storage/backing_store.h"
#include "storage/disk_backing_store.h"

namespace Corvane {

// The kind of store that keeps the states of the next breadth-first level.
enum class StorageType : std::uint32_t { Default = 0, BTree = 1, LSMTree = 2 };

// Writes the name of the type; nothing for a value outside the enumeration.
std::ostream& operator<<(std::ostream& out, StorageType const& type);
// Reads one word; anything but an exact name sets the fail bit and keeps the value.
std::istream& operator>>(std::istream& in, StorageType& type);

// Operating-system pages of the disk cache that every worker's small (path
// history) store keeps.
inline constexpr std::uint32_t small_store_cache_pages = 1300;

// Empty when a disk cache budget of `cache_bytes` leaves every one of `workers`
// workers its small store and a state store at least as large; otherwise the
// message for the user, which names "refinement.storage.file.cache_size".
std::string disk_cache_budget_problem(std::uint32_t workers, std::uint64_t cache_bytes);

// A worker's store of `page_size` pages: in memory when `folders` is empty, else
// a caching disk store with 1300 system pages of cache when `small`, or an even
// share of the rest of the budget. A budget that is too small (see above) stops
// the process with the message. The caller owns the result.
std::unique_ptr<DirectBackingStore> allocate_backing_store(std::uint32_t page_size, bool small, std::uint32_t workers,
                                                           std::uint64_t cache_bytes,
                                                           DiskBackingStore::FolderSet& folders);

} // namespace Corvane
