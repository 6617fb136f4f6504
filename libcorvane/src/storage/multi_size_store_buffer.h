#pragma once

// One store buffer per key size in front of a multi-size store: records of
// each size gather in their own buffer and reach the store of that size in
// sorted batches. A BTreeBuffer serves B-tree stores, an LSMTree::Accessor
// LSM-tree stores.

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/multi_size_store.h"

namespace Corvane {

// One owner, used by the thread that uses its store.
template <typename Store, typename Buffer>
class MultiSizeStoreBuffer {
public:
    MultiSizeStoreBuffer(std::vector<unsigned int> const& key_sizes, std::uint32_t value_size, std::uint32_t capacity)
        : buffers_(*std::max_element(key_sizes.begin(), key_sizes.end()) + 1)
    {
        for (unsigned int key_size : key_sizes)
            buffers_[key_size] = std::make_unique<Buffer>(key_size + value_size, capacity);
    }

    // Hands each buffer the store's tree for its key size.
    void set_backing_store(MultiSizeStore<Store>* store)
    {
        store_ = store;
        for (unsigned int key_size : store->used_key_sizes())
            buffers_[key_size]->set_backing_store(store->store_for_key_size(key_size));
    }

    void* take_next_slot(std::uint32_t key_size) { return buffers_[key_size]->take_next_slot(); }

    void flush()
    {
        for (unsigned int key_size : store_->used_key_sizes())
            buffers_[key_size]->flush();
    }

private:
    std::vector<std::unique_ptr<Buffer>> buffers_;
    MultiSizeStore<Store>* store_ = nullptr;
};

} // namespace Corvane
