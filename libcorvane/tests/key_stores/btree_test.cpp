/*
 * Checks BTree against std::map and against node shapes worked out by hand: how nodes fill and
 * split, which keys an insertion reports as new, what the two iterators visit and how
 * NodeCompression codes a block. Records go in through insert, insert_or_value or bulk_insert and
 * are read back with lookup, ordered_contents or array_sizes. The inserter classes note each key
 * the tree calls new and answer the value to store, so a reference map has to hold the inserter's
 * value and not the record's. Random keys for a bulk insertion first pass through a std::set or
 * another tree, which sorts them and drops repeats. Each cache is declared before the trees that
 * hold its raw pointer, so it is destroyed after them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "../support/random_cases.h"
#include "key_store_fixtures.h"
#include "storage/btree.h"
#include "storage/btree_iterators.h"
#include "storage/btree_node_compression.h"
#include "storage/caching_storage_manager.h"

using namespace Corvane;
using namespace Corvane::Testing;

namespace {

// Records the keys a bulk insertion reports as new and answers a value made from each.
class RecordingInserter : public BTree::BulkInserter {
public:
    RecordingInserter(std::uint32_t key_size, std::uint32_t value_size) : key_size_(key_size), value_size_(value_size)
    {}

    // Called once for each key the tree did not hold. The tree stores the bytes at the returned
    // address in place of the value in the batch record.
    void const* found_new_key(void const* key, void const*) override
    {
        keys.push_back(bytes_of(key, key_size_));
        // The value is kept in a member because the returned pointer must outlive this call. The
        // next new key overwrites it, so the bytes are good only until then.
        value_ = value_for(keys.back(), value_size_, 1);
        return value_.data();
    }

    // Grows over successive insertions with the same inserter, in the order the tree reports the
    // keys.
    std::vector<Bytes> keys;

private:
    std::uint32_t key_size_;
    std::uint32_t value_size_;
    Bytes value_;
};

// The array sizes an ordered iteration steps through with advance_array only.
std::vector<std::uint32_t> array_sizes(BTree const& tree)
{
    std::vector<std::uint32_t> sizes;
    // A leaf's run of neighbouring keys comes as one array and a key between two children as an
    // array of one, so the sizes show the shape of a two-level tree: 204, 1, 205 is one root key
    // between two leaves.
    for (BTree::OrderedIter it(tree); it.has_current(); it.advance_array())
        sizes.push_back(it.current_array_size());
    return sizes;
}

// Reads the whole tree into a map and checks on the way that each key is strictly greater than the
// one before. The map alone would hide a wrong order or a repeated key, since it sorts and ignores
// a second emplace.
std::map<Bytes, Bytes> ordered_contents(BTree const& tree)
{
    std::map<Bytes, Bytes> contents;
    Bytes previous;
    for (BTree::OrderedIter it(tree); it.has_current(); it.advance()) {
        Bytes key = bytes_of(it.current(), tree.key_size());
        // The first key has no predecessor, which the empty map tells; previous is not yet a key
        // then.
        EXPECT_TRUE(contents.empty() || previous < key) << "keys out of order";
        contents.emplace(key, bytes_of(it.current_value(), tree.value_size()));
        previous = key;
    }
    return contents;
}

// Each record is a key followed directly by its value. The tree gets only pointers into the
// records, so they must stay in place during the call, and the callers here pass them in ascending
// key order without repeats. With a null inserter the record's own value is stored.
void bulk_insert(BTree& tree, std::vector<Bytes> const& records, BTree::BulkInserter* inserter)
{
    std::vector<void const*> pointers;
    for (Bytes const& record : records)
        pointers.push_back(record.data());
    tree.insert_multiple_key_values(pointers.data(), std::uint32_t(pointers.size()), inserter);
}

} // namespace

TEST(BTreeGeometry, KeysPerNodeFollowEntryAndBlockSize)
{
    struct Case {
        std::uint32_t entry_size, block_size, keys;
    } const cases[] = {{16, 8192, 409}, {8, 8192, 681}, {64, 8192, 119}, {16, 131072, 6553}};
    // A full node has 2t - 1 keys and one child reference more. With 16-byte entries in 8192 bytes
    // that is 8 for the header, 409 * 16 = 6544 for entries and 410 * 4 = 1640 for references,
    // which fills the block exactly.
    for (Case const& c : cases)
        EXPECT_EQ(2 * BTree::compute_t(c.entry_size, c.block_size) - 1, c.keys)
            << c.entry_size << " in " << c.block_size;
    // The largest entries a tree supports (t >= 2).
    EXPECT_EQ(BTree::compute_t(2720, 8192), 2u);
    // At t = 2 a node needs three entries and four references: 8 + 3 * 2720 + 16 = 8184 fits in
    // 8192, while 8 + 3 * 2728 + 16 = 8208 does not.
    EXPECT_LT(BTree::compute_t(2728, 8192), 2u);
    EXPECT_EQ(BTree::compute_t(43680, 131072), 2u);
    EXPECT_LT(BTree::compute_t(43688, 131072), 2u);
    EXPECT_EQ(BTree::storage_cache_entries(true), 2048u);
    EXPECT_EQ(BTree::storage_cache_entries(false), 128u);
    EXPECT_EQ(BTree::backing_store_page_size(true), 512u);
    // The bound is the block plus one byte per key of the fullest node, the one with 8-byte
    // entries: 8192 + 681 = 8873 and 131072 + 10921 = 141993. The extra byte is the shared-prefix
    // length, which gains nothing when neighbouring keys share no bytes.
    EXPECT_EQ(BTree::NodeCompression().maximum_compressed_size(8192), 8873u);
    EXPECT_EQ(BTree::NodeCompression().maximum_compressed_size(131072), 141993u);
}

TEST(BTree, EmptyTree)
{
    auto cache = btree_cache(8192, 8);
    BTree tree(cache.get(), 8, 8);
    EXPECT_TRUE(tree.is_empty());
    Bytes key = key_from(5, 8);
    EXPECT_FALSE(tree.lookup(key.data(), nullptr));
    EXPECT_FALSE(BTree::OrderedIter(tree).has_current());
    BTree::MemoryEfficientIter any(tree);
    EXPECT_FALSE(any.has_current());
    // Resetting an iterator over a tree without nodes to visit must leave it at the end.
    any.reset();
    EXPECT_FALSE(any.has_current());
    EXPECT_EQ(tree.maximum_keys_per_node(), 409u);
}

TEST(BTree, FourHundredTenRecordsGrowTheRootOverTwoLeaves)
{
    // Both ways of inserting must split at the same moment and give the same shape.
    for (bool bulk : {false, true}) {
        auto cache = btree_cache(8192, 8);
        BTree tree(cache.get(), 8, 8);
        std::vector<Bytes> records;
        for (std::uint64_t i = 0; i < 410; ++i)
            records.push_back(key_from(i, 8) + value_for(key_from(i, 8), 8));
        if (bulk) {
            bulk_insert(tree, records, nullptr);
        } else {
            for (Bytes const& record : records)
                EXPECT_TRUE(tree.insert(record.data()));
        }
        // The root leaf is full with keys 0 to 408. Key 409 splits it: the median 204 moves up,
        // 204 keys stay on each side, and the new key makes the right leaf 205.
        EXPECT_EQ(array_sizes(tree), (std::vector<std::uint32_t>{204, 1, 205})) << "bulk " << bulk;
        EXPECT_EQ(ordered_contents(tree).size(), 410u);
    }
}

// Keys 0 to 613 give a root [204] over a left leaf and a full right leaf
// 205..613, whose median 409 is promoted when the next descent splits it.
TEST(BTree, APromotedKeyEqualToTheNewKeyIsFoundDuringTheDescent)
{
    for (bool bulk : {false, true}) {
        auto cache = btree_cache(8192, 8);
        BTree tree(cache.get(), 8, 8);
        std::vector<Bytes> records;
        for (std::uint64_t i = 0; i < 614; ++i)
            records.push_back(key_from(i, 8) + Bytes(8, 'o'));
        // The same key with another value, so the stored bytes tell whether the old record was
        // kept.
        Bytes again = key_from(409, 8) + Bytes(8, 'n');
        if (bulk) {
            bulk_insert(tree, records, nullptr);
            ASSERT_EQ(array_sizes(tree), (std::vector<std::uint32_t>{204, 1, 409}));
            RecordingInserter inserter(8, 8);
            bulk_insert(tree, {again}, &inserter);
            // The key now sits in the root and no longer in the leaf below, so a descent that did
            // not compare it with the promoted median would report it as new and store it twice.
            EXPECT_TRUE(inserter.keys.empty());
        } else {
            for (Bytes const& record : records)
                tree.insert(record.data());
            ASSERT_EQ(array_sizes(tree), (std::vector<std::uint32_t>{204, 1, 409}));
            // Returns the stored value when the key is present and null when the record was
            // inserted.
            void const* stored = tree.insert_or_value(again.data(), again.data() + 8);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(bytes_of(stored, 8), Bytes(8, 'o'));
        }
        // The split stays although nothing was inserted: the right leaf's 409 keys became 204, 1
        // and 204, and the sizes still add up to 614.
        EXPECT_EQ(array_sizes(tree), (std::vector<std::uint32_t>{204, 1, 204, 1, 204})) << "bulk " << bulk;
    }
}

TEST(BTree, KeysOrderAsUnsignedBytes)
{
    auto cache = btree_cache(8192, 8);
    BTree tree(cache.get(), 16, 0);
    // The first byte alone must decide. As signed chars 0x80 would come before 0x7f, and as
    // little-endian words the 0xff bytes of low would outweigh it; both mistakes would put high
    // first.
    Bytes high(16, '\0');
    Bytes low(16, '\xff');
    high[0] = char(0x80);
    low[0] = char(0x7f);
    EXPECT_TRUE(BTree::KeyComparator(2)(low.data(), high.data()));
    EXPECT_FALSE(BTree::KeyComparator(2)(high.data(), low.data()));
    EXPECT_TRUE(BTree::KeyEqComparator(2)(low.data(), low.data()));
    // The larger key goes in first, so the iteration below cannot pass by returning insertion
    // order.
    tree.insert(high.data());
    tree.insert(low.data());
    BTree::OrderedIter it(tree);
    EXPECT_EQ(bytes_of(it.current(), 16), low);
    it.advance();
    EXPECT_EQ(bytes_of(it.current(), 16), high);
}

TEST(BTree, InsertingAPresentKeyKeepsItsValue)
{
    auto cache = btree_cache(8192, 8);
    BTree tree(cache.get(), 8, 16);
    Bytes key = key_from(42, 8);
    Bytes first(16, 'a');
    Bytes second(16, 'b');
    EXPECT_TRUE(tree.insert(key.data(), first.data()));
    // A false result means the key was there already, and its value must not be overwritten.
    EXPECT_FALSE(tree.insert(key.data(), second.data()));
    void const* stored = tree.insert_or_value(key.data(), second.data());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(bytes_of(stored, 16), first);
    Bytes out(16, '\0');
    EXPECT_TRUE(tree.lookup(key.data(), out.data()));
    EXPECT_EQ(out, first);
}

TEST(BTree, BulkInsertionReportsOnlyNewKeysInAscendingOrder)
{
    auto cache = btree_cache(8192, 8);
    BTree tree(cache.get(), 8, 8);
    std::vector<Bytes> first_batch;
    // Only even keys from 0 to 1998, which leaves gaps for the second batch to fill.
    for (std::uint64_t i = 0; i < 2000; i += 2)
        first_batch.push_back(key_from(i, 8) + Bytes(8, 'x'));
    bulk_insert(tree, first_batch, nullptr);

    RecordingInserter none(8, 8);
    bulk_insert(tree, first_batch, &none);
    EXPECT_TRUE(none.keys.empty());

    std::vector<Bytes> mixed;
    std::vector<Bytes> expected;
    for (std::uint64_t i = 1000; i < 3000; ++i) {
        mixed.push_back(key_from(i, 8) + Bytes(8, 'y'));
        // Of the keys 1000 to 2999, the even ones below 2000 are already stored. The 500 odd ones
        // below 2000 and the 1000 from there on are new.
        if (i % 2 == 1 || i >= 2000)
            expected.push_back(key_from(i, 8));
    }
    RecordingInserter inserter(8, 8);
    bulk_insert(tree, mixed, &inserter);
    EXPECT_EQ(inserter.keys, expected);
    Bytes value(8, '\0');
    ASSERT_TRUE(tree.lookup(key_from(1000, 8).data(), value.data()));
    // Key 1000 was present and keeps its 'x'. Key 1001 is new and gets the inserter's answer, not
    // the 'y' of its record.
    EXPECT_EQ(value, Bytes(8, 'x'));
    ASSERT_TRUE(tree.lookup(key_from(1001, 8).data(), value.data()));
    EXPECT_EQ(value, value_for(key_from(1001, 8), 8, 1));
}

// Random batches against std::map, with a cache far smaller than the tree so
// that nodes are evicted, compressed and restored all the time.
TEST(BTree, BulkInsertionMatchesAMapOverAMillionKeys)
{
    std::uint64_t total = 0;
    for (std::uint32_t key_size : {8u, 16u, 24u, 40u, 64u}) {
        // One key size runs without values, so that entries consisting of a key alone are covered
        // too.
        std::uint32_t const value_size = key_size == 24 ? 0 : 8;
        auto cache = btree_cache(8192, 12);
        BTree tree(cache.get(), key_size, value_size);
        RandomKeys keys(key_size, 400000, key_size);
        std::map<Bytes, Bytes> reference;
        for (unsigned int round = 0; round < random_cases(60, 15); ++round) {
            std::set<Bytes> batch_keys;
            std::size_t batch_size = 1 + keys.random()() % 7000;
            // Draws until the set has the wanted number of distinct keys, so repeated draws do not
            // shrink the batch.
            while (batch_keys.size() < batch_size)
                batch_keys.insert(keys.next());
            std::vector<Bytes> batch;
            std::vector<Bytes> expected_new;
            for (Bytes const& key : batch_keys) {
                // The record's value is made with 2 and the inserter's with 1. The reference takes
                // the latter, so a tree that stored the record's value would fail the comparison.
                batch.push_back(key + value_for(key, value_size, 2));
                if (!reference.count(key))
                    expected_new.push_back(key);
            }
            RecordingInserter inserter(key_size, value_size);
            bulk_insert(tree, batch, &inserter);
            ASSERT_EQ(inserter.keys, expected_new) << "key size " << key_size << " round " << round;
            for (Bytes const& key : expected_new)
                reference.emplace(key, value_for(key, value_size, 1));
            total += batch.size();
            // Probes come from the same source as the batches, so both present and absent keys
            // turn up.
            for (int probe = 0; probe < 50; ++probe) {
                Bytes key = keys.next();
                Bytes value(value_size, '\0');
                auto found = reference.find(key);
                ASSERT_EQ(tree.lookup(key.data(), value.data()), found != reference.end());
                if (found != reference.end()) {
                    ASSERT_EQ(value, found->second);
                }
            }
        }
        EXPECT_EQ(ordered_contents(tree), reference) << "key size " << key_size;
        std::set<Bytes> unordered;
        // This iterator promises no order here, so the set checks only that each key comes once;
        // the size comparison then shows that none is left out.
        for (BTree::MemoryEfficientIter it(tree); it.has_current(); it.advance())
            EXPECT_TRUE(unordered.insert(bytes_of(it.current(), key_size)).second);
        EXPECT_EQ(unordered.size(), reference.size());
        // Without misses the whole tree would have stayed in the cache, and eviction and restoring
        // would have gone untested.
        EXPECT_GT(cache->statistics().cache_misses(), 0u);
    }
    // Guards the amount of work: five key sizes, 60 rounds and batches of about 3500 keys on
    // average give about 1,050,000 records. Records count here whether or not their key was new.
    EXPECT_GE(total, random_cases(1000000, 200000));
}

TEST(BTree, SingleInsertionMatchesAMap)
{
    for (std::uint32_t key_size : {8u, 32u, 64u}) {
        auto cache = btree_cache(8192, 10);
        BTree tree(cache.get(), key_size, 8);
        RandomKeys keys(key_size, 30000, 7 + key_size);
        std::map<Bytes, Bytes> reference;
        for (int i = 0; i < 60000; ++i) {
            Bytes key = keys.next();
            // The value depends on the round, so a key drawn again brings other bytes, and the
            // comparison below shows that the first ones were kept.
            Bytes value = value_for(key, 8, i);
            void const* present = tree.insert_or_value(key.data(), value.data());
            // emplace leaves an existing entry alone, the same rule as the tree's, so the map can
            // serve as the model without special cases.
            auto [place, inserted] = reference.emplace(key, value);
            ASSERT_EQ(present == nullptr, inserted);
            if (present != nullptr) {
                ASSERT_EQ(bytes_of(present, 8), place->second);
            }
        }
        EXPECT_EQ(ordered_contents(tree), reference);
    }
}

// The engine gives a tree one kind of insertion; a mixture only finds shorter
// runs (single insertion records no child positions) and loses nothing.
TEST(BTree, MixedSingleAndBulkInsertionsMatchAMap)
{
    auto cache = btree_cache(8192, 10);
    BTree tree(cache.get(), 16, 8);
    RandomKeys keys(16, 40000, 21);
    std::map<Bytes, Bytes> reference;
    for (int round = 0; round < 40; ++round) {
        // Even rounds insert one key at a time and odd rounds a sorted batch, so each kind works
        // on nodes the other has left behind.
        if (round % 2 == 0) {
            for (int i = 0; i < 1500; ++i) {
                Bytes key = keys.next();
                Bytes value = value_for(key, 8);
                ASSERT_EQ(tree.insert(key.data(), value.data()), reference.emplace(key, value).second);
            }
            continue;
        }
        std::set<Bytes> batch_keys;
        for (int i = 0; i < 1500; ++i)
            batch_keys.insert(keys.next());
        std::vector<Bytes> batch;
        for (Bytes const& key : batch_keys) {
            batch.push_back(key + value_for(key, 8));
            reference.emplace(key, value_for(key, 8));
        }
        bulk_insert(tree, batch, nullptr);
    }
    EXPECT_EQ(ordered_contents(tree), reference);
}

// The explorers read one ply's tree with OrderedIter in arrays and bulk-insert
// each array into the visited tree on the same cache.
TEST(BTree, ArraysOfOneTreeInsertIntoAnotherOnTheSameCache)
{
    auto cache = btree_cache(8192, 10);
    BTree visited(cache.get(), 16, 8);
    std::set<Bytes> reference;
    RandomKeys keys(16, 50000, 3);
    for (int ply = 0; ply < 8; ++ply) {
        // Lives for one ply only, while visited goes on using the same cache after it is gone.
        BTree next(cache.get(), 16, 8);
        std::set<Bytes> ply_keys;
        for (int i = 0; i < 20000; ++i) {
            Bytes key = keys.next();
            next.insert(key.data(), value_for(key, 8).data());
            ply_keys.insert(key);
        }
        std::vector<Bytes> expected_new;
        // A key counts as new only if no earlier ply had it. Walking the ordered set gives the
        // expected keys in ascending order.
        for (Bytes const& key : ply_keys)
            if (reference.insert(key).second)
                expected_new.push_back(key);
        // One inserter serves all arrays of the ply. The arrays come in ascending order, so the
        // keys gathered from them must equal expected_new without sorting.
        RecordingInserter inserter(16, 8);
        std::uint64_t keys_seen = 0;
        for (BTree::OrderedIter it(next); it.has_current(); it.advance_array()) {
            std::vector<void const*> batch;
            // The pointers lead straight into the current array of next, entry_size bytes apart.
            // They have to stay good while visited is changed through the same cache, until
            // advance_array moves on.
            for (std::uint32_t i = 0; i < it.current_array_size(); ++i)
                batch.push_back(static_cast<unsigned char const*>(it.current()) + i * next.entry_size());
            visited.insert_multiple_key_values(batch.data(), std::uint32_t(batch.size()), &inserter);
            keys_seen += batch.size();
        }
        // Stepping by arrays must reach every key, also those that stand alone between two
        // children.
        EXPECT_EQ(keys_seen, ply_keys.size());
        EXPECT_EQ(inserter.keys, expected_new) << "ply " << ply;
    }
    EXPECT_EQ(ordered_contents(visited).size(), reference.size());
}

namespace {

// Like an explorer's worker: each new key of the visited tree sends a few
// derived keys into another tree on the same thread, by bulk insertion,
// while the insertion that found it is still under way.
class ForwardingInserter : public BTree::BulkInserter {
public:
    explicit ForwardingInserter(BTree& next) : next_(next) {}

    void const* found_new_key(void const* key, void const*) override
    {
        // The key is copied before the nested insertion, and everything after works on the copy,
        // so nothing depends on the key pointer once the other tree has used the cache.
        keys.push_back(bytes_of(key, 16));
        std::vector<Bytes> derived;
        // Byte 15 is xored with the step's low byte, and the next higher byte is added to byte 12.
        // Step 977 (0x3d1) gives 0xd1 and 3. Steps 1 and 65537 both give 1 and 0, hence the same
        // key.
        for (std::uint64_t step : {1u, 977u, 65537u}) {
            Bytes successor = keys.back();
            successor[15] = char(successor[15] ^ char(step));
            successor[12] = char(successor[12] + char(step >> 8));
            derived.push_back(successor);
        }
        // The changed bytes can move a key either way, so the batch is sorted again, and unique
        // needs equal keys side by side to drop them.
        std::sort(derived.begin(), derived.end());
        derived.erase(std::unique(derived.begin(), derived.end()), derived.end());
        std::vector<Bytes> records;
        for (Bytes const& successor : derived) {
            records.push_back(successor + value_for(successor, 8));
            forwarded.insert(successor);
        }
        bulk_insert(next_, records, nullptr);
        value_ = value_for(keys.back(), 8, 1);
        return value_.data();
    }

    // The test clears this before each round, whereas forwarded collects over all rounds, just as
    // the tree next does.
    std::vector<Bytes> keys;
    std::set<Bytes> forwarded;

private:
    // Not owned, and a different tree from the one whose insertion calls back.
    BTree& next_;
    Bytes value_;
};

} // namespace

// Batches that put many keys into each leaf, among its own, with repeats.
TEST(BTree, AnInserterThatInsertsIntoAnotherTreeLosesNothing)
{
    auto cache = btree_cache(8192, 10);
    BTree visited(cache.get(), 16, 8);
    BTree next(cache.get(), 16, 8);
    ForwardingInserter inserter(next);
    std::map<Bytes, Bytes> reference;
    RandomKeys keys(16, 30000, 11);
    for (int round = 0; round < 30; ++round) {
        std::set<Bytes> batch_keys;
        for (int i = 0; i < 2000; ++i)
            batch_keys.insert(keys.next());
        std::vector<Bytes> batch;
        std::vector<Bytes> expected_new;
        for (Bytes const& key : batch_keys) {
            batch.push_back(key + value_for(key, 8));
            // Expects the inserter's value, made with 1, and not that of the record.
            if (reference.emplace(key, value_for(key, 8, 1)).second)
                expected_new.push_back(key);
        }
        inserter.keys.clear();
        bulk_insert(visited, batch, &inserter);
        ASSERT_EQ(inserter.keys, expected_new) << "round " << round;
    }
    // The outer tree must be intact although each new key set off an insertion elsewhere on the
    // same cache before its own value was stored.
    EXPECT_EQ(ordered_contents(visited), reference);
    std::map<Bytes, Bytes> forwarded = ordered_contents(next);
    ASSERT_EQ(forwarded.size(), inserter.forwarded.size());
    for (auto const& [key, value] : forwarded)
        EXPECT_TRUE(inserter.forwarded.count(key) && value == value_for(key, 8));
}

TEST(BTree, ResetStartsAgainAtTheFirstKey)
{
    auto cache = btree_cache(8192, 8);
    BTree tree(cache.get(), 8, 0);
    for (std::uint64_t i = 0; i < 5000; ++i)
        tree.insert(key_from(i * 7 % 5000, 8).data());
    // Since 7 and 5000 have no common factor, i * 7 % 5000 takes each number below 5000 once, out
    // of order: 0, 7, 14 and so on.
    BTree::OrderedIter ordered(tree);
    BTree::MemoryEfficientIter any(tree);
    // Moves both iterators well into the tree, so reset has to bring them back from a position
    // beyond the first leaf.
    for (int i = 0; i < 3000; ++i) {
        ordered.advance();
        any.advance();
    }
    ordered.reset();
    any.reset();
    std::uint64_t count = 0;
    std::set<Bytes> seen;
    for (; ordered.has_current(); ordered.advance(), any.advance()) {
        EXPECT_EQ(bytes_of(ordered.current(), 8), key_from(count, 8));
        ASSERT_TRUE(any.has_current());
        seen.insert(bytes_of(any.current(), 8));
        ++count;
    }
    // Both iterators advanced together, so they must end together. With 5000 steps and 5000
    // distinct keys seen, the unordered one repeated none.
    EXPECT_FALSE(any.has_current());
    EXPECT_EQ(count, 5000u);
    EXPECT_EQ(seen.size(), 5000u);
}

namespace {

// A node block laid out by hand: keys[i] with values "v<i>..." and, for an
// internal node, child references 100 + i.
std::vector<unsigned char> make_node(BTree const& tree, std::vector<Bytes> const& keys, bool leaf)
{
    // Byte 0 is the leaf flag, bytes 4 to 7 hold the key count, and the entries start at byte 8.
    // There may be at most maximum_keys_per_node keys, each key_size bytes long. The zero fill
    // matters: unused child references must be 0 when a restored node is compared.
    std::vector<unsigned char> node(tree.block_size(), 0);
    node[0] = leaf ? 1 : 0;
    std::uint32_t n = std::uint32_t(keys.size());
    std::memcpy(node.data() + 4, &n, 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        unsigned char* entry = node.data() + 8 + i * tree.entry_size();
        std::memcpy(entry, keys[i].data(), tree.key_size());
        std::memset(entry + tree.key_size(), int('a' + i % 26), tree.value_size());
    }
    if (!leaf) {
        // The references start behind the room for a full set of entries, not behind the last key
        // in use: at 8 + 409 * 16 = 6552 for 16-byte entries in 8192 bytes. A node with n keys has
        // n + 1 of them.
        std::size_t children = 8 + std::size_t(tree.maximum_keys_per_node()) * tree.entry_size();
        for (std::uint32_t i = 0; i <= n; ++i) {
            std::uint32_t reference = 100 + i;
            std::memcpy(node.data() + children + 4 * i, &reference, 4);
        }
    }
    return node;
}

} // namespace

TEST(BTreeNodeCompression, SharedPrefixesAreCodedAndNodesComeBack)
{
    struct Case {
        std::uint32_t key_size, value_size;
        bool leaf;
        std::uint32_t block_size;
    } const cases[] = {{8, 8, true, 8192},    {16, 0, false, 8192},  {64, 16, true, 8192},
                       {264, 8, false, 8192}, {8, 8, false, 131072}, {40, 0, true, 131072}};
    for (Case const& c : cases) {
        auto cache = btree_cache(c.block_size, 4);
        BTree tree(cache.get(), c.key_size, c.value_size);
        std::vector<Bytes> keys;
        // Small blocks get up to 40 keys, but entries of 264 + 8 bytes leave room for only 29,
        // hence the minimum. The large blocks are filled completely.
        std::uint32_t const count =
            c.block_size == 8192 ? std::min(40u, tree.maximum_keys_per_node() - 0u) : tree.maximum_keys_per_node();
        for (std::uint64_t i = 0; i < count; ++i)
            keys.push_back(key_from(i * 1000003, c.key_size));
        // The header, all values and the first key are stored whole. Each later key costs one
        // length byte plus the bytes it does not share with its predecessor: an 8-byte key sharing
        // 5 takes 1 + 3 = 4. The shared length is limited to 255 because it must fit that byte.
        std::uint64_t expected = 8 + keys.size() * c.value_size + c.key_size;
        for (std::size_t i = 1; i < keys.size(); ++i) {
            unsigned shared = BTree::NodeCompression::common_prefix(
                reinterpret_cast<unsigned char const*>(keys[i - 1].data()),
                reinterpret_cast<unsigned char const*>(keys[i].data()), std::min(c.key_size, 255u));
            expected += 1 + c.key_size - shared;
        }
        if (!c.leaf)
            expected += (keys.size() + 1) * 4;
        std::vector<unsigned char> node = make_node(tree, keys, c.leaf);
        BTree::NodeCompression compression;
        std::vector<unsigned char> compressed(compression.maximum_compressed_size(c.block_size));
        std::uint32_t length = compression.compress_block(node.data(), compressed.data(), c.block_size,
                                                          std::uint32_t(compressed.size()), &tree);
        EXPECT_EQ(length, expected) << "key size " << c.key_size;
        // The header and the entries come back, and an inner node's child
        // references whole (0 past the last child); the rest is never read.
        std::vector<unsigned char> restored(c.block_size, 0xcd);
        compression.uncompress_block(compressed.data(), restored.data(), c.block_size, length, &tree);
        std::size_t const entries_end = 8 + keys.size() * tree.entry_size();
        std::size_t const children = 8 + std::size_t(tree.maximum_keys_per_node()) * tree.entry_size();
        EXPECT_TRUE(std::equal(node.begin(), node.begin() + entries_end, restored.begin()))
            << "key size " << c.key_size;
        // The comparison runs to the end of the block, so the references past the last child must
        // have been set to 0 over the 0xcd fill.
        if (!c.leaf) {
            EXPECT_TRUE(std::equal(node.begin() + children, node.end(), restored.begin() + children))
                << "key size " << c.key_size;
        }
    }
}

TEST(BTreeNodeCompression, PrefixBytesAreCappedAt255)
{
    auto cache = btree_cache(8192, 4);
    BTree tree(cache.get(), 264, 0);
    Bytes first(264, 'p');
    Bytes second = first;
    // The second key shares 260 bytes with the first, which is more than a length byte can hold;
    // the third differs at once and shares none.
    second[260] = 'q';
    Bytes third = second;
    third[0] = 'r';
    std::vector<unsigned char> node = make_node(tree, {first, second, third}, true);
    BTree::NodeCompression compression;
    std::vector<unsigned char> compressed(compression.maximum_compressed_size(8192));
    std::uint32_t length = compression.compress_block(node.data(), compressed.data(), 8192, 0, &tree);
    std::size_t second_key = 8 + 264;
    EXPECT_EQ(compressed[second_key], 255);
    // The second key is stored as its length byte and 264 - 255 = 9 bytes, so the third key's
    // length byte follows 10 bytes further on.
    EXPECT_EQ(compressed[second_key + 1 + 264 - 255], 0);
    EXPECT_EQ(length, 8 + 264 + (1 + 9) + (1 + 264));
    // common_prefix has no such cap of its own: it counts up to the limit it is given, here the
    // whole key.
    EXPECT_EQ(BTree::NodeCompression::common_prefix(reinterpret_cast<unsigned char const*>(first.data()),
                                                    reinterpret_cast<unsigned char const*>(second.data()), 264),
              260u);
}

// A damaged node (a key count above the node's capacity, a shared prefix longer
// than a key) stops the process instead of writing past the block.
TEST(BTreeNodeCompressionDeathTest, DamagedNodesAreReportedCorrupt)
{
    auto cache = btree_cache(8192, 4);
    BTree tree(cache.get(), 8, 8);
    std::vector<unsigned char> node = make_node(tree, {key_from(1, 8), key_from(2, 8)}, true);
    BTree::NodeCompression compression;
    std::vector<unsigned char> compressed(compression.maximum_compressed_size(8192));
    std::uint32_t length = compression.compress_block(node.data(), compressed.data(), 8192, 0, &tree);
    std::vector<unsigned char> restored(8192);
    std::vector<unsigned char> long_prefix = compressed;
    // Compressed, the values come before the keys: 8 header bytes, two values of 8 and the first
    // key of 8 put the second key's length byte at 32. A shared length of 9 cannot occur with
    // 8-byte keys.
    long_prefix[8 + 2 * 8 + 8] = 9;
    EXPECT_DEATH(compression.uncompress_block(long_prefix.data(), restored.data(), 8192, length, &tree), "corrupt");
    std::vector<unsigned char> many_keys = compressed;
    // These nodes hold at most 409 keys. The count is stored uncoded at byte 4, as in the plain
    // block, so it can be overwritten there.
    std::uint32_t count = 1000;
    std::memcpy(many_keys.data() + 4, &count, 4);
    EXPECT_DEATH(compression.uncompress_block(many_keys.data(), restored.data(), 8192, length, &tree), "corrupt");
}
