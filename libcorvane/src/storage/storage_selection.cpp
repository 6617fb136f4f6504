/*
 * Turns the storage type to and from text and builds a worker's backing store. The presence of
 * folders decides between memory and disk; only the disk path looks at the cache budget. That path
 * checks the budget first, because the share computed afterwards relies on it.
 */
#include "storage/storage_selection.h"

#include <array>
#include <istream>
#include <ostream>

#include <boost/format.hpp>

#include "runtime/byte_quantity.h"
#include "runtime/fatal_error.h"
#include "runtime/system_resources.h"
#include "storage/caching_disk_backing_store.h"
#include "storage/enumeration_names.h"
#include "storage/memory_map_backing_store.h"

namespace Corvane {

namespace {

// Indexed by the enumerator's value, so the order must follow StorageType.
constexpr std::array<char const*, 3> storage_type_names{"Default", "BTree", "LSMTree"};

} // namespace

std::ostream& operator<<(std::ostream& out, StorageType const& type)
{
    return write_enumeration_name(out, storage_type_names, static_cast<unsigned>(type));
}

std::istream& operator>>(std::istream& in, StorageType& type)
{
    return read_enumeration_name(in, storage_type_names, type);
}

std::string disk_cache_budget_problem(std::uint32_t workers, std::uint64_t cache_bytes)
{
    std::uint64_t const system_page = page_size();
    // Widened before multiplying, so the product is not cut to 32 bits. Four workers need 2 * 4 *
    // 1300 = 10400 system pages.
    std::uint64_t const needed_pages = 2 * std::uint64_t{workers} * small_store_cache_pages;
    if (cache_bytes / system_page >= needed_pages)
        return {};
    return (boost::format("The disk cache (refinement.storage.file.cache_size) of %1% is too small for %2% "
                          "workers: at least %3% is needed.") %
            format_bytes(cache_bytes) % workers % format_bytes(needed_pages * system_page))
        .str();
}

std::unique_ptr<DirectBackingStore> allocate_backing_store(std::uint32_t page_size, bool small, std::uint32_t workers,
                                                           std::uint64_t cache_bytes,
                                                           DiskBackingStore::FolderSet& folders)
{
    if (folders.empty())
        return std::make_unique<MemoryMapBackingStore>(page_size, MemoryMapBackingStore::fitted_chunk_size());
    if (std::string const problem = disk_cache_budget_problem(workers, cache_bytes); !problem.empty())
        system_error(problem, 0);
    // Qualified because the parameter page_size, the store's own page size, hides the function.
    std::uint64_t const system_page = Corvane::page_size();
    // The check above keeps this subtraction from wrapping and the share at 1300 pages or more:
    // with 20000 pages and 4 workers, (20000 - 5200) / 4 = 3700.
    std::uint64_t const cache_pages =
        small ? small_store_cache_pages :
                (cache_bytes / system_page - std::uint64_t{workers} * small_store_cache_pages) / workers;
    return std::make_unique<CachingDiskBackingStore>(page_size, cache_pages * system_page, folders);
}

} // namespace Corvane
