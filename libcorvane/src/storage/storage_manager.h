#pragma once

// The interface through which key stores and the path history keep their data
// in fixed-size blocks addressed by 32-bit references: allocate, pin, dirty and
// free. Reference 0 is the null reference: no block ever gets it, and freeing or
// unpinning it does nothing.

#include <cstdint>

#include "storage/backing_store.h"

namespace Corvane {

// A store of fixed-size blocks. A block's bytes may be used only while it is
// pinned; its user marks it dirty after changing them. The `context` handed with
// a block identifies its user to the block compression. Owned by one key store or
// history accessor; one thread at a time.
class StorageManager {
public:
    using BlockNeed = BackingStore::BlockNeed;

    explicit StorageManager(std::uint32_t block_size) : block_size_(block_size) {}
    StorageManager(StorageManager const&) = delete;
    StorageManager& operator=(StorageManager const&) = delete;
    virtual ~StorageManager() = default;

    // A new block, pinned once and writable; its bytes are whatever its slot held.
    virtual std::uint32_t malloc_block(void const* context) = 0;
    // The block must be unpinned.
    virtual void free_block(std::uint32_t ref) = 0;
    virtual void lock_block(std::uint32_t ref, void const* context, BlockNeed need) = 0;
    virtual void unlock_block(std::uint32_t ref, BlockNeed need) = 0;
    virtual void mark_block_as_dirty(std::uint32_t ref) = 0;
    virtual void* block_ref_to_ptr(std::uint32_t ref) const = 0;
    // `slot` holds a block reference in its low 32 bits and a byte offset into
    // that block in its high 32 bits.
    virtual void* block_slot_to_ptr(std::uint64_t slot) const = 0;
    virtual bool block_is_locked(std::uint32_t ref) const = 0;

    std::uint32_t block_size() const { return block_size_; }

protected:
    std::uint32_t block_size_;
};

} // namespace Corvane
