/*
 * Each table's block is locked while a pointer walks its records, and combining iterators then
 * choose the source with the smallest current key. A combiner measures how far that source can run
 * before another source's key comes due, so advancing by at most that run keeps the output in
 * order. Pointers from current() lead into locked blocks and serve only until the iterator leaves
 * that table or is destroyed. The whole-tree iterator has level 0 merged down before it combines
 * the deeper levels.
 */
#include "storage/lsm_tree_iterators.h"

#include "storage/backing_store.h"
#include "storage/storage_manager.h"

namespace Corvane::lsm_tree {

namespace {

constexpr auto needed_again = BackingStore::BlockNeed::NeededAgain;

unsigned char* lock_table(LSMTree const& tree, LSMTree::SortedTable const& table)
{
    tree.storage_manager().lock_block(table.reference(), &tree, needed_again);
    return static_cast<unsigned char*>(tree.storage_manager().block_ref_to_ptr(table.reference()));
}

void unlock_table(LSMTree const& tree, LSMTree::SortedTable const& table)
{
    tree.storage_manager().unlock_block(table.reference(), needed_again);
}

// How many leading records of the source's current run have keys below
// `bound`; the first is known to be below it.
std::uint32_t records_below(LSMTree const& tree, RecordIterator const& source, void const* bound)
{
    auto const* records = static_cast<unsigned char const*>(source.current());
    std::uint64_t const entry_size = tree.entry_size();
    // Starting at 1 uses the known first record, so the result is never 0 and a caller advancing
    // by it makes progress. With keys 2, 5, 9, 14 and bound 9, high drops from 4 to 2, low rises
    // to 2, and 2 is returned.
    std::uint32_t low = 1;
    std::uint32_t high = source.current_array_size();
    while (low < high) {
        std::uint32_t middle = low + (high - low) / 2;
        if (tree.compare_keys(records + middle * entry_size, bound) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

TableIterator::TableIterator(LSMTree const& tree, std::uint32_t level, std::uint32_t index)
    : tree_(&tree), table_(tree.levels()[level].tables[index])
{
    // The lock comes before reset(), which stores raw pointers into the block that stay in use
    // until the destructor unlocks it.
    lock_table(tree, *table_);
    reset();
}

TableIterator::~TableIterator()
{
    unlock_table(*tree_, *table_);
}

void TableIterator::reset()
{
    current_ = tree_->sorted_table_key_array(*table_);
    end_ = current_ + std::uint64_t{*tree_->sorted_table_used_slots(*table_)} * tree_->entry_size();
}

std::uint32_t TableIterator::current_array_size() const
{
    return std::uint32_t((end_ - current_) / tree_->entry_size());
}

void TableIterator::advance_array(std::uint32_t n)
{
    current_ += std::uint64_t{n} * tree_->entry_size();
}

LSMTree::SortedTable* TableIterator::current_array_as_whole_table() const
{
    // Once any record has been passed, the rest is no longer the entire table and must be copied.
    return current_ == tree_->sorted_table_key_array(*table_) ? table_ : nullptr;
}

LevelIterator::LevelIterator(LSMTree const& tree, std::uint32_t level, std::uint32_t first, std::uint32_t end)
    : tree_(&tree), tables_(&tree.levels()[level].tables), first_(first),
      end_(end == whole_level ? std::uint32_t(tree.levels()[level].tables.size()) : end)
{
    enter(first_);
}

LevelIterator::~LevelIterator()
{
    leave();
}

void LevelIterator::enter(std::uint32_t index)
{
    index_ = index;
    passed_ = 0;
    // An empty range or the end of the last table lands here; the null table_ is what
    // has_current() tests.
    if (index >= end_) {
        table_ = nullptr;
        current_ = nullptr;
        count_ = 0;
        return;
    }
    table_ = (*tables_)[index];
    current_ = lock_table(*tree_, *table_) + LSMTree::table_header_size;
    count_ = *tree_->sorted_table_used_slots(*table_);
}

void LevelIterator::leave()
{
    if (table_ != nullptr)
        unlock_table(*tree_, *table_);
    // Clearing table_ makes a second call harmless, as when the destructor runs after the last
    // table was already left.
    table_ = nullptr;
}

void LevelIterator::reset()
{
    leave();
    enter(first_);
}

void LevelIterator::advance_array(std::uint32_t n)
{
    passed_ += n;
    current_ += std::uint64_t{n} * tree_->entry_size();
    // A run never crosses tables, so n can at most reach the end of this one. Moving on then
    // unlocks this block before locking the next, so one iterator holds one lock at a time.
    if (passed_ < count_)
        return;
    std::uint32_t next = index_ + 1;
    leave();
    enter(next);
}

PairIterator::PairIterator(RecordIterator* first, RecordIterator* second, LSMTree const& tree)
    : first_(first), second_(second), tree_(&tree)
{
    find_smallest();
}

void PairIterator::find_smallest()
{
    RecordIterator* other = nullptr;
    current_ = nullptr;
    if (first_->has_current() && second_->has_current()) {
        int order = tree_->compare_keys(first_->current(), second_->current());
        if (order < 0) {
            current_ = first_.get();
            other = second_.get();
        } else {
            // Stepping the first source past the shared key drops its record. With 3, 7 in the
            // first and 3, 5, 9 in the second, the first moves to 7 and the second yields a run of
            // two, 3 and 5.
            if (order == 0)
                first_->advance();
            current_ = second_.get();
            other = first_.get();
        }
    } else if (first_->has_current()) {
        current_ = first_.get();
    } else if (second_->has_current()) {
        current_ = second_.get();
    }
    // The other source is checked again because dropping a duplicate may have exhausted it; the
    // run then extends to the end of the current source's own run.
    if (current_ == nullptr)
        run_ = 0;
    else if (other == nullptr || !other->has_current())
        run_ = current_->current_array_size();
    else
        run_ = records_below(*tree_, *current_, other->current());
}

void PairIterator::reset()
{
    first_->reset();
    second_->reset();
    find_smallest();
}

void PairIterator::advance_array(std::uint32_t n)
{
    current_->advance_array(n);
    find_smallest();
}

LSMTree::SortedTable* PairIterator::current_array_as_whole_table() const
{
    // A run cut short by the other source's key covers only part of the table, so both the length
    // and the source's own answer must agree.
    return run_ == current_->current_array_size() ? current_->current_array_as_whole_table() : nullptr;
}

bool MergingIterator::ArrayIteratorComparator::operator()(RecordIterator* a, RecordIterator* b) const
{
    // The inverted order puts the source with the smallest key on top of the heap.
    return tree_->compare_keys(a->current(), b->current()) > 0;
}

MergingIterator::MergingIterator(LSMTree const& tree) : tree_(&tree), heap_(ArrayIteratorComparator(&tree))
{}

MergingIterator::MergingIterator(std::vector<RecordIterator*> sources, LSMTree const& tree) : MergingIterator(tree)
{
    sources_ = std::move(sources);
    start();
}

MergingIterator::~MergingIterator()
{
    // The iterator owns its sources; sources_ lists them all, including exhausted ones and the
    // current one, which are not in the heap.
    for (RecordIterator* source : sources_)
        delete source;
}

void MergingIterator::start()
{
    for (RecordIterator* source : sources_)
        if (source->has_current())
            heap_.push(source);
    take_top();
}

void MergingIterator::take_top()
{
    if (heap_.empty()) {
        current_ = nullptr;
        return;
    }
    // The current source stays out of the heap while it is read, so the heap's top is the nearest
    // competing key.
    current_ = heap_.top();
    heap_.pop();
    drop_duplicates();
}

void MergingIterator::drop_duplicates()
{
    while (!heap_.empty() && tree_->compare_keys(heap_.top()->current(), current_->current()) == 0) {
        RecordIterator* top = heap_.top();
        top->advance();
        // The source was advanced while still in the heap, so its place must be restored for its
        // larger key, or it must leave if it has no record to compare.
        if (top->has_current())
            heap_.top_decreased();
        else
            heap_.pop();
    }
}

void MergingIterator::advance()
{
    current_->advance();
    if (current_->has_current())
        heap_.push(current_);
    take_top();
    // A single record is always a valid run, so stepping one at a time skips the binary search.
    run_ = 1;
}

void MergingIterator::advance_array(std::uint32_t n)
{
    current_->advance_array(n);
    if (current_->has_current())
        heap_.push(current_);
    take_top();
    if (current_ == nullptr)
        return;
    // With current keys 4, 6, 8 and 7 on top of the heap, the run is 2; with no competitor left it
    // is all the source offers.
    run_ = heap_.empty() ? current_->current_array_size() : records_below(*tree_, *current_, heap_.top()->current());
}

void MergingIterator::reset()
{
    // Emptied before the sources rewind, since their current keys are what the heap is ordered by.
    heap_.clear();
    for (RecordIterator* source : sources_)
        source->reset();
    start();
}

LSMTree::SortedTable* MergingIterator::current_array_as_whole_table() const
{
    return run_ == current_->current_array_size() ? current_->current_array_as_whole_table() : nullptr;
}

OrderedIterator::OrderedIterator(LSMTree& tree) : MergingIterator(tree)
{
    // This must precede creating the level iterators, which keep pointers to table lists and lock
    // tables that the merge may replace.
    tree.prepare_for_iterating();
    make_iterators();
    start();
}

void OrderedIterator::make_iterators()
{
    // A level iterator reads its tables one after another, which gives key order only where ranges
    // are disjoint, so it starts at level 1.
    for (std::uint32_t level = 1; level < tree_->levels().size(); ++level)
        sources_.push_back(new LevelIterator(*tree_, level, 0, LevelIterator::whole_level));
}

} // namespace Corvane::lsm_tree
