#pragma once

// The iterators that read an LSM tree's tables in key order. Each hands out
// runs ("arrays") of consecutive records that lie in one table, so that merges
// and the explorers move whole runs at once, and tells when a run is an entire
// table that a merge can relink without copying. Table and level iterators read
// tables; pair and merging iterators combine sources, yielding each key once;
// the ordered iterator reads a whole tree.

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/iterator.h"
#include "storage/lsm_tree.h"
#include "storage/priority_queue.h"

namespace Corvane::lsm_tree {

// A forward iterator over records in runs. current() is the current record
// (key first) inside a cached table block; the records of the current run lie
// entry size apart from it. One owner; used by the tree's thread.
template <typename T>
class ArrayIterator : public Iterator<T> {
public:
    virtual std::uint32_t current_array_size() const = 0;
    // Moves forward n records, n at most the run length.
    virtual void advance_array(std::uint32_t n) = 0;
    // The table when the current run is an entire table that can move unchanged.
    virtual LSMTree::SortedTable* current_array_as_whole_table() const = 0;
};

using RecordIterator = ArrayIterator<void const*>;

// Over one table; holds its block locked until destroyed.
class TableIterator : public RecordIterator {
public:
    TableIterator(LSMTree const& tree, std::uint32_t level, std::uint32_t index);
    ~TableIterator() override;

    void const* current() const override { return current_; }
    bool has_current() const override { return current_ != end_; }
    void advance() override { advance_array(1); }
    void reset() override;
    std::uint32_t current_array_size() const override;
    void advance_array(std::uint32_t n) override;
    LSMTree::SortedTable* current_array_as_whole_table() const override;

private:
    LSMTree const* tree_;
    LSMTree::SortedTable* table_;
    unsigned char const* current_;
    unsigned char const* end_;
};

// Over tables first to end - 1 of a level, in order; holds a lock on the table
// it stands in.
class LevelIterator : public RecordIterator {
public:
    static constexpr std::uint32_t whole_level = 0xFFFFFFFFu;

    LevelIterator(LSMTree const& tree, std::uint32_t level, std::uint32_t first, std::uint32_t end);
    ~LevelIterator() override;

    void const* current() const override { return current_; }
    bool has_current() const override { return table_ != nullptr; }
    void advance() override { advance_array(1); }
    void reset() override;
    std::uint32_t current_array_size() const override { return count_ - passed_; }
    void advance_array(std::uint32_t n) override;
    LSMTree::SortedTable* current_array_as_whole_table() const override { return passed_ == 0 ? table_ : nullptr; }

private:
    void enter(std::uint32_t index);
    void leave();

    LSMTree const* tree_;
    std::vector<LSMTree::SortedTable*> const* tables_;
    std::uint32_t first_;
    std::uint32_t end_;
    LSMTree::SortedTable* table_ = nullptr;
    unsigned char const* current_ = nullptr;
    std::uint32_t index_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t passed_ = 0;
};

// Combines two sources; of a key present in both it keeps the second's record.
class PairIterator : public RecordIterator {
public:
    PairIterator(RecordIterator* first, RecordIterator* second, LSMTree const& tree);

    void const* current() const override { return current_->current(); }
    bool has_current() const override { return current_ != nullptr; }
    void advance() override { advance_array(1); }
    void reset() override;
    std::uint32_t current_array_size() const override { return run_; }
    void advance_array(std::uint32_t n) override;
    LSMTree::SortedTable* current_array_as_whole_table() const override;

private:
    void find_smallest();

    std::unique_ptr<RecordIterator> first_;
    std::unique_ptr<RecordIterator> second_;
    LSMTree const* tree_;
    std::uint32_t run_ = 0;
    RecordIterator* current_ = nullptr;
};

// Combines any number of sources through a heap of their current keys.
class MergingIterator : public RecordIterator {
public:
    // True when the first source's current key is above the second's.
    class ArrayIteratorComparator {
    public:
        explicit ArrayIteratorComparator(LSMTree const* tree) : tree_(tree) {}
        bool operator()(RecordIterator* a, RecordIterator* b) const;

    private:
        LSMTree const* tree_;
    };

    MergingIterator(std::vector<RecordIterator*> sources, LSMTree const& tree);
    ~MergingIterator() override;

    void const* current() const override { return current_->current(); }
    bool has_current() const override { return current_ != nullptr; }
    void advance() override;
    void reset() override;
    std::uint32_t current_array_size() const override { return run_; }
    void advance_array(std::uint32_t n) override;
    void advance_array() { advance_array(run_); }
    LSMTree::SortedTable* current_array_as_whole_table() const override;

protected:
    MergingIterator(LSMTree const& tree);
    void start();

private:
    void take_top();
    void drop_duplicates();

protected:
    std::vector<RecordIterator*> sources_;
    LSMTree const* tree_;

private:
    std::uint32_t run_ = 1;
    RecordIterator* current_ = nullptr;
    PriorityQueue<RecordIterator*, std::vector<RecordIterator*>, ArrayIteratorComparator> heap_;
};

// Reads a whole tree in key order: empties level 0 into level 1 first, then
// merges one level iterator per level.
class OrderedIterator : public MergingIterator {
public:
    explicit OrderedIterator(LSMTree& tree);

    void const* current_value() const { return static_cast<unsigned char const*>(current()) + tree_->key_size(); }

private:
    void make_iterators();
};

} // namespace Corvane::lsm_tree
