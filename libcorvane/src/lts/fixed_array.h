/*
 * Owns a block of elements obtained from the allocator, with the length and pointer kept in step:
 * a zero length goes with a null pointer. Copies get their own block, moves hand the block over,
 * and the destructor destroys the elements before giving the memory back. Indexing does not check
 * bounds.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace Corvane {

// A heap array whose length is fixed at construction; elements start zeroed.
template <typename T, typename Allocator = std::allocator<T>>
class FixedArray {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = T const*;

    FixedArray() = default;
    // Throws std::bad_alloc when n elements do not fit.
    explicit FixedArray(unsigned long n) : length_(n), items_(allocate(n))
    {
        std::uninitialized_value_construct_n(items_, n);
    }
    FixedArray(FixedArray const& other) : length_(other.length_), items_(allocate(other.length_))
    {
        std::uninitialized_copy_n(other.items_, length_, items_);
    }
    // The source is left with length 0 and a null pointer, so its destructor frees nothing.
    FixedArray(FixedArray&& other) noexcept
        : length_(std::exchange(other.length_, 0)), items_(std::exchange(other.items_, nullptr))
    {}
    // Taking the argument by value serves copy and move alike: the swap leaves the old block in
    // the parameter, which frees it, and self-assignment works.
    FixedArray& operator=(FixedArray other) noexcept
    {
        std::swap(length_, other.length_);
        std::swap(items_, other.items_);
        return *this;
    }
    ~FixedArray()
    {
        if (items_ != nullptr) {
            std::destroy_n(items_, length_);
            Allocator allocator;
            // The allocator must be given the same count as at allocation, which holds because
            // length_ changes only together with items_.
            std::allocator_traits<Allocator>::deallocate(allocator, items_, length_);
        }
    }

    unsigned long size() const { return length_; }
    T& operator[](unsigned long i) { return items_[i]; }
    T const& operator[](unsigned long i) const { return items_[i]; }
    T* data() { return items_; }
    T const* data() const { return items_; }
    iterator begin() { return items_; }
    iterator end() { return items_ + length_; }
    const_iterator begin() const { return items_; }
    const_iterator end() const { return items_ + length_; }

private:
    static T* allocate(unsigned long n)
    {
        if (n == 0)
            return nullptr;
        Allocator allocator;
        return std::allocator_traits<Allocator>::allocate(allocator, n);
    }

    unsigned long length_ = 0;
    T* items_ = nullptr;
};

} // namespace Corvane
