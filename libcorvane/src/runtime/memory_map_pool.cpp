/*
 * Recycles anonymous memory maps through one process-wide list: release stores a map or unmaps it,
 * and acquire hands back a stored map of exactly the requested length before it creates one.
 * Mapping and unmapping happen outside the mutex, so these slow calls do not hold up other
 * threads.
 */
#include "runtime/memory_map_pool.h"

#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/address_space.h"
#include "runtime/out_of_memory.h"
#include "runtime/system_resources.h"

namespace Corvane {

namespace {

// kept_bytes is the sum of the lengths in maps; both change together under the mutex.
struct Stock {
    std::mutex mutex;
    std::vector<std::pair<void*, std::uint64_t>> maps;
    std::uint64_t kept_bytes = 0;
};

// Under an address-space limit the kept maps hold at most this share of it.
constexpr std::uint64_t kept_share = 8;

Stock& stock()
{
    // Never destroyed: stores may be released by static destructors at exit.
    static Stock* const shared = new Stock;
    return *shared;
}

} // namespace

void* MemoryMapPool::acquire(std::uint64_t length, std::uint64_t small_page_bytes)
{
    Stock& shared = stock();
    {
        std::lock_guard lock(shared.mutex);
        // Searches from the most recently released map back. small_page_bytes plays no part in the
        // match.
        for (auto kept = shared.maps.rbegin(); kept != shared.maps.rend(); ++kept) {
            if (kept->second == length) {
                void* const address = kept->first;
                shared.kept_bytes -= length;
                // A reverse iterator's base() is one element further on, so the next one's base()
                // is the element found.
                shared.maps.erase(std::next(kept).base());
                return address;
            }
        }
    }
    try {
        return create_anonymous_memory_map(length, small_page_bytes);
    } catch (OutOfMemoryError const&) {
        // Kept maps of other lengths may be what stands in the way.
        if (kept_count() == 0)
            throw;
    }
    // Reached only after a failed attempt with maps in stock; a second failure goes to the caller.
    clear();
    return create_anonymous_memory_map(length, small_page_bytes);
}

void MemoryMapPool::release(void* address, std::uint64_t length)
{
    if (address == nullptr)
        return;
    Stock& shared = stock();
    {
        std::lock_guard lock(shared.mutex);
        std::uint64_t const kept_bytes = fit_to_address_space(std::numeric_limits<std::uint64_t>::max(), kept_share, 0);
        // With a bound of 100 bytes and 60 kept, a map of 40 is stored and one of 50 is unmapped.
        if (shared.maps.size() < kept_maximum && shared.kept_bytes + length <= kept_bytes) {
            shared.maps.emplace_back(address, length);
            shared.kept_bytes += length;
            return;
        }
    }
    free_memory_map(address, length);
}

void MemoryMapPool::clear()
{
    std::vector<std::pair<void*, std::uint64_t>> maps;
    {
        std::lock_guard lock(stock().mutex);
        // Taking the whole list leaves the stock empty at once and lets the unmapping run without
        // the lock.
        maps.swap(stock().maps);
        stock().kept_bytes = 0;
    }
    for (auto const& [address, length] : maps)
        free_memory_map(address, length);
}

std::size_t MemoryMapPool::kept_count()
{
    std::lock_guard lock(stock().mutex);
    return stock().maps.size();
}

} // namespace Corvane
