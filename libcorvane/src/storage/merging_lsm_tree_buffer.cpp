/*
 * Lends out LSM-tree accessors and flushes each one as it comes back, so nothing gathers across
 * tables and the tables-per-merge limit is ignored.
 */
#include "storage/merging_lsm_tree_buffer.h"

namespace Corvane {

MergingLSMTreeBuffer::MergingLSMTreeBuffer(Group&, std::uint32_t key_size, std::uint32_t value_size, std::uint32_t,
                                           std::uint32_t)
    : record_size_(key_size + value_size)
{}

std::unique_ptr<MergingLSMTreeBuffer::Table> MergingLSMTreeBuffer::allocate_table(std::uint32_t capacity)
{
    std::unique_ptr<Table> table;
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
        table = std::move(free_.back());
        free_.pop_back();
    } else {
        table = std::make_unique<Table>(record_size_, capacity);
    }
    table->set_backing_store(target_);
    return table;
}

std::unique_ptr<MergingLSMTreeBuffer::Table> MergingLSMTreeBuffer::allocate_table(std::uint32_t key_size,
                                                                                  std::uint32_t value_size,
                                                                                  std::uint32_t capacity)
{
    return std::make_unique<Table>(key_size + value_size, capacity);
}

void MergingLSMTreeBuffer::add_table(std::unique_ptr<Table>& table)
{
    {
        std::lock_guard lock(mutex_);
        // The accessor may come from the static allocate_table or predate a change of target, so
        // it is pointed at the current tree first.
        table->set_backing_store(target_);
    }
    // Runs without the mutex, so producers asking for a table need not wait for it; the accessor
    // is listed for reuse only afterwards.
    table->flush();
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(table));
}

void MergingLSMTreeBuffer::set_backing_store(LSMTree* tree)
{
    std::lock_guard lock(mutex_);
    target_ = tree;
}

} // namespace Corvane
