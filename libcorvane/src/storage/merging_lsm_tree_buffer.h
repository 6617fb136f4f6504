#pragma once

// The merging buffer of LSM-tree stores inside the parallel buffer: every
// accessor (a table of records) handed to it becomes at once a sorted table of
// its tree, and the emptied accessor waits in a free list until a producer
// asks for a table again.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/lsm_tree.h"

namespace Corvane {

// Owned by one worker. allocate_table may be called from producer threads;
// add_table, flush and set_backing_store run on the owner's thread. The mutex
// guards only the free list and the target it hands out.
class MergingLSMTreeBuffer {
public:
    using Table = LSMTree::Accessor;
    using Store = LSMTree;

    // Accepted by the constructor for symmetry with the B-tree buffer; unused.
    class Group {};

    MergingLSMTreeBuffer(Group& group, std::uint32_t key_size, std::uint32_t value_size, std::uint32_t maximum_tables,
                         std::uint32_t capacity);
    MergingLSMTreeBuffer(MergingLSMTreeBuffer const&) = delete;
    MergingLSMTreeBuffer& operator=(MergingLSMTreeBuffer const&) = delete;

    // The most recently returned accessor, or a new one, pointed at the target.
    std::unique_ptr<Table> allocate_table(std::uint32_t capacity);
    static std::unique_ptr<Table> allocate_table(std::uint32_t key_size, std::uint32_t value_size,
                                                 std::uint32_t capacity);
    // Writes the accessor's records as a table of the target and keeps it for reuse.
    void add_table(std::unique_ptr<Table>& table);
    // Nothing to do: every table is written when it is added.
    void flush() {}
    void set_backing_store(LSMTree* tree);

private:
    std::uint32_t record_size_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Table>> free_;
    LSMTree* target_ = nullptr;
};

} // namespace Corvane
