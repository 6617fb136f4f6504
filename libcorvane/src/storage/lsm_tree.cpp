/*
 * Stores fixed-size records in sorted tables arranged in levels. An Accessor buffers records,
 * sorts them into one table and adds it to level 0, whose tables may overlap and stay locked in
 * the storage manager. When level 0 is full, or before iteration, its tables are merged into level
 * 1; a level that grows past its maximum passes tables from its front to the next one. From level
 * 1 down, tables are in key order with disjoint ranges, which the binary searches and level
 * iterators rely on.
 */
#include "storage/lsm_tree.h"

#include <algorithm>
#include <cstring>

#include "runtime/fatal_error.h"
#include "storage/backing_store.h"
#include "storage/caching_storage_manager.h"
#include "storage/key_words.h"
#include "storage/lsm_table_compression.h"
#include "storage/lsm_tree_iterators.h"
#include "storage/storage_manager.h"

namespace Corvane {

namespace {

constexpr auto tree_block_needed_again = BackingStore::BlockNeed::NeededAgain;
// Both keys_per_table_ and an Accessor's capacity_ are divided from this area, so a full buffer
// fits one table when the record sizes match.
constexpr std::uint32_t record_area_bytes = LSMTree::table_block_size - LSMTree::table_header_size;

std::unique_ptr<CachingStorageManager> own_storage_manager()
{
    std::unique_ptr<Compression> compressor = LSMTree::allocate_compressor();
    return std::make_unique<CachingStorageManager>(LSMTree::table_block_size, 20, compressor,
                                                   Compression::Type::Default, nullptr);
}

} // namespace

// The table a merge is filling: records are appended in runs, and the table is
// finished (count and last key written, block released) when it is full or
// the merge relinks a whole source table after it.
class LSMTree::MergeOutput {
public:
    explicit MergeOutput(LSMTree& tree) : tree_(tree) {}

    bool is_open() const { return table_ != nullptr; }
    bool is_full() const { return count_ == tree_.keys_per_table_; }
    std::uint32_t room() const { return tree_.keys_per_table_ - count_; }

    // Expects no table to be open, since table_ is overwritten. The block stays locked until
    // finish(), which keeps records_ usable across appends.
    void open(void const* first_record)
    {
        table_ = tree_.allocate_sorted_table();
        records_ = tree_.sorted_table_key_array(*table_);
        count_ = 0;
        std::memcpy(table_->first_key_.get(), first_record, tree_.key_size_);
    }

    // The caller keeps `count` within room(); nothing is checked here.
    void append(void const* records, std::uint32_t count)
    {
        memmove64_up(records_ + std::uint64_t{count_} * tree_.entry_size(), records,
                     std::uint64_t{count} * tree_.entry_words_);
        count_ += count;
    }

