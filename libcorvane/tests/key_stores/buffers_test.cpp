/*
 * Checks the buffers that batch records of a key and its value on their way into B-trees and LSM
 * trees, and the stores that hold one tree per key size. The tests share one path: take a slot
 * from a buffer or table, write key and value bytes into it, flush or hand the table over, then
 * walk the tree in order and compare it with a standard set or a known count. Records still held
 * by a buffer are not in the tree yet, so a flush comes before a tree is read. The random
 * generators have fixed seeds, so a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "key_store_fixtures.h"
#include "storage/btree.h"
#include "storage/btree_buffer.h"
#include "storage/btree_iterators.h"
#include "storage/key_words.h"
#include "storage/lsm_tree.h"
#include "storage/lsm_tree_iterators.h"
#include "storage/memory_map_backing_store.h"
#include "storage/merging_btree_buffer.h"
#include "storage/multi_size_store.h"
#include "storage/multi_size_store_buffer.h"

using namespace Corvane;
using namespace Corvane::Testing;

namespace {

// Copies a whole tree into a map by walking its ordered iterator. The map owns its bytes, so it
// stays valid when the tree is changed or cleared afterwards. Its size is the number of distinct
// keys, as emplace ignores a key that is already present.
std::map<Bytes, Bytes> contents(BTree const& tree)
{
    std::map<Bytes, Bytes> all;
    for (BTree::OrderedIter it(tree); it.has_current(); it.advance())
        all.emplace(bytes_of(it.current(), tree.key_size()), bytes_of(it.current_value(), tree.value_size()));
    return all;
}

// Lays a record out as the key bytes with the value directly behind them. The slot must have room
// for both sizes together; an empty value writes nothing after the key, which the stores with
// value size 0 rely on.
void write_record(void* slot, Bytes const& key, Bytes const& value)
{
    std::memcpy(slot, key.data(), key.size());
    std::memcpy(static_cast<char*>(slot) + key.size(), value.data(), value.size());
}

// A direct store that says it is not in memory, as a disk store would.
class NotInMemoryStore : public DirectBackingStore {
public:
    // The base class and the wrapped store get the same page size, since block operations are
    // passed on with their page counts unchanged.
    explicit NotInMemoryStore(std::uint32_t page_size) : DirectBackingStore(page_size), inner_(page_size, 268435456) {}
    void free_block(std::uint64_t id) override { inner_.free_block(id); }
    void retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed need) override
    {
        inner_.retrieve_block(id, into, pages, need);
    }
    std::uint64_t store_block(void const* data, std::uint32_t pages) override
    {
        return inner_.store_block(data, pages);
    }
    // The one answer that differs from the wrapped store. MultiSizeStore picks a larger block size
    // because of it: 131072 bytes instead of 8192 for B-trees.
    bool in_memory() const override { return false; }
    void const* pointer_to_block(std::uint64_t id, BlockNeed need) override
    {
        return inner_.pointer_to_block(id, need);
    }

private:
    MemoryMapBackingStore inner_;
};

} // namespace

// Against a set of the keys, with keys of one word (sorted by value) and of
// several (sorted through their addresses): few distinct keys, so many repeats,
// differing in their first and last bytes; keys of random bytes; and keys of
// which most are one key, the others differing from it in a few random bytes,
// so that every byte is shared by at least half of the keys but some not by all;
// a few thousand keys of each kind as well as a few hundred.
TEST(SortAndDropRepeatedKeys, KeepsEachKeyOnceInByteOrder)
{
    std::mt19937_64 random(11);
    // 0x7f and 0x80 lie on both sides of the sign bit, so comparing bytes as signed would put them
    // in the wrong order.
    unsigned char const edges[] = {0x00, 0x7f, 0x80, 0xff};
    enum class Keys { narrow, random, mostly_one };
    for (std::uint32_t words : {1u, 2u, 3u}) {
        for (int round = 0; round < 90; ++round) {
            // Rounds 87, 88 and 89 give remainders 0, 1 and 2, so the three long rounds cover the
            // three kinds.
            auto const kind = static_cast<Keys>(round % 3);
            // The last rounds, one of each kind, are long enough for the wide digits of large sorts.
            std::size_t const count = round < 87 ? random() % 400 : 8192 + random() % 12000;
            std::vector<Bytes> records;
            std::set<Bytes> keys;
            Bytes common(words * 8, '\0');
            for (char& byte : common)
                byte = static_cast<char>(random());
            for (std::size_t i = 0; i < count; ++i) {
                Bytes key(words * 8, '\x5a');
                // Only the first and last byte vary, with four values each, so at most 16 distinct
                // keys occur however many records there are.
                if (kind == Keys::narrow) {
                    key.front() = static_cast<char>(edges[random() % 4]);
                    key.back() = static_cast<char>(edges[random() % 4]);
                } else if (kind == Keys::random) {
                    for (char& byte : key)
                        byte = static_cast<char>(random());
                } else {
                    key = common;
                    // About three quarters of the records keep the common key unchanged. The two
                    // changes may hit the same byte or draw its old value, so an altered key can
                    // differ in fewer than two bytes.
                    if (random() % 4 == 0)
                        for (int changes = 0; changes < 2; ++changes)
                            key[random() % key.size()] = static_cast<char>(random());
                }
                // Eight value bytes follow the key, so the sort has to stop comparing after words
                // * 8 bytes.
                records.push_back(key + Bytes(8, 'v'));
                keys.insert(key);
            }
            // Addresses are taken only once all records exist: growing the vector could move the
            // strings and leave earlier addresses dangling.
            std::vector<void const*> addresses;
            for (Bytes const& record : records)
                addresses.push_back(record.data());
            // This must be an ASSERT: the loop below advances through the expected keys once per
            // remaining address and would run past the end of the set if too many were left.
            ASSERT_EQ(sort_and_drop_repeated_keys(addresses, words), keys.size())
                << words << " words, round " << round;
            auto expected = keys.begin();
            for (void const* address : addresses)
                EXPECT_EQ(bytes_of(address, words * 8), *expected++) << words << " words, round " << round;
        }
    }
}

// Long runs through one set of reused buffers: keys whose words take few
// values (so that most bytes agree and whole words tie) and random ones.
TEST(SortAndDropRepeatedKeys, ReusedBuffersSortLongRunsAsASet)
{
    std::mt19937_64 random(17);
    // Declared outside both loops, so that a run can follow a longer one, and runs of three words
    // follow runs of one. Anything left over from an earlier run would show up as a wrong order or
    // count.
    KeySortBuffers buffers;
    for (std::uint32_t words : {1u, 3u}) {
        for (int round = 0; round < 8; ++round) {
            bool const narrow = round % 2 == 0;
            std::size_t const count = 100 + random() % 30000;
            std::vector<Bytes> records;
            std::set<Bytes> keys;
            for (std::size_t i = 0; i < count; ++i) {
                // A narrow word is one of 0, 0x10001, 0x20002, 0x30003 and 0x40004, which differ
                // only in their sixth and eighth bytes. That allows 5 distinct keys of one word
                // and 125 of three.
                Bytes key;
                for (std::uint32_t w = 0; w < words; ++w)
                    key += key_from(narrow ? random() % 5 * 0x10001 : random(), 8);
                records.push_back(key + Bytes(8, 'v'));
                keys.insert(key);
            }
            std::vector<void const*> addresses;
            for (Bytes const& record : records)
                addresses.push_back(record.data());
            ASSERT_EQ(sort_and_drop_repeated_keys(addresses, words, buffers), keys.size());
            auto expected = keys.begin();
            for (void const* address : addresses)
                ASSERT_EQ(bytes_of(address, words * 8), *expected++) << words << " words, round " << round;
        }
    }
}

TEST(BTreeBuffer, FlushInsertsEachKeyOnceAndKeepsStoredValues)
{
    auto cache = btree_cache(8192, 8);
    BTree tree(cache.get(), 8, 8);
    // Key 7 is stored before the buffer is used, so that the buffered records with the same key
    // meet an existing value.
    tree.insert(key_from(7, 8).data(), Bytes(8, 'o').data());
    BTreeBuffer buffer(16, 100);
    buffer.set_backing_store(&tree);
    // Flushing with nothing buffered must leave the tree with just the key inserted above.
    buffer.flush();
    EXPECT_EQ(contents(tree).size(), 1u);
    // The 250 records outnumber the 100 given to the buffer, and the keys i % 90 repeat, so
    // duplicates occur close together and far apart.
    for (std::uint64_t i = 0; i < 250; ++i) {
        void* slot = buffer.take_next_slot();
        // A slot must read as zeros when handed out, also after earlier records have passed
        // through the buffer.
        EXPECT_EQ(bytes_of(slot, 16), Bytes(16, '\0'));
        write_record(slot, key_from(i % 90, 8), Bytes(8, 'n'));
    }
    EXPECT_FALSE(buffer.is_empty());
    buffer.flush();
    EXPECT_TRUE(buffer.is_empty());
    std::map<Bytes, Bytes> stored = contents(tree);
    // Keys 0 to 89 include the 7 stored beforehand, so the total is 90 and not 91.
    EXPECT_EQ(stored.size(), 90u);
    EXPECT_EQ(stored[key_from(7, 8)], Bytes(8, 'o'));
    EXPECT_EQ(stored[key_from(8, 8)], Bytes(8, 'n'));
}

TEST(MergingBTreeBufferGroup, KeepsItsMaximumAndPassesTheRestUp)
{
    // A group without a parent has nowhere to pass tables, so its maximum of 0 does not limit it:
    // it ends up with three below.
    MergingBTreeBuffer::Group parent(nullptr, 0);
    MergingBTreeBuffer::Group group(&parent, 2);
    EXPECT_EQ(group.get_table_to_reuse(), nullptr);
    // Raw pointers kept only to recognise the tables later by address; ownership goes to the
    // groups.
    std::vector<MemoryBlock*> tables;
    for (int i = 0; i < 5; ++i) {
        auto table = std::make_unique<MemoryBlock>(16, 10);
        tables.push_back(table.get());
        group.add_table_for_reuse(table);
    }
    EXPECT_EQ(group.pooled_tables(), 2u);
    EXPECT_EQ(parent.pooled_tables(), 3u);
    // Most recently pooled first, then the parent's.
    EXPECT_EQ(group.get_table_to_reuse().get(), tables[1]);
    EXPECT_EQ(group.get_table_to_reuse().get(), tables[0]);
    // The group's own two tables are used up, so the request goes on to the parent, where
    // tables[4] arrived last.
    EXPECT_EQ(group.get_table_to_reuse().get(), tables[4]);
}

TEST(MergingBTreeBuffer, TheTenthTableMergesEveryKeyOnce)
{
    auto cache = btree_cache(8192, 10);
    BTree tree(cache.get(), 16, 8);
    tree.insert(key_from(3, 16).data(), Bytes(8, 'o').data());
    MergingBTreeBuffer::Group pool(nullptr, 0);
    MergingBTreeBuffer buffer(pool, 16, 8, 10, 500);
    buffer.set_backing_store(&tree);
    buffer.flush();
    std::set<Bytes> expected{key_from(3, 16)};
    // Four prefixes, 3000 tails and an optional top bit allow at most 24000 keys, so 5000 draws
    // are likely to repeat some. Their first byte is 0x7e to 0x81, so none can equal key_from(3,
    // 16), which starts with zeros.
    RandomKeys keys(16, 3000, 5);
    for (int t = 0; t < 10; ++t) {
        std::unique_ptr<MemoryBlock> table = buffer.allocate_table(500);
        while (!table->is_full()) {
            // The last table opens with three copies of the key already in the tree, so the merge
            // has to drop repeats within a table as well as against stored keys.
            Bytes key = t == 9 && table->used_slots() < 3 ? key_from(3, 16) : keys.next();
            write_record(table->take_next_slot(), key, Bytes(8, 'n'));
            expected.insert(key);
        }
        buffer.add_table(table);
        // Nine tables are merely held; adding the tenth triggers the merge, which leaves none.
        EXPECT_EQ(buffer.held_tables(), t < 9 ? std::size_t(t + 1) : 0u);
    }
    // The merged tables go back to the pool for reuse and are not freed.
    EXPECT_EQ(pool.pooled_tables(), 10u);
    std::map<Bytes, Bytes> stored = contents(tree);
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_EQ(stored[key_from(3, 16)], Bytes(8, 'o'));
}

TEST(MergingBTreeBuffer, AReusedTableOffersSlotsForItsNewSize)
{
    MergingBTreeBuffer::Group pool(nullptr, 0);
    MergingBTreeBuffer large(pool, 32, 8, 10, 100);
    std::unique_ptr<MemoryBlock> table = large.allocate_table(100);
    EXPECT_EQ(table->slot_count(), 100u);
    pool.add_table_for_reuse(table);

    auto cache = btree_cache(8192, 8);
    BTree tree(cache.get(), 8, 8);
    MergingBTreeBuffer small(pool, 8, 8, 10, 100);
    small.set_backing_store(&tree);
    table = small.allocate_table(100);
    // The pooled memory is 100 slots of 32 + 8 bytes, or 4000 bytes; at 8 + 8 bytes per record
    // that makes 250 slots, though only 100 were asked for.
    EXPECT_EQ(table->slot_count(), 250u);
    for (std::uint64_t i = 0; !table->is_full(); ++i)
        write_record(table->take_next_slot(), key_from(i, 8), Bytes(8, 'v'));
    small.add_table(table);
    // One table is below the ten that start a merge, so the flush is what brings its keys into the
    // tree.
    small.flush();
    EXPECT_EQ(contents(tree).size(), 250u);
}

// Random tables merged in rounds against a set: every key once, in the tree.
TEST(MergingBTreeBuffer, MergedTablesMatchASet)
{
    auto cache = btree_cache(8192, 10);
    BTree tree(cache.get(), 24, 8);
    MergingBTreeBuffer::Group pool(nullptr, 0);
    MergingBTreeBuffer buffer(pool, 24, 8, 10, 1000);
    buffer.set_backing_store(&tree);
    std::set<Bytes> expected;
    RandomKeys keys(24, 60000, 9);
    // 57 tables give five merges of ten and leave seven for the final flush, so both ways into the
    // tree are used.
    for (int t = 0; t < 57; ++t) {
        std::unique_ptr<MemoryBlock> table = buffer.allocate_table(1000);
        std::uint32_t fill = 1 + std::uint32_t(keys.random()() % 1000);
        for (std::uint32_t i = 0; i < fill; ++i) {
            Bytes key = keys.next();
            // The value depends on the key alone, so repeated keys carry equal values and it does
            // not matter which record survives.
            write_record(table->take_next_slot(), key, value_for(key, 8));
            expected.insert(key);
        }
        buffer.add_table(table);
    }
    buffer.flush();
    std::map<Bytes, Bytes> stored = contents(tree);
    // Equal sizes, together with every stored key being expected, prove that the two sets are the
    // same.
    ASSERT_EQ(stored.size(), expected.size());
    for (auto const& [key, value] : stored)
        EXPECT_TRUE(expected.count(key) && value == value_for(key, 8));
}

TEST(MultiSizeStore, OneStorePerKeySizeOverOneCache)
{
    MemoryMapBackingStore backing(512, 268435456);
    MultiSizeStore<BTree> store({16, 40}, 8, &backing);
    EXPECT_NE(store.store_for_key_size(16), nullptr);
    EXPECT_EQ(store.store_for_key_size(40)->key_size(), 40u);
    EXPECT_EQ(store.store_for_key_size(24), nullptr);
    // One more than the largest key size, 40, so that a key size can index the table directly.
    EXPECT_EQ(store.size_table_length(), 41u);
    EXPECT_EQ(store.block_size(), 8192u);
    EXPECT_EQ(store.maximum_keys_per_node(), 291u);
    EXPECT_TRUE(store.is_empty());
    // Two key sizes, two blocks, although no key is stored yet: an empty store does not start at
    // zero blocks.
    EXPECT_EQ(store.storage_statistics().allocated_blocks(), 2u);
    store.store_for_key_size(40)->insert(key_from(1, 40).data(), Bytes(8, 'v').data());
    EXPECT_FALSE(store.is_empty());
    EXPECT_EQ(store.storage_statistics().cache_size(), 16777216u);
    EXPECT_EQ(MultiSizeStore<BTree>::first_level_cache_size(false), 16777216u);
    EXPECT_EQ(MultiSizeStore<LSMTree>::first_level_cache_size(true), 41943040u);

    NotInMemoryStore disk(8192);
    MultiSizeStore<BTree> on_disk({8}, 8, &disk);
    EXPECT_EQ(on_disk.block_size(), 131072u);
    EXPECT_EQ(on_disk.storage_statistics().cache_size(), 128u * 131072u);
    // A node holds up to 2t - 1 keys; the 16 is the record size, 8 key bytes and 8 value bytes.
    EXPECT_EQ(on_disk.maximum_keys_per_node(), 2u * BTree::compute_t(16, 131072) - 1);
    BTreeBuffer batches(16, 5000);
    batches.set_backing_store(on_disk.store_for_key_size(8));
    // 7919 shares no factor with 20000, so the products hit every number below 20000 once, in
    // scattered order: 0, 7919, 15838, 3757 and so on.
    for (std::uint64_t i = 0; i < 20000; ++i)
        write_record(batches.take_next_slot(), key_from(i * 7919 % 20000, 8), Bytes(8, 'd'));
    batches.flush();
    EXPECT_EQ(contents(*on_disk.store_for_key_size(8)).size(), 20000u);

    MemoryMapBackingStore lsm_backing(131072, 268435456);
    MultiSizeStore<LSMTree> lsm({8, 16}, 0, &lsm_backing);
    EXPECT_EQ(lsm.block_size(), 2097152u);
    // 2097152 / 8 - 1, from the smaller of the two key sizes and no value bytes.
    EXPECT_EQ(lsm.maximum_keys_per_node(), 262143u);
    EXPECT_TRUE(lsm.is_empty());
}

// A cleared store must read as a new one and take keys again, so that a
// breadth-first ply can reuse the last ply's store.
TEST(MultiSizeStore, ClearedStoreIsLikeANewOne)
{
    MemoryMapBackingStore backing(512, 268435456);
    MultiSizeStore<BTree> store({8, 16}, 8, &backing);
    // Baseline for the comparison after clearing, needed because a new store already has blocks
    // allocated.
    auto const fresh = store.storage_statistics();
    for (int round = 0; round < 2; ++round) {
        BTreeBuffer batches(16, 5000);
        batches.set_backing_store(store.store_for_key_size(8));
        // Round 0 stores keys 0 to 19999 and round 1 stores 1 to 20000. Had key 0 survived the
        // clearing, the second round would count 20001 keys.
        for (std::uint64_t i = 0; i < 20000; ++i)
            write_record(batches.take_next_slot(), key_from(i * 7919 % 20000 + round, 8), Bytes(8, 'd'));
        batches.flush();
        store.store_for_key_size(16)->insert(key_from(3, 16).data(), Bytes(8, 'v').data());
        auto const keys = contents(*store.store_for_key_size(8));
        ASSERT_EQ(keys.size(), 20000u);
        EXPECT_EQ(keys.count(key_from(20000 - 1 + round, 8)), 1u);
        EXPECT_GT(store.storage_statistics().allocated_blocks(), fresh.allocated_blocks());
        store.clear();
        EXPECT_TRUE(store.is_empty());
        auto const cleared = store.storage_statistics();
        EXPECT_EQ(cleared.allocated_blocks(), fresh.allocated_blocks());
        // The sum is zero only if both counters were reset.
        EXPECT_EQ(cleared.cache_hits() + cleared.cache_misses(), 0u);
        EXPECT_EQ(cleared.compressed_store_statistics().stored_bytes(), 0u);
    }

    MemoryMapBackingStore lsm_backing(131072, 268435456);
    MultiSizeStore<LSMTree> lsm({8}, 0, &lsm_backing);
    for (std::uint64_t round = 0; round < 2; ++round) {
        MultiSizeStoreBuffer<LSMTree, LSMTree::Accessor> accessors({8}, 0, 0);
        accessors.set_backing_store(&lsm);
        // 120 distinct keys, shifted by one in the second round, so a key 0 left from the first
        // would raise the count to 121.
        for (std::uint64_t i = 0; i < 300; ++i)
            write_record(accessors.take_next_slot(8), key_from(i % 120 + round, 8), Bytes());
        accessors.flush();
        std::set<Bytes> keys;
        for (lsm_tree::OrderedIterator it(*lsm.store_for_key_size(8)); it.has_current(); it.advance())
            keys.insert(Bytes(static_cast<char const*>(it.current()), static_cast<char const*>(it.current()) + 8));
        EXPECT_EQ(keys.size(), 120u);
        EXPECT_EQ(keys.count(key_from(119 + round, 8)), 1u);
        lsm.clear();
        EXPECT_TRUE(lsm.is_empty());
    }
}

// A store given room to grow keeps every block in its cache (nothing is
// compressed) while its share of that room lasts, and only beyond it evicts
// into the compressed store, keeping every key. Here one of eight sharers:
// its fixed cache is the least one, 256 blocks, and it may grow to 400.
TEST(MultiSizeStore, GrowingCacheSpillsOnlyBeyondItsShare)
{
    constexpr std::uint32_t sharers = 8;
    constexpr std::uint64_t share_blocks = 400;
    std::uint64_t const block = BTree::storage_block_size(true);
    MemoryMapBackingStore backing(512, 268435456);
    // The last argument is the room for all sharers together, so this store's part of it is 400
    // blocks.
    MultiSizeStore<BTree> store({16}, 8, &backing, sharers, sharers * share_blocks * block);
    BTree& tree = *store.store_for_key_size(16);
    EXPECT_EQ(store.storage_statistics().cache_size(), 256u * block);

    std::uint64_t keys = 0;
    // Inserts until the tree has allocated the given number of blocks. The multiplier and modulus
    // share no factor, so keys stay distinct for the first 1000003 inserts and the counter equals
    // the number of keys stored.
    auto grow_to = [&](std::uint64_t blocks) {
        while (store.storage_statistics().allocated_blocks() < blocks) {
            tree.insert(key_from(keys * 7919 % 1000003, 16).data(), Bytes(8, 'v').data());
            ++keys;
        }
    };
    // One insert may allocate more than one block, so stopping 20 short leaves a margin below the
    // share.
    grow_to(share_blocks - 20);
    auto const within = store.storage_statistics();
    EXPECT_GT(within.cache_size(), 256u * block);
    EXPECT_LE(within.cache_size(), share_blocks * block);
    EXPECT_EQ(within.compressed_store_statistics().stored_bytes(), 0u);
    EXPECT_EQ(within.cache_misses(), 0u);

    grow_to(share_blocks + 100);
    // Taken before the walk below, which reads the tree through the same cache and would move the
    // counters.
    auto const beyond = store.storage_statistics();
    EXPECT_EQ(beyond.cache_size(), share_blocks * block);
    EXPECT_GT(beyond.compressed_store_statistics().stored_bytes(), 0u);
    EXPECT_GT(beyond.cache_misses(), 0u);
    auto const all = contents(tree);
    ASSERT_EQ(all.size(), keys);
    for (std::uint64_t i : {std::uint64_t{0}, keys / 2, keys - 1})
        EXPECT_EQ(all.count(key_from(i * 7919 % 1000003, 16)), 1u);

    // A fixed store of the same sharers keeps its 256 blocks and compresses the rest.
    MultiSizeStore<BTree> fixed({16}, 8, &backing, sharers);
    for (std::uint64_t i = 0; i < keys; ++i)
        fixed.store_for_key_size(16)->insert(key_from(i * 7919 % 1000003, 16).data(), Bytes(8, 'v').data());
    EXPECT_EQ(fixed.storage_statistics().cache_size(), 256u * block);
    EXPECT_GT(fixed.storage_statistics().compressed_store_statistics().stored_bytes(), 0u);
}

TEST(MultiSizeStoreBuffer, RecordsReachTheStoreOfTheirSize)
{
    MemoryMapBackingStore backing(512, 268435456);
    MultiSizeStore<BTree> store({8, 24}, 8, &backing);
    MultiSizeStoreBuffer<BTree, BTreeBuffer> buffer({8, 24}, 8, 64);
    buffer.set_backing_store(&store);
    for (std::uint64_t i = 0; i < 300; ++i) {
        // Both sizes are written in turn, so a record sent to the wrong store would change the
        // counts. Of these 300 records 100 repeat a key, while the 24-byte keys are all distinct.
        write_record(buffer.take_next_slot(8), key_from(i % 200, 8), Bytes(8, 'a'));
        write_record(buffer.take_next_slot(24), key_from(i, 24), Bytes(8, 'b'));
    }
    buffer.flush();
    EXPECT_EQ(contents(*store.store_for_key_size(8)).size(), 200u);
    EXPECT_EQ(contents(*store.store_for_key_size(24)).size(), 300u);

    MemoryMapBackingStore lsm_backing(131072, 268435456);
    MultiSizeStore<LSMTree> lsm({16}, 8, &lsm_backing);
    MultiSizeStoreBuffer<LSMTree, LSMTree::Accessor> accessors({16}, 8, 0);
    accessors.set_backing_store(&lsm);
    for (std::uint64_t i = 0; i < 300; ++i)
        write_record(accessors.take_next_slot(16), key_from(i % 120, 16), Bytes(8, 'c'));
    accessors.flush();
    // Counts the iterator's steps and not a set of keys, so 120 also shows that no key is returned
    // twice.
    std::uint64_t count = 0;
    for (lsm_tree::OrderedIterator it(*lsm.store_for_key_size(16)); it.has_current(); it.advance())
        ++count;
    EXPECT_EQ(count, 120u);
}
