#pragma once

// The word in which a process or an operator keeps its structural hash once
// computed. A hash of 0 is never kept: it is computed again every time.

#include <atomic>
#include <cstdint>

namespace Corvane::ProcessCompiler {

// Belongs to one object. Any thread may ask at any time: threads that compute
// the hash at once all store the same value, so relaxed order suffices.
class HashCache {
public:
    HashCache() = default;
    HashCache(HashCache const&) = delete;
    HashCache& operator=(HashCache const&) = delete;

    // The cached hash, or compute() stored and returned when none is cached.
    template <class Compute>
    std::uint64_t get(Compute const& compute) const
    {
        std::uint64_t hash = word_.load(std::memory_order_relaxed);
        if (hash == 0) {
            hash = compute();
            word_.store(hash, std::memory_order_relaxed);
        }
        return hash;
    }

private:
    mutable std::atomic<std::uint64_t> word_{0};
};

} // namespace Corvane::ProcessCompiler
