#pragma once

// The forward iterator interface of the key stores: B-tree iterators yield the
// addresses of keys inside cached nodes, LSM-tree iterators the addresses of
// records inside cached tables. An address stays valid until the iterator moves.

namespace Corvane {

// Abstract forward iterator; one owner, used by the thread that uses its store.
template <typename T>
class Iterator {
public:
    Iterator() = default;
    Iterator(Iterator const&) = delete;
    Iterator& operator=(Iterator const&) = delete;
    virtual ~Iterator() = default;

    virtual T current() const = 0;
    virtual bool has_current() const = 0;
    virtual void advance() = 0;
    // Starts again from the first element.
    virtual void reset() = 0;
};

} // namespace Corvane
