#pragma once

// The two ways of reading every key of a B-tree. OrderedIter yields keys in
// ascending order and can hand out a whole leaf at once (the explorers build
// their bulk-insertion batches from it); MemoryEfficientIter yields every key
// once in no particular order while keeping a single node locked, so that many
// can run over a cache with few free slots. Both mark the blocks they read for
// early eviction.

#include <cstdint>
#include <utility>
#include <vector>

#include "storage/btree.h"
#include "storage/iterator.h"

namespace Corvane {

// One owner; valid while its tree does not change; used by the tree's thread.
// Holds locks on the current node and on every ancestor with keys left to yield.
class BTree::OrderedIter : public Iterator<void const*> {
public:
    explicit OrderedIter(BTree const& tree);
    ~OrderedIter() override;

    void const* current() const override { return tree_->entry(node_, std::uint32_t(index_)); }
    void const* current_value() const { return static_cast<unsigned char const*>(current()) + tree_->key_size_; }
    bool has_current() const override { return node_ != nullptr; }
    void advance() override;
    void reset() override;

    // At a leaf its key count (its keys lie entry size apart from current()); 1 at an internal node.
    std::uint32_t current_array_size() const;
    // Moves past the current leaf, or past one key of an internal node.
    void advance_array();

private:
    void release();
    void start();

    BTree const* tree_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack_;
    unsigned char* node_ = nullptr;
    std::uint32_t reference_ = 0;
    std::int32_t index_ = -1;
};

// One owner; valid while its tree does not change; used by the tree's thread.
// Visits each node parent first, children last to first; holds one lock.
class BTree::MemoryEfficientIter : public Iterator<void const*> {
public:
    explicit MemoryEfficientIter(BTree const& tree);
    ~MemoryEfficientIter() override;

    void const* current() const override { return tree_->entry(node_, std::uint32_t(index_)); }
    void const* current_value() const { return static_cast<unsigned char const*>(current()) + tree_->key_size_; }
    bool has_current() const override { return node_ != nullptr; }
    void advance() override;
    void reset() override;

private:
    void start();

    BTree const* tree_;
    std::vector<std::uint32_t> stack_;
    unsigned char* node_ = nullptr;
    std::uint32_t reference_ = 0;
    std::int32_t index_ = -1;
};

} // namespace Corvane
