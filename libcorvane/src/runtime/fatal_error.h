#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace Corvane {

// Shared by panic and system_error; the first fatal report keeps it until the
// process is gone, so concurrent reports print once.
extern std::mutex error_mutex;

[[noreturn]] void panic(std::string const& message);
[[noreturn]] void assertion_failure(std::string const& expression, std::string const& function, unsigned int line,
                                    std::string const& file);
[[noreturn]] void system_error(std::string const& message, int error_number);

// The system allocator; never returns null for a non-empty block (throws
// OutOfMemoryError when memory runs out).
void* safe_malloc(std::size_t bytes);

} // namespace Corvane

#define CORVANE_ASSERT(expression)                                                              \
    do {                                                                                        \
        if (!(expression))                                                                      \
            ::Corvane::assertion_failure(#expression, __PRETTY_FUNCTION__, __LINE__, __FILE__); \
    } while (false)

#define CORVANE_UNREACHABLE() ::Corvane::assertion_failure("Unreachable", __PRETTY_FUNCTION__, __LINE__, __FILE__)
