#pragma once

// The failure of running out of memory: a map, a block or a thread the process
// needs cannot be had, whether the machine's memory, a control group's limit or
// the address-space limit (ulimit -v) stops it. It derives from std::bad_alloc,
// so that a failing allocation of the system allocator (operator new) and one
// of the engine's own maps and blocks end a run the same way: the program
// reports the limit that was reached and how to lower memory use, rather than
// stopping the process.

#include <cstdint>
#include <new>
#include <string>

namespace Corvane {

class OutOfMemoryError : public std::bad_alloc {
public:
    // `what`: the request that failed, as "could not map 16MB".
    explicit OutOfMemoryError(std::string what);

    char const* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Throws OutOfMemoryError for a failed request of `bytes` bytes ("map", "allocate").
[[noreturn]] void throw_out_of_memory(char const* request, std::uint64_t bytes);

// The limit that bounds the process's memory, for a message: "the address-space
// limit (ulimit -v) of 1.00GB", "the memory limit of its control group of
// 2.00GB" or "the 24.00GB of memory of the machine".
std::string memory_limit_description();

} // namespace Corvane
