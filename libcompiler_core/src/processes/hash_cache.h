#pragma once

// The word in which a process or an operator keeps its structural hash once
// computed. A hash of 0 is never kept: it is computed again every time.

#include <atomic>
#include <cstdint>

namespace Corvane::ProcessCompiler {

// A base of the classes that cache their hash; it belongs to the object. Any
// thread may ask at any time: threads that compute the hash at once all store
// the same value, so relaxed order suffices.
class HashCached {
public:
    HashCached() = default;
    // A copy is a new object that computes its own hash when first asked.
    HashCached(HashCached const&) {}
    HashCached& operator=(HashCached const&) { return *this; }

protected:
    ~HashCached() = default;

    // For hash_code: the cached hash, or compute() stored and returned when none is cached.
    template <class Compute>
    std::uint64_t cached_hash(Compute const& compute) const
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
