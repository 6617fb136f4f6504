#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvane {

// Memory and processor figures. Where the process runs in a control group with
// a memory limit, under an address-space limit (ulimit -v), or with a restricted
// processor affinity, the figures are those the process may actually use, not
// the host's.

// Physical memory in bytes: installed pages times the page size, at most the
// control group's limit and the address-space limit.
std::uint64_t installed_physical_memory();
// Free plus buffer memory in bytes, at most what the control group's limit and
// the address-space limit leave.
std::uint64_t free_physical_memory();
// The processors this process may run on; 0 when the system cannot tell.
unsigned int hardware_thread_count();

// The system page size, asked once.
unsigned int page_size();
// The size of the system's huge pages on x86-64.
inline constexpr unsigned long huge_page_bytes = 2UL << 20;
// A private anonymous read-write mapping. Throws OutOfMemoryError when memory or
// address space runs out; ends the process with "Out of memory" on any other failure.
// Beyond its first `small_page_bytes` (rounded up to whole huge pages) a map of
// at least a huge page is offered for huge pages. A map that is filled from its
// start and often holds little keeps its start in small pages: a huge page is
// cleared whole at its first touch, which costs a short run far more than the
// few small pages it writes.
void* create_anonymous_memory_map(unsigned long length, unsigned long small_page_bytes = 0);
void free_memory_map(void* address, unsigned long length);
// Offers the whole huge pages within the range to the system for huge pages
// (where it takes the advice): a large table filled or read in no order then
// faults once per huge page and misses the address translation caches far
// less. Only pages not yet touched are affected.
void advise_huge_pages(void* address, unsigned long length);
// Gives the whole pages within the range of a private anonymous map back to
// the system: they read as zero again, and count as resident once written.
void discard_pages(void* address, unsigned long length);
// The same for the whole huge pages within the range, for a range of a map
// offered for huge pages: giving back part of a huge page would split it, and
// the rest of it would lose its huge-page mapping. Returns the bytes given back.
unsigned long discard_huge_pages(void* address, unsigned long length);

// The processor's cache-line size, computed once.
unsigned int cache_line_size();
// The second-level (else first-level) cache line as the system reports it, at
// least 8; 64 with a warning when it reports none.
unsigned int compute_cache_line_size();
// One way of asking for the cache-line size: bytes, or 0 or less when it cannot tell.
using CacheLineProbe = std::function<long()>;
// The first probe's positive answer, at least 8; 64 with a warning on standard
// error when none answers.
unsigned int compute_cache_line_size(std::vector<CacheLineProbe> const& probes);

// Empty when the open-file hard limit is at least 1024 (the soft limit is then
// raised to it); otherwise the message for the user.
std::string file_handle_limit_is_ok();

} // namespace Corvane
