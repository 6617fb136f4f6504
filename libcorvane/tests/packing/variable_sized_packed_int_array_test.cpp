/*
 * Checks how many bytes an array gives each value for a given maximum, and how those bytes lie in
 * a buffer that the caller supplies.
 */
#include "lts/variable_sized_packed_int_array.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Corvane {
namespace {

TEST(VariableSizedPackedIntArrayTest, BytesPerValueFollowTheMaximum)
{
    // The pairs sit on both sides of each power of 256: 255 still fits one byte, 256 needs two.
    std::vector<std::pair<int, unsigned int>> const widths = {
        {1, 1}, {255, 1}, {256, 2}, {65535, 2}, {65536, 3}, {16777215, 3}, {16777216, 4}, {0x7FFFFFFF, 4}};
    for (auto [maximum, bytes] : widths) {
        VariableSizedPackedIntArray array(maximum);
        EXPECT_EQ(array.bytes_per_value(), bytes) << maximum;
        EXPECT_EQ(array.required_array_size(5), 5 * bytes) << maximum;
    }
}

TEST(VariableSizedPackedIntArrayTest, StoresLeastSignificantByteFirst)
{
    VariableSizedPackedIntArray array(65536);
    // Three values of three bytes make nine; the 0xEE filler shows that writing value 1 touches
    // bytes 3 to 5 and nothing else.
    std::vector<unsigned char> bytes(array.required_array_size(3), 0xEE);
    array.set_array(bytes.data());
    array.set_field(1, 0x010203);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0xEE, 0xEE, 0xEE, 0x03, 0x02, 0x01, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(array.read_field(1), 0x010203u);
    array.set_field(0, 0);
    array.set_field(2, 0xFFFFFF);
    EXPECT_EQ(array.read_field(0), 0u);
    EXPECT_EQ(array.read_field(1), 0x010203u);
    EXPECT_EQ(array.read_field(2), 0xFFFFFFu);
}

} // namespace
} // namespace Corvane
