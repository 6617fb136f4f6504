#pragma once

// A relation over one element type kept as a plain list of pairs: users append
// pairs in any order and with repeats, then finalise it once into a sorted list
// without duplicates. Partial order reduction keeps relations between the rules
// of a high-level machine in it.

#include <algorithm>
#include <utility>
#include <vector>

namespace Corvane {

// Owned by its user; no locking: one thread fills and finalises it, after which
// any number of threads may read the pairs.
template <typename T>
class HashRelation {
public:
    std::vector<std::pair<T, T>> pairs;

    // Sorts the pairs ascending (first element, then second) and keeps the
    // first of each run of equal pairs.
    void finalise()
    {
        if (pairs.empty())
            return;
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }
};

} // namespace Corvane
