#pragma once
// Memory for the nodes of one parse. A parse makes hundreds of thousands of small nodes that live and die
// together, so they come from large blocks (huge pages where the kernel offers them) rather than one heap
// allocation each. Nodes are shared pointers as usual; the blocks go back to the system when the last node
// of the parse is released.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ScriptFront {

class NodeArena {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena();

    void* allocate(size_t bytes, size_t alignment);

private:
    void grow(size_t atLeast);

    std::vector<std::pair<void*, size_t>> blocks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t nextBlockSize_ = size_t(64) << 10;
};

// A standard allocator over a shared arena; freeing is a no-op (the arena frees everything at its end).
template <class T>
struct ArenaAllocator {
    using value_type = T;

    explicit ArenaAllocator(std::shared_ptr<NodeArena> arena) : arena(std::move(arena)) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena)
    {} // NOLINT

    T* allocate(size_t n) { return static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, size_t) noexcept {}

    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const
    {
        return arena == other.arena;
    }

    std::shared_ptr<NodeArena> arena;
};

} // namespace ScriptFront
