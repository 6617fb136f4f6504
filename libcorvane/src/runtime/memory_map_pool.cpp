#include "runtime/memory_map_pool.h"

#include <mutex>
#include <utility>
#include <vector>

#include "runtime/system_resources.h"

namespace Corvane {

namespace {

struct Stock {
    std::mutex mutex;
    std::vector<std::pair<void*, std::uint64_t>> maps;
};

Stock& stock()
{
    // Never destroyed: stores may be released by static destructors at exit.
    static Stock* const shared = new Stock;
    return *shared;
}

} // namespace

void* MemoryMapPool::acquire(std::uint64_t length)
{
    Stock& shared = stock();
    {
        std::lock_guard lock(shared.mutex);
        for (auto kept = shared.maps.rbegin(); kept != shared.maps.rend(); ++kept) {
            if (kept->second == length) {
                void* const address = kept->first;
                shared.maps.erase(std::next(kept).base());
                return address;
            }
        }
    }
    return create_anonymous_memory_map(length);
}

void MemoryMapPool::release(void* address, std::uint64_t length)
{
    if (address == nullptr)
        return;
    Stock& shared = stock();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.maps.size() < kept_maximum) {
            shared.maps.emplace_back(address, length);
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
        maps.swap(stock().maps);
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
