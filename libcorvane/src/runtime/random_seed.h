#pragma once

// A seed for the standard minimal linear congruential generator that differs
// between threads and between runs: the clock mixed with the calling thread's
// identity. For orders that only need to look random (work orders, ownership
// tables); nothing may depend on the values.

#include <cstdint>

namespace Corvane {

// A value from 1 to 2147483646; any thread may call it.
std::uint_fast32_t time_and_thread_seed();

} // namespace Corvane
