#pragma once

// The binary heap under the merges of sorted runs: the merging buffers and the
// merging iterators keep one entry per source with the smallest current key on
// top. Unlike std::priority_queue it can re-sink its top after the top's key
// has grown, which costs one sift instead of a pop and a push.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Corvane {

// Comparator `greater(a, b)` is true when a belongs below b (as for
// std::priority_queue, a "less" comparator keeps the largest on top). One owner;
// no locking.
template <typename T, typename Container = std::vector<T>, typename Compare = std::less<T>>
class PriorityQueue {
public:
    explicit PriorityQueue(Compare compare = Compare()) : compare_(std::move(compare)) {}

    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    T const& top() const { return items_.front(); }
    void clear() { items_.clear(); }

    void push(T item)
    {
        items_.push_back(std::move(item));
        sift_up(items_.size() - 1);
    }

    void pop()
    {
        items_.front() = std::move(items_.back());
        items_.pop_back();
        if (!items_.empty())
            sift_down(0);
    }

    // The top's key has moved away from the top (grown, for a heap of smallest
    // keys): restore the heap order.
    void top_decreased() { sift_down(0); }

private:
    void sift_up(std::size_t i)
    {
        while (i > 0) {
            std::size_t parent = (i - 1) / 2;
            if (!compare_(items_[parent], items_[i]))
                return;
            std::swap(items_[parent], items_[i]);
            i = parent;
        }
    }

    void sift_down(std::size_t i)
    {
        std::size_t const n = items_.size();
        for (;;) {
            std::size_t best = i;
            std::size_t left = 2 * i + 1;
            if (left < n && compare_(items_[best], items_[left]))
                best = left;
            if (left + 1 < n && compare_(items_[best], items_[left + 1]))
                best = left + 1;
            if (best == i)
                return;
            std::swap(items_[best], items_[i]);
            i = best;
        }
    }

    Container items_;
    Compare compare_;
};

} // namespace Corvane
