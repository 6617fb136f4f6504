#pragma once

// A fixed buffer in front of one B-tree: records gather in memory and reach
// the tree as one sorted, duplicate-free bulk insertion when the buffer is full
// or flushed, so that the tree sees one descent per leaf rather than per key.

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvane {

class BTree;

// One owner, used by the thread that uses its tree.
class BTreeBuffer {
public:
    BTreeBuffer(std::uint64_t record_size, std::uint64_t capacity);
    BTreeBuffer(BTreeBuffer const&) = delete;
    BTreeBuffer& operator=(BTreeBuffer const&) = delete;

    void set_backing_store(BTree* tree) { target_ = tree; }
    bool is_full() const { return used_ == capacity_; }
    bool is_empty() const { return used_ == 0; }
    // A zeroed record slot, flushing first when the buffer is full.
    void* take_next_slot();
    // Inserts the records, sorted and without repeated keys, into the tree;
    // of several records with one key an arbitrary one is kept.
    void flush();

private:
    std::uint64_t record_size_;
    std::uint32_t capacity_;
    std::uint32_t used_ = 0;
    std::uint64_t byte_size_;
    std::unique_ptr<unsigned char[]> records_;
    unsigned char* next_;
    std::vector<void const*> order_;
    BTree* target_ = nullptr;
};

} // namespace Corvane
