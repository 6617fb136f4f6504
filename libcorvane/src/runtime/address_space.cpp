#include "runtime/address_space.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace Corvane {

namespace {

// What one heap of the system allocator reserves for a thread (glibc: twice the
// largest threshold for using a map of its own, on 64-bit systems).
constexpr std::uint64_t allocator_heap_bytes = std::uint64_t{64} << 20;

} // namespace

std::optional<std::uint64_t> address_space_limit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::uint64_t address_space_in_use()
{
    std::ifstream in("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(in >> pages))
        return 0;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::uint64_t fit_to_limit(std::optional<std::uint64_t> limit, std::uint64_t wanted, std::uint64_t share,
                           std::uint64_t least)
{
    if (!limit || share == 0)
        return wanted;
    return std::min(wanted, std::max(*limit / share, least));
}

std::uint64_t fit_to_address_space(std::uint64_t wanted, std::uint64_t share, std::uint64_t least)
{
    return fit_to_limit(address_space_limit(), wanted, share, least);
}

void fit_allocator_to_address_space()
{
    std::optional<std::uint64_t> const limit = address_space_limit();
    if (!limit)
        return;
    // An eighth of the limit for the heaps of threads; the main heap grows
    // without a reservation and counts as one.
    auto const heaps = static_cast<int>(std::clamp<std::uint64_t>(*limit / 8 / allocator_heap_bytes + 1, 1, 64));
    mallopt(M_ARENA_MAX, heaps);
}

} // namespace Corvane
