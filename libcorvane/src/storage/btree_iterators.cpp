/*
 * Walks a tree's nodes through its block cache, the position being a locked node and an index into
 * its entries. OrderedIter stacks ancestors that stay locked, whereas MemoryEfficientIter stacks
 * bare child references and locks a node only when its turn comes. In both, a null node_ marks the
 * end, and advance must not be called then.
 */
#include "storage/btree_iterators.h"

#include "storage/backing_store.h"
#include "storage/storage_manager.h"

namespace Corvane {

namespace {

constexpr auto not_needed_again = BackingStore::BlockNeed::NotNeededAgain;

unsigned char* lock_for_scan(BTree const& tree, std::uint32_t reference)
{
    tree.storage_manager().lock_block(reference, &tree, not_needed_again);
    return static_cast<unsigned char*>(tree.storage_manager().block_ref_to_ptr(reference));
}

void unlock_after_scan(BTree const& tree, std::uint32_t reference)
{
    tree.storage_manager().unlock_block(reference, not_needed_again);
}

} // namespace

BTree::OrderedIter::OrderedIter(BTree const& tree) : tree_(&tree)
{
    start();
}

BTree::OrderedIter::~OrderedIter()
{
    release();
}

void BTree::OrderedIter::start()
{
    reference_ = tree_->root_reference_;
    node_ = lock_for_scan(*tree_, reference_);
    index_ = -1;
    advance();
}

void BTree::OrderedIter::release()
{
    // Stacked ancestors are still locked; the current node is not among them and is unlocked
    // separately.
    for (auto const& [reference, index] : stack_)
        unlock_after_scan(*tree_, reference);
    stack_.clear();
    if (node_ != nullptr)
        unlock_after_scan(*tree_, reference_);
    node_ = nullptr;
    reference_ = 0;
    index_ = -1;
}

void BTree::OrderedIter::reset()
{
    release();
    start();
}

void BTree::OrderedIter::advance()
{
    ++index_;
    for (;;) {
        if (is_leaf(node_))
            break;
        std::uint32_t child = tree_->child(node_, std::uint32_t(index_));
        if (child == 0)
            break;
        // The child before entry index_ holds smaller keys, so it is read first while the entry
        // waits on the stack. After entry 1 of a 3-key node, index_ is 2 and is stacked; after
        // entry 2 it is 3, no key is left and the node is unlocked.
        if (std::uint32_t(index_) < key_count(node_))
            stack_.emplace_back(reference_, std::uint32_t(index_));
        else
            unlock_after_scan(*tree_, reference_);
        reference_ = child;
        node_ = lock_for_scan(*tree_, child);
        index_ = 0;
    }
    if (std::uint32_t(index_) < key_count(node_))
        return;
    unlock_after_scan(*tree_, reference_);
    if (stack_.empty()) {
        node_ = nullptr;
        reference_ = 0;
        index_ = -1;
        return;
    }
    // Only ancestors with a key left were stacked, so the top one's index names the next key in
    // order. Its lock is still held, so only the pointer is fetched again.
    reference_ = stack_.back().first;
    index_ = std::int32_t(stack_.back().second);
    stack_.pop_back();
    node_ = static_cast<unsigned char*>(tree_->storage_manager().block_ref_to_ptr(reference_));
}

std::uint32_t BTree::OrderedIter::current_array_size() const
{
    return is_leaf(node_) ? key_count(node_) : 1;
}

void BTree::OrderedIter::advance_array()
{
    // With 5 keys index_ becomes 4, and advance then steps to 5 and leaves the leaf.
    if (is_leaf(node_))
        index_ = std::int32_t(key_count(node_)) - 1;
    advance();
}

BTree::MemoryEfficientIter::MemoryEfficientIter(BTree const& tree) : tree_(&tree)
{
    start();
}

BTree::MemoryEfficientIter::~MemoryEfficientIter()
{
    if (node_ != nullptr)
        unlock_after_scan(*tree_, reference_);
}

void BTree::MemoryEfficientIter::start()
{
    stack_.clear();
    reference_ = tree_->root_reference_;
    node_ = lock_for_scan(*tree_, reference_);
    index_ = -1;
    advance();
}

void BTree::MemoryEfficientIter::reset()
{
    if (node_ != nullptr)
        unlock_after_scan(*tree_, reference_);
    // The stack that start clears holds no locks, so only the current node needed unlocking.
    start();
}

void BTree::MemoryEfficientIter::advance()
{
    ++index_;
    if (std::uint32_t(index_) < key_count(node_))
        return;
    if (!is_leaf(node_)) {
        // The references are copied out while the node is still locked. A node with 2 keys stacks
        // children 0, 1 and 2, so child 2 is read next.
        for (std::uint32_t i = 0; i <= key_count(node_); ++i)
            if (std::uint32_t child = tree_->child(node_, i); child != 0)
                stack_.push_back(child);
    }
    unlock_after_scan(*tree_, reference_);
    // A node without keys (only an empty root) is passed over.
    while (!stack_.empty()) {
        reference_ = stack_.back();
        stack_.pop_back();
        node_ = lock_for_scan(*tree_, reference_);
        index_ = 0;
        if (key_count(node_) > 0)
            return;
        unlock_after_scan(*tree_, reference_);
    }
    node_ = nullptr;
    reference_ = 0;
    index_ = -1;
}

} // namespace Corvane
