/*
 * Checks three small containers whose capacity is set at construction: a zero-filled array, a set
 * of integers that can undo removals, and a block of memory handed out in equal slots. Printed
 * order and raw pointers are compared, so the tests fix the internal layout as well as the visible
 * contents.
 */
#include "lts/fixed_array.h"
#include "lts/index_table_int_set.h"
#include "lts/memory_block.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>

namespace Corvane {
namespace {

std::string printed(IndexTableIntSet const& set)
{
    std::ostringstream stream;
    stream << set;
    return stream.str();
}

TEST(FixedArray, StartsZeroedAndRejectsImpossibleLengths)
{
    FixedArray<unsigned int> array(100);
    EXPECT_EQ(array.size(), 100u);
    for (unsigned int v : array)
        EXPECT_EQ(v, 0u);
    array[99] = 7;
    FixedArray<unsigned int> copy = array;
    EXPECT_EQ(copy[99], 7u);
    // 2^62 elements of 4 bytes come to 2^64 bytes, which wraps to zero in 64 bits, so the length
    // must be refused before it is multiplied out.
    EXPECT_THROW(FixedArray<unsigned int>(1ul << 62), std::bad_alloc);
}

TEST(IndexTableIntSet, StartsFullAndClears)
{
    IndexTableIntSet set(5);
    EXPECT_EQ(set.size(), 5u);
    EXPECT_EQ(printed(set), "{0,1,2,3,4}");
    set.clear();
    EXPECT_EQ(printed(set), "{}");
    EXPECT_FALSE(set.member(0));
    set.insert_all();
    EXPECT_EQ(set.size(), 5u);
    EXPECT_TRUE(set.member(4));
}

TEST(IndexTableIntSet, RemovalSwapsWithTheLastMember)
{
    IndexTableIntSet set(5);
    // The last member, 4, moves into the place of 1. Below, 3 is itself last, so its removal only
    // shortens the list.
    set.remove(1);
    EXPECT_EQ(printed(set), "{0,4,2,3}");
    set.remove(3);
    EXPECT_EQ(printed(set), "{0,4,2}");
    EXPECT_FALSE(set.member(3));
    set.insert(1);
    EXPECT_EQ(printed(set), "{0,4,2,1}");
    set.insert(1);
    EXPECT_EQ(set.size(), 4u);

    // 7 is outside the range 0 to 4 the set was made for; lookup answers no and removal does
    // nothing.
    EXPECT_FALSE(set.member(7));
    set.remove(7);
    EXPECT_EQ(printed(set), "{0,4,2,1}");
}

TEST(IndexTableIntSet, RestoreUndoesRemovalsSinceSnapshot)
{
    IndexTableIntSet set(5);
    set.snapshot();
    set.remove(0);
    set.remove(2);
    EXPECT_EQ(set.size(), 3u);
    set.restore();
    EXPECT_EQ(set.size(), 5u);
    // Checks membership and not printed order, since removals rearrange the members.
    for (unsigned int v = 0; v < 5; ++v)
        EXPECT_TRUE(set.member(v)) << v;
}

TEST(MemoryBlock, HandsOutSlotsInOrder)
{
    MemoryBlock block(16, 4);
    unsigned char* start = block.buffer();
    EXPECT_TRUE(block.is_empty());
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_FALSE(block.is_full());
        EXPECT_EQ(block.take_next_slot(), start + 16 * i);
    }
    EXPECT_TRUE(block.is_full());
    EXPECT_EQ(block.remaining_slots(), 0u);

    // The buffer stays at 16 * 4 = 64 bytes, so slots of 24 bytes fit twice and 16 bytes are left
    // over.
    block.reset(24);
    EXPECT_EQ(block.slot_count(), 2u);
    EXPECT_TRUE(block.is_empty());
    // Taking no slots returns the current position without using anything up.
    EXPECT_EQ(block.take_slots(0), start);
    EXPECT_EQ(block.used_slots(), 0u);
    EXPECT_EQ(block.take_slots(2), start);
    EXPECT_TRUE(block.is_full());
    // Without an argument the slot size stays at 24, so one slot remains after one is taken.
    block.reset();
    EXPECT_EQ(block.take_next_slot(), start);
    EXPECT_EQ(block.remaining_slots(), 1u);
}

TEST(MemoryBlock, CapacityBeyond32BitsIsRefused)
{
    // 2^16 * 2^16 = 2^32 bytes would wrap to zero in 32 bits.
    EXPECT_THROW(MemoryBlock(1u << 16, 1u << 16), std::bad_alloc);
}

} // namespace
} // namespace Corvane
