// The growable slice stack: where its elements go, that popping never drops a slice, and that it agrees
// with a plain vector used as a stack on random pushes and pops.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "native/stack.h"

namespace Corvane::CSPMBridge {
namespace {

TEST(SliceStack, TheFirstSliceHas129CellsAndTheNextTwiceTheUpperIndex)
{
    Stack<int> stack;
    EXPECT_TRUE(stack.empty());
    for (int i = 0; i < 128; ++i)
        stack.push(i);
    EXPECT_EQ(stack.nextSlice(), 0u);
    EXPECT_EQ(stack.nextSlotInSlice(), 128u);
    EXPECT_EQ(stack.sliceCount(), 1u);
    stack.push(128); // the 129th push fills cell 128 and makes slice 1
    EXPECT_EQ(stack.sliceCount(), 2u);
    EXPECT_EQ(stack.sliceSize(1), 257u);
    EXPECT_EQ(stack.nextSlice(), 1u);
    EXPECT_EQ(stack.nextSlotInSlice(), 0u);

    EXPECT_EQ(stack.pop(), 128);
    EXPECT_EQ(stack.nextSlice(), 0u);
    EXPECT_EQ(stack.nextSlotInSlice(), 128u);

    for (int i = 128; i < 129 + 257; ++i)
        stack.push(i);
    EXPECT_EQ(stack.sliceCount(), 3u); // slice 1 reused, then filled: slice 2 made
    EXPECT_EQ(stack.sliceSize(2), 513u);
    for (int i = 129 + 256; i >= 0; --i)
        ASSERT_EQ(stack.pop(), i);
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(stack.sliceCount(), 3u);
}

TEST(SliceStack, EmptyAfterOnePushAndOnePop)
{
    Stack<int> stack;
    stack.push(7);
    EXPECT_FALSE(stack.empty());
    EXPECT_EQ(stack.pop(), 7);
    EXPECT_TRUE(stack.empty());
}

TEST(SliceStack, AgreesWithAVectorOnRandomPushesAndPops)
{
    std::mt19937 random(49);
    for (int round = 0; round < 20; ++round) {
        Stack<std::vector<int>> stack; // elements that own memory: popped cells must let them go
        std::vector<std::vector<int>> reference;
        for (int step = 0; step < 3000; ++step) {
            if (reference.empty() || random() % 3 != 0) {
                std::vector<int> value{step, round};
                stack.push(value);
                reference.push_back(value);
            } else {
                ASSERT_EQ(stack.pop(), reference.back());
                reference.pop_back();
            }
            ASSERT_EQ(stack.empty(), reference.empty());
        }
    }
}

} // namespace
} // namespace Corvane::CSPMBridge
