/*
 * Checks the LSM tree, its iterators, its table compression and its merging buffer against record
 * lists whose order and content are known beforehand. Records go through an accessor into level 0
 * of a tree, tables move to deeper levels as levels fill up, and iterators read them back in key
 * order for comparison. Each tree works on a cache that the test creates first, as the tree is
 * given a plain pointer to it. Level sizes are checked before an ordered read, because building
 * that iterator empties level 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "key_store_fixtures.h"
#include "storage/caching_storage_manager.h"
#include "storage/lsm_table_compression.h"
#include "storage/lsm_tree.h"
#include "storage/lsm_tree_iterators.h"
#include "storage/merging_lsm_tree_buffer.h"

using namespace Corvane;
using namespace Corvane::Testing;
using namespace Corvane::lsm_tree;

namespace {

// Builds the cache a tree runs on, with room for the given number of 2 MiB table blocks. It must
// outlive the tree, so callers declare it first.
std::unique_ptr<CachingStorageManager> lsm_cache(std::uint16_t entries)
{
    std::unique_ptr<Compression> compressor = LSMTree::allocate_compressor();
    return std::make_unique<CachingStorageManager>(LSMTree::table_block_size, entries, compressor,
                                                   Compression::Type::LZ4, nullptr);
}

// Writes the records as one batch (one table in level 0, or a merge first).
void flush_records(LSMTree& tree, std::vector<Bytes> const& records)
{
    LSMTree::Accessor accessor(tree.entry_size(), 0);
    accessor.set_backing_store(&tree);
    for (Bytes const& record : records)
        accessor.insert(record.data());
    accessor.flush();
}

std::vector<Bytes> records_from(std::uint64_t first, std::uint64_t end, std::uint64_t step, LSMTree const& tree,
                                char value = 'v')
{
    // The range is half open: 0 to 300 in steps of 3 gives 100 records, the last for 297. Tests
    // use the result as sorted, so key_from has to order keys like their numbers.
    std::vector<Bytes> records;
    for (std::uint64_t n = first; n < end; n += step)
        records.push_back(key_from(n, tree.key_size()) + Bytes(tree.value_size(), value));
    return records;
}

std::vector<std::size_t> level_sizes(LSMTree const& tree)
{
    std::vector<std::size_t> sizes;
    for (LSMTree::Level const& level : tree.levels())
        sizes.push_back(level.tables.size());
    return sizes;
}

// Every record an iterator yields, checking runs: each run's records ascend and lie in one table.
std::vector<Bytes> read_all(RecordIterator& records, LSMTree const& tree)
{
    std::vector<Bytes> all;
    while (records.has_current()) {
        // The records of a run lie next to each other, so stepping entry_size bytes from the first
        // reaches them all. They are copied out before advance_array, after which the pointer is
        // not used again.
        std::uint32_t run = records.current_array_size();
        EXPECT_GE(run, 1u);
        auto const* first = static_cast<unsigned char const*>(records.current());
        for (std::uint32_t i = 0; i < run; ++i)
            all.push_back(bytes_of(first + i * tree.entry_size(), tree.entry_size()));
        records.advance_array(run);
    }
    return all;
}

} // namespace

// Eight bytes of a 2097152-byte block precede the records, and the rest is divided by the entry
// size, rounding down. With 8-byte keys and values, 2097144 / 16 = 131071.5 gives 131071 keys.
TEST(LSMTreeGeometry, KeysPerTableFollowTheEntrySize)
{
    auto cache = lsm_cache(4);
    struct Case {
        std::uint32_t key_size, value_size, keys;
    } const cases[] = {{8, 0, 262143}, {8, 8, 131071}, {16, 8, 87381}, {56, 8, 32767}};
    for (Case const& c : cases) {
        LSMTree tree(cache.get(), c.key_size, c.value_size);
        EXPECT_EQ(tree.maximum_keys_per_node(), c.keys);
        EXPECT_EQ(LSMTree::Accessor(c.key_size + c.value_size, 10000).capacity(), c.keys);
    }
    EXPECT_EQ(LSMTree::storage_block_size(true), 2097152u);
    EXPECT_EQ(LSMTree::storage_cache_entries(false), 20u);
    EXPECT_EQ(LSMTree::backing_store_page_size(true), 131072u);
    EXPECT_EQ(LSMTree::TableCompression().maximum_compressed_size(1), 2359296u);
}

TEST(LSMTree, FourFlushesFillLevelZeroAndTheFifthMerges)
{
    for (bool interleaved : {true, false}) {
        auto cache = lsm_cache(12);
        LSMTree tree(cache.get(), 16, 8);
        EXPECT_TRUE(tree.is_empty());
        EXPECT_FALSE(OrderedIterator(tree).has_current());
        // Interleaved, flush 1 writes 1, 5, 9 up to 3997, so the four tables cover nearly the same
        // range. Otherwise it writes 1000 to 1999 and no tables overlap. Both ways store 0 to
        // 3999.
        for (std::uint64_t i = 0; i < 4; ++i) {
            flush_records(tree, interleaved ? records_from(i, 4000, 4, tree) :
                                              records_from(i * 1000, i * 1000 + 1000, 1, tree));
            EXPECT_FALSE(tree.is_empty());
        }
        EXPECT_EQ(level_sizes(tree), (std::vector<std::size_t>{4, 0}));
        // Level 0 already holds its maximum of four tables, so they move to level 1 and these ten
        // records become the single table of level 0.
        flush_records(tree, records_from(10000, 10010, 1, tree));
        // Overlapping tables merge into one; disjoint ones are relinked unchanged.
        EXPECT_EQ(level_sizes(tree), (std::vector<std::size_t>{1, interleaved ? 1u : 4u})) << interleaved;
        // Constructing the ordered iterator changes the tree by merging level 0 away, so the level
        // sizes have to be checked before this point.
        OrderedIterator ordered(tree);
        EXPECT_TRUE(tree.levels()[0].tables.empty());
        EXPECT_EQ(read_all(ordered, tree), records_from(0, 4000, 1, tree) + records_from(10000, 10010, 1, tree));
    }
}

// Each flush writes one full table of 2047 keys, and the ranges are disjoint, so tables move down
// without being combined. The thirteen tables end up as 1 + 7 + 5: level 1 stays within its
// maximum of eight and the rest go on to level 2.
TEST(LSMTree, FullLevelsPushTheirFirstTablesDown)
{
    auto cache = lsm_cache(12);
    LSMTree tree(cache.get(), 1024, 0);
    std::uint32_t const per_table = tree.maximum_keys_per_node();
    EXPECT_EQ(per_table, 2047u);
    for (std::uint64_t flush = 0; flush < 13; ++flush)
        flush_records(tree, records_from(flush * per_table, (flush + 1) * per_table, 1, tree));
    EXPECT_EQ(level_sizes(tree), (std::vector<std::size_t>{1, 7, 5}));
    EXPECT_EQ(tree.levels()[0].maximum_tables, 4u);
    EXPECT_EQ(tree.levels()[1].maximum_tables, 8u);
    EXPECT_EQ(tree.levels()[2].maximum_tables, 16u);
    // Deeper levels stay ordered with disjoint ranges.
    for (std::size_t level = 1; level < tree.levels().size(); ++level) {
        // Level 0 is left out because its tables come straight from flushes and may overlap. The
        // strict comparison also rules out a key shared by neighbouring tables.
        auto const& tables = tree.levels()[level].tables;
        for (std::size_t i = 1; i < tables.size(); ++i)
            EXPECT_LT(tree.compare_keys(tables[i - 1]->last_key(), tables[i]->first_key()), 0);
    }
    OrderedIterator ordered(tree);
    std::uint64_t count = 0;
    for (; ordered.has_current(); ordered.advance(), ++count)
        ASSERT_EQ(bytes_of(ordered.current(), 1024), key_from(count, 1024));
    EXPECT_EQ(count, 13u * per_table);
}

// The second list repeats the even numbers, so 150 inserts carry 100 different keys. Counting
// slots in the stored table shows that repeats are dropped before storage, not merely hidden by an
// iterator.
TEST(LSMTree, RepeatedKeysInABatchAreStoredOnce)
{
    auto cache = lsm_cache(6);
    LSMTree tree(cache.get(), 8, 8);
    std::vector<Bytes> records = records_from(0, 100, 1, tree);
    std::vector<Bytes> again = records_from(0, 100, 2, tree);
    records.insert(records.end(), again.begin(), again.end());
    flush_records(tree, records);
    EXPECT_EQ(*tree.sorted_table_used_slots(*tree.levels()[0].tables[0]), 100u);
}

// Random batches against a sorted reference through a cache of eight 2 MiB
// slots, so that merges of the larger trees evict and restore tables.
TEST(LSMTree, OrderedReadMatchesAReferenceOverAMillionKeys)
{
    // The cases insert 1050000 records in total. The last has 400000 records of 72 bytes, 28.8
    // million bytes before repeats are dropped, while the eight slots hold about 16.8 million.
    struct Case {
        std::uint32_t key_size, value_size, records;
    } const cases[] = {{8, 8, 150000}, {16, 8, 150000}, {24, 0, 150000}, {40, 8, 200000}, {64, 8, 400000}};
    std::uint64_t total = 0;
    std::uint64_t misses = 0;
    for (Case const& c : cases) {
        auto cache = lsm_cache(8);
        LSMTree tree(cache.get(), c.key_size, c.value_size);
        RandomKeys keys(c.key_size, 1000000, 11 + c.key_size);
        std::vector<Bytes> reference;
        LSMTree::Accessor accessor(tree.entry_size(), 0);
        accessor.set_backing_store(&tree);
        for (std::uint32_t i = 0; i < c.records; ++i) {
            Bytes key = keys.next();
            reference.push_back(key + value_for(key, c.value_size));
            accessor.insert(reference.back().data());
            // Batches average 20000 records but vary widely. At 72 bytes a table holds 29127
            // records, so a long batch can outgrow one table before its flush.
            if (keys.random()() % 20000 == 0)
                accessor.flush();
        }
        accessor.flush();
        total += c.records;
        // Removing equal neighbours is enough to model the tree: value_for derives the value from
        // the key, so two records with the same key are identical.
        std::sort(reference.begin(), reference.end());
        reference.erase(std::unique(reference.begin(), reference.end()), reference.end());
        std::vector<Bytes> contents;
        OrderedIterator ordered(tree);
        for (; ordered.has_current(); ordered.advance())
            contents.push_back(bytes_of(ordered.current(), tree.entry_size()));
        EXPECT_EQ(contents, reference) << "key size " << c.key_size;
        misses += cache->statistics().cache_misses();
    }
    EXPECT_GE(total, 1000000u);
    EXPECT_GT(misses, 0u);
}

// Gives the iterator tests a tree whose small flushes each become one table in level 0. The cache
// is declared before the tree, so it is built first and destroyed last.
class LSMIterators : public ::testing::Test {
protected:
    LSMIterators() : cache(lsm_cache(12)), tree(cache.get(), 8, 8) {}

    std::unique_ptr<CachingStorageManager> cache;
    LSMTree tree;
};

TEST_F(LSMIterators, PairOfDisjointTablesYieldsEachTableWhole)
{
    flush_records(tree, records_from(0, 50, 1, tree));
    flush_records(tree, records_from(50, 80, 1, tree));
    PairIterator pair(new TableIterator(tree, 0, 0), new TableIterator(tree, 0, 1), tree);
    EXPECT_EQ(pair.current_array_size(), 50u);
    EXPECT_EQ(pair.current_array_as_whole_table(), tree.levels()[0].tables[0]);
    pair.advance_array(50);
    EXPECT_EQ(pair.current_array_size(), 30u);
    EXPECT_EQ(pair.current_array_as_whole_table(), tree.levels()[0].tables[1]);
    pair.advance_array(30);
    EXPECT_FALSE(pair.has_current());
}

// Table 0 holds 0 to 9 with value 'a', table 1 holds 5 to 14 with 'b'. For 5 to 9 the second
// source's record is kept, so the order in which the sources are passed decides which value
// survives.
TEST_F(LSMIterators, PairKeepsTheSecondSourcesRecordOfASharedKey)
{
    flush_records(tree, records_from(0, 10, 1, tree, 'a'));
    flush_records(tree, records_from(5, 15, 1, tree, 'b'));
    PairIterator pair(new TableIterator(tree, 0, 0), new TableIterator(tree, 0, 1), tree);
    std::vector<Bytes> expected = records_from(0, 5, 1, tree, 'a') + records_from(5, 15, 1, tree, 'b');
    EXPECT_EQ(read_all(pair, tree), expected);
    pair.reset();
    EXPECT_EQ(read_all(pair, tree), expected);
}

// The three tables hold 100, 150 and 60 records but only 233 different keys. All values are 'v',
// so it does not matter here which source a shared key comes from.
TEST_F(LSMIterators, MergingIteratorYieldsEachKeyOnceAgainAfterReset)
{
    flush_records(tree, records_from(0, 300, 3, tree));
    flush_records(tree, records_from(0, 300, 2, tree));
    flush_records(tree, records_from(100, 400, 5, tree));
    MergingIterator merged(
        {new TableIterator(tree, 0, 0), new TableIterator(tree, 0, 1), new TableIterator(tree, 0, 2)}, tree);
    std::set<Bytes> expected_keys;
    for (std::uint64_t n = 0; n < 400; ++n)
        if ((n < 300 && (n % 3 == 0 || n % 2 == 0)) || (n >= 100 && n % 5 == 0))
            expected_keys.insert(key_from(n, 8) + Bytes(8, 'v'));
    std::vector<Bytes> expected(expected_keys.begin(), expected_keys.end());
    EXPECT_EQ(read_all(merged, tree), expected);
    merged.reset();
    std::vector<Bytes> one_by_one;
    for (; merged.has_current(); merged.advance())
        one_by_one.push_back(bytes_of(merged.current(), 16));
    EXPECT_EQ(one_by_one, expected);
}

TEST_F(LSMIterators, LevelIteratorMovesToTheNextTableWhenOneIsUsedUp)
{
    // Four disjoint tables relinked into level 1 by a fifth flush.
    for (std::uint64_t i = 0; i < 5; ++i)
        flush_records(tree, records_from(i * 10, i * 10 + 10, 1, tree));
    ASSERT_EQ(level_sizes(tree), (std::vector<std::size_t>{1, 4}));
    LevelIterator level(tree, 1, 1, LevelIterator::whole_level);
    EXPECT_EQ(level.current_array_as_whole_table(), tree.levels()[1].tables[1]);
    EXPECT_EQ(bytes_of(level.current(), 8), key_from(10, 8));
    // Records 14 to 19 remain. The table no longer counts as whole, because taking it whole would
    // bring back the four records already passed.
    level.advance_array(4);
    EXPECT_EQ(level.current_array_size(), 6u);
    EXPECT_EQ(level.current_array_as_whole_table(), nullptr);
    level.advance_array(6);
    EXPECT_EQ(level.current_array_as_whole_table(), tree.levels()[1].tables[2]);
    EXPECT_EQ(bytes_of(level.current(), 8), key_from(20, 8));
    level.advance_array(10);
    level.advance_array(10);
    EXPECT_FALSE(level.has_current());
}

TEST(LSMTableCompression, SharedPrefixesAreCodedAndTablesComeBack)
{
    auto cache = lsm_cache(4);
    for (std::uint32_t key_size : {8u, 40u, 264u}) {
        LSMTree tree(cache.get(), key_size, 8);
        std::vector<unsigned char> table(LSMTree::table_block_size, 0);
        std::uint32_t const n = 500;
        std::memcpy(table.data(), &n, 4);
        // The 8-byte start, the values and the first key count in full. Each later key costs one
        // byte for the length of the prefix it shares with the key before it, plus the bytes after
        // that prefix: an 8-byte key sharing 6 bytes adds 1 + 8 - 6 = 3.
        std::uint64_t expected = 8 + n * 8 + key_size;
        for (std::uint32_t i = 0; i < n; ++i) {
            Bytes key = key_from(std::uint64_t{i} * 7919 + (i % 3 == 0 ? std::uint64_t{i} << 40 : 0), key_size);
            unsigned char* record = table.data() + 8 + i * tree.entry_size();
            std::memcpy(record, key.data(), key_size);
            std::memset(record + key_size, int(i), 8);
            // The shared length is capped at 255 to fit its byte. Keys of 264 bytes that agree in
            // 260 count as sharing 255, which costs 1 + 264 - 255 = 10 bytes.
            if (i > 0)
                expected += 1 + key_size -
                            LSMTree::TableCompression::common_prefix(record - tree.entry_size(), record,
                                                                     std::min(key_size, 255u));
        }
        LSMTree::TableCompression compression;
        std::vector<unsigned char> compressed(compression.maximum_compressed_size(0));
        std::uint32_t length = compression.compress_block(table.data(), compressed.data(), 0, 0, &tree);
        EXPECT_EQ(length, expected);
        std::vector<unsigned char> restored(LSMTree::table_block_size, 0);
        compression.uncompress_block(compressed.data(), restored.data(), 0, 0, &tree);
        EXPECT_EQ(restored, table) << "key size " << key_size;
    }
}

// Follows one accessor through the buffer: allocated, filled, added, and handed out again empty.
// Before add_table the buffer has no part in the records, so its flush leaves the tree empty.
TEST(MergingLSMTreeBuffer, AddedTablesBecomeTablesOfTheTree)
{
    auto cache = lsm_cache(8);
    LSMTree tree(cache.get(), 8, 8);
    MergingLSMTreeBuffer::Group group;
    MergingLSMTreeBuffer buffer(group, 8, 8, 10, 10000);
    buffer.set_backing_store(&tree);
    std::unique_ptr<LSMTree::Accessor> table = buffer.allocate_table(10000);
    for (Bytes const& record : records_from(0, 100, 1, tree))
        table->insert(record.data());
    buffer.flush();
    EXPECT_TRUE(tree.is_empty());
    LSMTree::Accessor* added = table.get();
    buffer.add_table(table);
    EXPECT_EQ(level_sizes(tree), (std::vector<std::size_t>{1, 0}));
    std::unique_ptr<LSMTree::Accessor> again = buffer.allocate_table(10000);
    EXPECT_EQ(again.get(), added);
    EXPECT_TRUE(again->is_empty());
}

TEST(LSMTableCompressionDeathTest, DamagedTablesAreReportedCorrupt)
{
    auto cache = lsm_cache(4);
    LSMTree tree(cache.get(), 8, 0);
    std::vector<unsigned char> damaged(64, 0);
    // One record too many: 262144 records of 8 bytes plus the 8-byte start come to 2097160 bytes,
    // 8 more than a block holds.
    std::uint32_t count = tree.maximum_keys_per_node() + 1;
    std::memcpy(damaged.data(), &count, 4);
    std::vector<unsigned char> restored(LSMTree::table_block_size);
    LSMTree::TableCompression compression;
    EXPECT_DEATH(compression.uncompress_block(damaged.data(), restored.data(), 0, 0, &tree), "corrupt");
    // With a plausible count, the damage has to be found in the second key's prefix length, which
    // follows the 8-byte start and the whole first key at offset 16.
    count = 2;
    std::memcpy(damaged.data(), &count, 4);
    damaged[8 + 8] = 200; // the second key shares 200 bytes of an 8-byte key
    EXPECT_DEATH(compression.uncompress_block(damaged.data(), restored.data(), 0, 0, &tree), "corrupt");
}