    // Finishes the open table, if any, into `outputs`.
    void finish(std::vector<SortedTable*>& outputs)
    {
        if (table_ == nullptr)
            return;
        *tree_.sorted_table_used_slots(*table_) = count_;
        // An open table holds at least one record, because merge() appends right after opening, so
        // count_ - 1 does not wrap. The count and last key are handled before the unlock, after
        // which the block may be evicted.
        std::memcpy(table_->last_key_.get(), records_ + std::uint64_t{count_ - 1} * tree_.entry_size(),
                    tree_.key_size_);
        tree_.manager_->unlock_block(table_->reference_, tree_block_needed_again);
        outputs.push_back(table_);
        table_ = nullptr;
    }

private:
    LSMTree& tree_;
    SortedTable* table_ = nullptr;
    unsigned char* records_ = nullptr;
    std::uint32_t count_ = 0;
};

LSMTree::LSMTree(StorageManager* manager, std::uint32_t key_size, std::uint32_t value_size)
    : key_size_(key_size), key_words_(key_size / 8), value_size_(value_size), entry_words_((key_size + value_size) / 8),
      keys_per_table_(record_area_bytes / (key_size + value_size)), manager_(manager)
{
    CORVANE_ASSERT(key_size > 0 && key_size % 8 == 0 && value_size % 8 == 0 && keys_per_table_ > 0);
    CORVANE_ASSERT(manager->block_size() == table_block_size);
    // Both levels exist from the start because level 0 is merged into level 1 without checking
    // that it is there. Deeper levels are added by compact(), each twice as large: 4, 8, 16, 32
    // and so on.
    levels_.push_back(Level{{}, 4});
    levels_.push_back(Level{{}, 8});
}

LSMTree::LSMTree(std::uint32_t key_size, std::uint32_t value_size, bool)
    : LSMTree(own_storage_manager().release(), key_size, value_size)
{
    // The delegated constructor only receives a plain pointer; this flag makes the destructor
    // delete the manager.
    owns_storage_manager_ = true;
}

LSMTree::~LSMTree()
{
    // Only level 0 tables still hold their lock: merge() releases the ones it takes from there,
    // and MergeOutput::finish() the ones it writes. The manager goes last, as freeing the tables
    // needs it.
    for (SortedTable* table : levels_[0].tables)
        manager_->unlock_block(table->reference_, tree_block_needed_again);
    for (Level& level : levels_)
        for (SortedTable* table : level.tables)
            free_sorted_table(table);
    if (owns_storage_manager_)
        delete manager_;
}

std::unique_ptr<Compression> LSMTree::allocate_compressor()
{
    return std::make_unique<TableCompression>();
}

int LSMTree::compare_keys(void const* a, void const* b) const
{
    return compare_key_words(a, b, key_words_);
}

bool LSMTree::is_empty() const
{
    return std::all_of(levels_.begin(), levels_.end(), [](Level const& level) { return level.tables.empty(); });
}

double LSMTree::overhead() const
{
    // The bytes a full table does not use for records (its header and a tail too short for another
    // record), spread over its keys.
    return (double(table_block_size) - double(keys_per_table_) * entry_size()) / keys_per_table_;
}

LSMTree::SortedTable* LSMTree::allocate_sorted_table()
{
    std::uint32_t reference = manager_->malloc_block(this);
    // The record count fills only four of the header's bytes, and the table compressor copies the
    // whole header, so the rest must have a defined value.
    std::memset(manager_->block_ref_to_ptr(reference), 0, table_block_size);
    return new SortedTable(key_size_, reference);
}

void LSMTree::free_sorted_table(SortedTable* table)
{
    manager_->free_block(table->reference_);
    delete table;
}

std::uint32_t* LSMTree::sorted_table_used_slots(SortedTable const& table) const
{
    return static_cast<std::uint32_t*>(manager_->block_ref_to_ptr(table.reference_));
}

unsigned char* LSMTree::sorted_table_key_array(SortedTable const& table) const
{
    return static_cast<unsigned char*>(manager_->block_ref_to_ptr(table.reference_)) + table_header_size;
}

void LSMTree::add_sorted_table(SortedTable* table)
{
    // Makes room before adding: with a maximum of 4, the fifth table first sends the four present
    // to level 1 and then stands alone in level 0.
    if (levels_[0].tables.size() >= levels_[0].maximum_tables)
        prepare_for_iterating();
    levels_[0].tables.push_back(table);
}

void LSMTree::prepare_for_iterating()
{
    std::vector<SortedTable*> const& tables = levels_[0].tables;
    if (tables.empty())
        return;
    // Level 0 tables are in order of arrival, not of key, so the range they cover together has to
    // be gathered from all of them. The two pointers refer to keys held by the tables and are used
    // only before merge() frees any.
    void const* low = tables[0]->first_key();
    void const* high = tables[0]->last_key();
    for (SortedTable const* table : tables) {
        if (compare_keys(table->first_key(), low) < 0)
            low = table->first_key();
        if (compare_keys(table->last_key(), high) > 0)
            high = table->last_key();
    }
    auto lower_range = overlapping_tables(1, low, high);
    merge(0, {0, std::uint32_t(tables.size())}, 1, lower_range);
}

std::pair<std::uint32_t, std::uint32_t> LSMTree::overlapping_tables(std::uint32_t level, void const* low,
                                                                    void const* high) const
{
    std::vector<SortedTable*> const& tables = levels_[level].tables;
    // Needs the level's tables sorted and disjoint. With tables 10-20, 30-40 and 50-60, the range
    // 25 to 50 gives {1, 3}. The range 22 to 28 gives the empty {1, 1}, whose position is still
    // where tables of that range belong.
    auto first = std::partition_point(tables.begin(), tables.end(), [&](SortedTable const* table) {
        return compare_keys(table->last_key(), low) < 0;
    });
    auto end = std::partition_point(
        first, tables.end(), [&](SortedTable const* table) { return compare_keys(table->first_key(), high) <= 0; });
    return {std::uint32_t(first - tables.begin()), std::uint32_t(end - tables.begin())};
}

void LSMTree::merge(std::uint32_t upper, std::pair<std::uint32_t, std::uint32_t> upper_range, std::uint32_t lower,
                    std::pair<std::uint32_t, std::uint32_t> lower_range)
{
    using namespace lsm_tree;
    std::vector<RecordIterator*> sources;
    // Tables of a deeper level follow each other in key order, so one iterator can run through the
    // whole range. Level 0 tables can overlap and each need their own source.
    if (upper >= 1)
        sources.push_back(new LevelIterator(*this, upper, upper_range.first, upper_range.second));
    else
        for (std::uint32_t i = upper_range.first; i < upper_range.second; ++i)
            sources.push_back(new TableIterator(*this, 0, i));
    if (lower_range.first != lower_range.second)
        sources.push_back(new LevelIterator(*this, lower, lower_range.first, lower_range.second));
    std::unique_ptr<RecordIterator> records;
    // Exactly two sources take the pair iterator; any other number, including a single level 0
    // table with nothing below it, takes the general one.
    if (sources.size() == 2)
        records = std::make_unique<PairIterator>(sources[0], sources[1], *this);
    else
        records = std::make_unique<MergingIterator>(sources, *this);

    std::vector<SortedTable*> outputs;
    std::vector<SortedTable*> reused;
    MergeOutput output(*this);
    while (records->has_current()) {
        // A source table that can be taken whole is relinked instead of copied. The open output is
        // finished first, so that the outputs stay in key order, and the table is remembered so
        // that it is not freed below.
        if (SortedTable* whole = records->current_array_as_whole_table()) {
            output.finish(outputs);
            outputs.push_back(whole);
            reused.push_back(whole);
            records->advance_array(records->current_array_size());
            continue;
        }
        if (!output.is_open() || output.is_full()) {
            output.finish(outputs);
            output.open(records->current());
        }
        // A run longer than the room left is split: with 500 records and room for 200, 200 are
        // appended, and the next pass opens a new table for the other 300.
        std::uint32_t count = std::min(records->current_array_size(), output.room());
        output.append(records->current(), count);
        records->advance_array(count);
    }
    output.finish(outputs);
    // The iterators read the source tables, so they are destroyed before those are freed and the
    // level lists change.
    records.reset();

    Level& from = levels_[upper];
    Level& to = levels_[lower];
    auto const is_reused = [&](SortedTable* table) {
        return std::find(reused.begin(), reused.end(), table) != reused.end();
    };
    for (std::uint32_t i = upper_range.first; i < upper_range.second; ++i) {
        // Reused tables are unlocked too, since they move to a level whose tables are not kept
        // locked.
        if (upper == 0)
            manager_->unlock_block(from.tables[i]->reference_, tree_block_needed_again);
        if (!is_reused(from.tables[i]))
            free_sorted_table(from.tables[i]);
    }
    for (std::uint32_t i = lower_range.first; i < lower_range.second; ++i)
        if (!is_reused(to.tables[i]))
            free_sorted_table(to.tables[i]);
    from.tables.erase(from.tables.begin() + upper_range.first, from.tables.begin() + upper_range.second);
    to.tables.erase(to.tables.begin() + lower_range.first, to.tables.begin() + lower_range.second);
    // The outputs take the place of the lower tables they replace, which keeps the level sorted.
    // If the range was empty, they go into the gap at that position.
    to.tables.insert(to.tables.begin() + lower_range.first, outputs.begin(), outputs.end());
    if (to.tables.size() > to.maximum_tables)
        compact(lower);
}

void LSMTree::compact(std::uint32_t level)
{
    std::uint32_t const maximum = levels_[level].maximum_tables;
    // Done before the references below are taken, because growing levels_ may move its elements.
    if (level + 1 == levels_.size())
        levels_.push_back(Level{{}, 2 * maximum});
    Level& from = levels_[level];
    Level& to = levels_[level + 1];
    // Takes enough tables to leave the level one below its maximum: with 10 tables and a maximum
    // of 8, three go and seven stay, so the next table does not trigger another compaction.
    std::uint32_t const count = 1 + std::uint32_t(from.tables.size()) - maximum;
    auto range = overlapping_tables(level + 1, from.tables[0]->first_key(), from.tables[count - 1]->last_key());
    if (range.first != range.second) {
        merge(level, {0, count}, level + 1, range);
        return;
    }
    // Nothing below overlaps these tables, so they change level by pointer alone, without reading
    // or writing a record.
    to.tables.insert(to.tables.begin() + range.first, from.tables.begin(), from.tables.begin() + count);
    from.tables.erase(from.tables.begin(), from.tables.begin() + count);
    if (to.tables.size() > to.maximum_tables)
        compact(level + 1);
}

LSMTree::Accessor::Accessor(std::uint32_t record_size, std::uint32_t)
    : record_words_(record_size / 8), capacity_(record_area_bytes / record_size),
      records_(new unsigned char[std::uint64_t{capacity_} * record_size]), next_(records_)
{
    CORVANE_ASSERT(record_size % 8 == 0 && capacity_ > 0);
    order_.reserve(capacity_);
}

LSMTree::Accessor::~Accessor()
{
    delete[] records_;
}

void* LSMTree::Accessor::take_next_slot()
{
    if (is_full())
        flush();
    // The slot must be filled before the next one is taken, since a flush sorts every used slot
    // and then hands the buffer out again from its start.
    void* slot = next_;
    next_ += std::uint64_t{record_words_} * 8;
    ++used_;
    return slot;
}

// Unlike take_next_slot(), this does not flush, so the caller must make sure that k slots are
// free.
unsigned char* LSMTree::Accessor::take_slots(std::uint32_t k)
{
    unsigned char* first = next_;
    next_ += std::uint64_t{k} * record_words_ * 8;
    used_ += k;
    return first;
}

// Gives back the k slots taken last; their contents are simply overwritten later.
void LSMTree::Accessor::return_slots(std::uint32_t k)
{
    next_ -= std::uint64_t{k} * record_words_ * 8;
    used_ -= k;
}

void LSMTree::Accessor::insert(void const* record)
{
    memmove64_up(take_next_slot(), record, record_words_);
}

void LSMTree::Accessor::flush()
{
    if (used_ == 0)
        return;
    target_->add_sorted_table(sort_sorted_table());
    used_ = 0;
    next_ = records_;
}

LSMTree::SortedTable* LSMTree::Accessor::sort_sorted_table()
{
    LSMTree& tree = *target_;
    CORVANE_ASSERT(tree.entry_words_ == record_words_);
    SortedTable* table = tree.allocate_sorted_table();
    std::uint64_t const record_size = std::uint64_t{record_words_} * 8;
    order_.clear();
    // Addresses are sorted rather than records, so each surviving record is copied just once,
    // straight to its final place in the block.
    for (std::uint32_t i = 0; i < used_; ++i)
        order_.push_back(records_ + i * record_size);
    std::uint32_t const kept = sort_and_drop_repeated_keys(order_, tree.key_words_);
    unsigned char* out = tree.sorted_table_key_array(*table);
    for (std::uint32_t i = 0; i < kept; ++i)
        memmove64_up(out + i * record_size, order_[i], record_words_);
    *tree.sorted_table_used_slots(*table) = kept;
    std::memcpy(table->first_key_.get(), out, tree.key_size_);
    // flush() returns early on an empty buffer, so at least one record is kept and kept - 1 is
    // valid. The block is left locked, as level 0 expects.
    std::memcpy(table->last_key_.get(), out + (kept - 1) * record_size, tree.key_size_);
    return table;
}

} // namespace Corvane
