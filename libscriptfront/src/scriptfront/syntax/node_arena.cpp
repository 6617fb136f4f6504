#include "scriptfront/syntax/node_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace ScriptFront {

namespace {

constexpr size_t hugePage = size_t(2) << 20;
constexpr size_t largestBlock = size_t(32) << 20;

// Under AddressSanitizer the blocks come from the heap, so that LeakSanitizer sees the pointers nodes hold.
// GCC defines __SANITIZE_ADDRESS__; clang answers __has_feature(address_sanitizer).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIPTFRONT_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SCRIPTFRONT_ADDRESS_SANITIZER)
constexpr bool heapBlocks = true;
#else
constexpr bool heapBlocks = false;
#endif

} // namespace

// Blocks of finished parses, kept for the next one: a load after a load then reuses memory that is already
// mapped instead of faulting in fresh pages.
class BlockCache {
public:
    static BlockCache& instance()
    {
        static BlockCache* cache = new BlockCache; // never destroyed: arenas may die during exit
        return *cache;
    }

    void* take(size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < blocks_.size(); ++i) {
            if (blocks_[i].second != size)
                continue;
            void* block = blocks_[i].first;
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
            cached_ -= size;
            return block;
        }
        return nullptr;
    }

    void give(void* block, size_t size)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (cached_ + size <= limit) {
                // The kernel may take the pages back under memory pressure; until then reuse is free.
                ::madvise(block, size, MADV_FREE);
                blocks_.emplace_back(block, size);
                cached_ += size;
                return;
            }
        }
        ::munmap(block, size);
    }

private:
    static constexpr size_t limit = size_t(128) << 20;
    std::mutex mutex_;
    std::vector<std::pair<void*, size_t>> blocks_;
    size_t cached_ = 0;
};

NodeArena::~NodeArena()
{
    if constexpr (heapBlocks) {
        for (auto& block : blocks_)
            std::free(block.first);
        return;
    }
    for (auto& [block, size] : blocks_)
        BlockCache::instance().give(block, size);
}

void* NodeArena::allocate(size_t bytes, size_t alignment)
{
    auto aligned = [&] {
        uintptr_t at = reinterpret_cast<uintptr_t>(next_);
        return reinterpret_cast<char*>((at + alignment - 1) & ~(uintptr_t(alignment) - 1));
    };
    char* start = next_ ? aligned() : nullptr;
    if (!start || start + bytes > end_) {
        grow(bytes + alignment);
        start = aligned();
    }
    next_ = start + bytes;
    return start;
}

void NodeArena::grow(size_t atLeast)
{
    size_t size = std::max(nextBlockSize_, (atLeast + 4095) & ~size_t(4095));
    nextBlockSize_ = std::min(nextBlockSize_ * 2, largestBlock);
    void* block = heapBlocks ? std::malloc(size) : BlockCache::instance().take(size);
    if (heapBlocks && !block)
        throw std::bad_alloc();
    if (!block) {
        block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        if (size >= 2 * hugePage)
            ::madvise(block, size, MADV_HUGEPAGE);
    }
    blocks_.emplace_back(block, size);
    next_ = static_cast<char*>(block);
    end_ = next_ + size;
}

} // namespace ScriptFront
