#pragma once
// A last-in first-out stack that grows in slices, so that a push never copies the elements already
// stored: the whole-graph construction of processes keeps its pending work on one. Slice 0 has 129
// cells; every further slice has an upper cell index twice that of the slice before it (256, 512, ...).
// Slices are never given back: growing again after popping reuses them.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "scriptfront/syntax/error.h"

namespace Corvane::CSPMBridge {

// Owned by its user; it takes no lock, so the user serialises any shared use.
template <class T>
class Stack {
public:
    Stack() { slices_.emplace_back(firstUpperIndex + 1); }

    void push(T value)
    {
        std::vector<std::optional<T>>& slice = slices_[nextSlice_];
        slice[nextSlotInSlice_] = std::move(value);
        if (nextSlotInSlice_ < slice.size() - 1) {
            ++nextSlotInSlice_;
            return;
        }
        if (nextSlice_ + 1 == slices_.size())
            slices_.emplace_back(2 * (slice.size() - 1) + 1);
        ++nextSlice_;
        nextSlotInSlice_ = 0;
    }

    // The top element, which the stack no longer keeps. The stack must not be empty.
    T pop()
    {
        if (nextSlotInSlice_ == 0) {
            if (nextSlice_ == 0)
                throw ScriptFront::FrontEndError::panic("pop from an empty stack");
            --nextSlice_;
            nextSlotInSlice_ = slices_[nextSlice_].size();
        }
        --nextSlotInSlice_;
        std::optional<T>& cell = slices_[nextSlice_][nextSlotInSlice_];
        T value = std::move(*cell);
        cell.reset();
        return value;
    }

    bool empty() const { return nextSlice_ == 0 && nextSlotInSlice_ == 0; }
    size_t nextSlice() const { return nextSlice_; }
    size_t nextSlotInSlice() const { return nextSlotInSlice_; }
    size_t sliceCount() const { return slices_.size(); }
    size_t sliceSize(size_t slice) const { return slices_[slice].size(); }

private:
    static constexpr size_t firstUpperIndex = 128;

    std::vector<std::vector<std::optional<T>>> slices_;
    size_t nextSlice_ = 0;
    size_t nextSlotInSlice_ = 0;
};

} // namespace Corvane::CSPMBridge
