#pragma once

// A small process-wide stock of released anonymous memory maps, handed out
// again for requests of the same length. The explorers make and drop a block
// cache per worker at every ply of a search; mapping a fresh cache each time
// costs page-table set-up and page faults, and unmapping one costs a TLB
// shoot-down on every processor the process runs on. On a search of thousands
// of small plies that was most of the checking time.

#include <cstddef>
#include <cstdint>

namespace Corvane {

// Static functions only; the stock is shared by the whole process and any
// thread may call (one mutex guards it). Kept maps stay resident: at most
// `kept_maximum` are kept, under an address-space limit at most an eighth of
// it, the rest are unmapped.
class MemoryMapPool {
public:
    static constexpr std::size_t kept_maximum = 16;

    // A private anonymous read-write map of `length` bytes: a kept one of that
    // length (its contents whatever its last user left) or else a fresh one,
    // whose first `small_page_bytes` stay in small pages (see
    // create_anonymous_memory_map). When no map can be made, the kept ones are
    // unmapped and it is tried once more; then OutOfMemoryError.
    static void* acquire(std::uint64_t length, std::uint64_t small_page_bytes = 0);
    // Gives back a map from acquire with its length.
    static void release(void* address, std::uint64_t length);
    // Unmaps every kept map.
    static void clear();
    static std::size_t kept_count();
};

} // namespace Corvane
