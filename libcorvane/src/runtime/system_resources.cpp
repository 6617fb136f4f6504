/*
 * Reports what the process can use of the machine, and maps, trims and frees anonymous memory.
 * Memory figures start from the machine's own and are lowered by the control-group and
 * address-space limits where these exist. Large maps are placed on a huge-page boundary and
 * advised for huge pages; the discard functions later give back whole pages inside a range while
 * the map itself stays. Page size and cache-line size are looked up once and kept.
 */
#include "runtime/system_resources.h"

#include "runtime/address_space.h"
#include "runtime/cgroup_memory.h"
#include "runtime/fatal_error.h"
#include "runtime/out_of_memory.h"

#include <boost/format.hpp>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <thread>

namespace Corvane {

// The result is the smallest of the figures that apply: a 24GB machine with a group limit of 2GB
// and no address-space limit gives 2GB.
std::uint64_t installed_physical_memory()
{
    std::uint64_t const installed =
        static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::uint64_t figure = installed;
    if (auto const cgroup = current_cgroup_memory_limit())
        figure = std::min(figure, cgroup->limit);
    if (auto const address_space = address_space_limit())
        figure = std::min(figure, *address_space);
    return figure;
}

std::uint64_t free_physical_memory()
{
    struct sysinfo information {};
    if (sysinfo(&information) != 0)
        system_error("The call to sysinfo failed.", errno);
    // sysinfo counts in units of mem_unit bytes, so the sum is scaled; widening first keeps it in
    // 64 bits.
    std::uint64_t const free =
        (static_cast<std::uint64_t>(information.freeram) + information.bufferram) * information.mem_unit;
    std::uint64_t figure = free;
    if (auto const cgroup = current_cgroup_memory_limit()) {
        // Usage can reach or pass the limit, and the unsigned difference would then wrap to a huge
        // figure, so 0 is used. The address-space step below does the same.
        std::uint64_t const left = cgroup->usage < cgroup->limit ? cgroup->limit - cgroup->usage : 0;
        figure = std::min(figure, left);
    }
    if (auto const address_space = address_space_limit()) {
        std::uint64_t const used = address_space_in_use();
        figure = std::min(figure, used < *address_space ? *address_space - used : 0);
    }
    return figure;
}

unsigned int hardware_thread_count()
{
    // The affinity mask may cover more processors than a default cpu_set_t.
    for (int processors = CPU_SETSIZE; processors <= (1 << 20); processors *= 2) {
        // The set is allocated for the number of processors tried, and the matching size has to go
        // to each of the _S macros and to the system call.
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr)
            break;
        std::size_t const size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        int const result = sched_getaffinity(0, size, set);
        int const count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        // Saved before CPU_FREE, which may change errno.
        int const error = errno;
        CPU_FREE(set);
        if (result == 0 && count > 0)
            return static_cast<unsigned int>(count);
        // EINVAL means the mask was too small for the kernel, so the next turn doubles it; other
        // failures end the search.
        if (result != 0 && error == EINVAL)
            continue;
        break;
    }
    // Reached when no mask could be read; the standard library may answer 0 here when it does not
    // know.
    return std::thread::hardware_concurrency();
}

unsigned int page_size()
{
    static unsigned int const size = static_cast<unsigned int>(sysconf(_SC_PAGESIZE));
    return size;
}

