/*
 * Mixes the clock with a hash of the thread's identity by multiplying and shifting, then reduces
 * the result to the generator's range.
 */
#include "runtime/random_seed.h"

#include <chrono>
#include <functional>
#include <thread>

namespace Corvane {

std::uint_fast32_t time_and_thread_seed()
{
    constexpr std::uint64_t k = 0x9e3779b97f4a8006ULL;
    std::uint64_t h = std::hash<std::thread::id>()(std::this_thread::get_id());
    std::uint64_t t = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::uint64_t a = (t ^ h) * k;
    std::uint64_t b = (h ^ a ^ (a >> 47)) * k;
    std::uint64_t c = (b ^ (b >> 47)) * k;
    std::uint64_t seed = c % 2147483647ULL;
    // The remainder can be 0, a state a multiplicative generator cannot leave, so 1 replaces it.
    return static_cast<std::uint_fast32_t>(seed == 0 ? 1 : seed);
}

} // namespace Corvane
