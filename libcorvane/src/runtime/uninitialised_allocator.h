#pragma once

// The standard allocator, except that an element made without a value is left
// uninitialised (default-initialised), so that resizing a vector of a
// trivial type for a table that is filled afterwards does not first zero it.
// Zeroing a large table is a pass over all of its memory on the resizing
// thread alone, and its first touch of every page; the fill that follows may
// run on many threads.

#include <memory>
#include <new>
#include <utility>

namespace Corvane {

template <class T>
class UninitialisedAllocator : public std::allocator<T> {
public:
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() noexcept = default;
    template <class U>
    UninitialisedAllocator(UninitialisedAllocator<U> const&) noexcept
    {}

    template <class U>
    void construct(U* place) noexcept(noexcept(::new (static_cast<void*>(place)) U))
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U* place, Arguments&&... arguments)
    {
        std::construct_at(place, std::forward<Arguments>(arguments)...);
    }
};

} // namespace Corvane