namespace {

std::uintptr_t round_up_to_huge_page(std::uintptr_t bytes)
{
    // The mask works because a huge page is a power of two. With huge pages of 2MB, 3MB becomes
    // 4MB and 4MB stays.
    return (bytes + huge_page_bytes - 1) & ~std::uintptr_t{huge_page_bytes - 1};
}

void* map_anonymous(unsigned long length)
{
    return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// A map of at least a huge page beyond its small-page part starts on a
// huge-page boundary and offers the rest to the system for huge pages. The
// stores fill such maps block by block, and every first touch of a page
// faults: a fault per huge page rather than per page, and far fewer misses of
// the address translation caches on the stores' scattered reads. Where the
// system does not take the advice the map works as any other.
void* map_anonymous_for_huge_pages(unsigned long length, unsigned long small_page_bytes)
{
    // One extra huge page guarantees that a boundary with the full length behind it lies inside
    // the map. With 2MB huge pages, a 10MB request mapped at 3MB covers 3MB to 15MB; the map kept
    // runs from 4MB to 14MB and both ends are returned.
    void* const wider = map_anonymous(length + huge_page_bytes);
    // The wider request may fail where the exact length still fits, so that is tried before giving
    // up.
    if (wider == MAP_FAILED)
        return map_anonymous(length);
    auto const start = reinterpret_cast<std::uintptr_t>(wider);
    std::uintptr_t const aligned = round_up_to_huge_page(start);
    if (aligned != start)
        munmap(wider, aligned - start);
    std::uintptr_t const end = start + length + huge_page_bytes;
    // munmap needs a page-aligned start, so the length has to be a multiple of the page size.
    if (end != aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    void* const address = reinterpret_cast<void*>(aligned);
    advise_huge_pages(static_cast<unsigned char*>(address) + small_page_bytes, length - small_page_bytes);
    return address;
}

} // namespace

void advise_huge_pages(void* address, unsigned long length)
{
    auto const start = reinterpret_cast<std::uintptr_t>(address);
    std::uintptr_t const first = round_up_to_huge_page(start);
    // The start is rounded up and the end down, so the advice covers whole huge pages inside the
    // range and leaves neighbouring memory alone. A range without one is skipped.
    std::uintptr_t const last = (start + length) & ~std::uintptr_t{huge_page_bytes - 1};
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Drops the contents of the whole pages inside the range; in a private anonymous map they read as
// zero at the next touch. Partial pages at either end keep their data.
void discard_pages(void* address, unsigned long length)
{
    std::uintptr_t const page = page_size();
    auto const start = reinterpret_cast<std::uintptr_t>(address);
    std::uintptr_t const first = (start + page - 1) & ~(page - 1);
    std::uintptr_t const last = (start + length) & ~(page - 1);
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Works as discard_pages but in huge-page steps, and returns the bytes covered by the request,
// which can be fewer than length.
unsigned long discard_huge_pages(void* address, unsigned long length)
{
    auto const start = reinterpret_cast<std::uintptr_t>(address);
    std::uintptr_t const first = round_up_to_huge_page(start);
    std::uintptr_t const last = (start + length) & ~std::uintptr_t{huge_page_bytes - 1};
    if (first >= last)
        return 0;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    return last - first;
}

void* create_anonymous_memory_map(unsigned long length, unsigned long small_page_bytes)
{
    // Rounding the small-page part up makes the advised part start on a huge-page boundary, as the
    // map itself does. The huge-page path needs at least one full huge page after it.
    small_page_bytes = round_up_to_huge_page(small_page_bytes);
    void* address = length >= small_page_bytes + huge_page_bytes
                        ? map_anonymous_for_huge_pages(length, small_page_bytes)
                        : map_anonymous(length);
    // Running out of memory becomes an OutOfMemoryError that callers can handle as a bad_alloc;
    // other mapping errors are reported through system_error.
    if (address == MAP_FAILED && errno == ENOMEM)
        throw_out_of_memory("map", length);
    if (address == MAP_FAILED)
        system_error("Out of memory", errno);
    return address;
}

void free_memory_map(void* address, unsigned long length)
{
    munmap(address, length);
}

unsigned int cache_line_size()
{
    // The probes run on the first call and their answer is reused after that.
    static unsigned int const size = compute_cache_line_size();
    return size;
}

unsigned int compute_cache_line_size()
{
    // The C library asks the processor only through identification leaves it
    // has checked are supported; sysfs covers the processors it does not know.
    return compute_cache_line_size({
        [] { return sysconf(_SC_LEVEL2_CACHE_LINESIZE); },
        [] { return sysconf(_SC_LEVEL1_DCACHE_LINESIZE); },
        [] {
            long size = 0;
            std::ifstream in("/sys/devices/system/cpu/cpu0/cache/index0/coherency_line_size");
            // A missing or unreadable file gives 0, which the caller treats as no answer.
            return in >> size ? size : 0L;
        },
    });
}

unsigned int compute_cache_line_size(std::vector<CacheLineProbe> const& probes)
{
    for (CacheLineProbe const& probe : probes) {
        long size = probe();
        // The first positive answer wins, so the order of the probes is their priority; zero and
        // the -1 of a failing sysconf move on to the next. Answers below 8 are raised to 8.
        if (size > 0)
            return static_cast<unsigned int>(std::max(size, 8L));
    }
    std::cerr << "Could not detect cache-line size - assuming 64 bytes" << std::endl;
    return 64;
}

std::string file_handle_limit_is_ok()
{
    rlimit limit{};
    // A limit that cannot be read counts as acceptable, so it does not stop the program.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    if (limit.rlim_max < 1024) {
        return (boost::format("The maximum number of open-files is set to a limit that is too low (%1%).\n"
                              "Increase the hard limit for `nofile` to at least 1024.") %
                limit.rlim_max)
            .str();
    }
    // Raises the soft limit to the hard one, which needs no special rights. The result of the
    // attempt does not affect the answer.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    return {};
}

} // namespace Corvane
