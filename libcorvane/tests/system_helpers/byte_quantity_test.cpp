#include "runtime/byte_quantity.h"
#include "runtime/system_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace {

TEST(ByteQuantity, Format)
{
    std::vector<std::pair<unsigned long, std::string>> const cases{
        {0, "0B"},          {999, "999B"},          {1000, "1KB"},          {999999, "1000KB"},
        {12345678, "12MB"}, {1000000000, "1.00GB"}, {1234567890, "1.23GB"}, {5000000000000, "5.00TB"},
    };
    for (auto const& [bytes, text] : cases)
        EXPECT_EQ(format_bytes(bytes), text) << bytes;
}

TEST(ByteQuantity, Parse)
{
    std::vector<std::pair<std::string, std::uint64_t>> const cases{
        {"", 0},
        {"abc", 0},
        {"B", 0},
        {"1000B", 0}, // a plain count takes no unit
        {"-1G", 0},
        {"-1", 0},
        {"0%", 0},
        {"-5%", 0},
        {"GB", 0},
        {"1000", 1000},
        {"2M", 2000000},
        {"2MB", 2000000},
        {"1.5G", 1500000000},
        {"0.5T", 500000000000},
        {"3TB", 3000000000000},
        {"12abc", 12},
        {"5m", 5}, // units are upper case only
        {"1e30T", UINT64_MAX},
    };
    for (auto const& [text, bytes] : cases)
        EXPECT_EQ(parse_bytes_quantity(text), bytes) << '"' << text << '"';
}

// A value that must be a quantity as a whole: the same numbers, and nothing for text that is no
// quantity or is more than one.
TEST(ByteQuantity, ParseWhole)
{
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> const cases{
        {"", std::nullopt},      {"abc", std::nullopt},  {"B", std::nullopt},          {"1000B", std::nullopt},
        {"GB", std::nullopt},    {"12abc", std::nullopt}, {"5m", std::nullopt},         {"1e1", std::nullopt},
        {"2MBx", std::nullopt},  {"50%%", std::nullopt},       {" 2MB ", 2000000},
        {"-1G", 0},              {"0%", 0},              {"1000", 1000},               {"1.5G", 1500000000},
        {"3TB", 3000000000000},  {"2M", 2000000},        {"1e30T", UINT64_MAX},
    };
    for (auto const& [text, bytes] : cases)
        EXPECT_EQ(parse_whole_bytes_quantity(text), bytes) << '"' << text << '"';
}

TEST(ByteQuantity, PercentageOfFreeMemory)
{
    // Free memory moves between the calls, so the result is checked against a bracket.
    std::uint64_t const before = free_physical_memory();
    std::uint64_t const half = parse_bytes_quantity("50%");
    std::uint64_t const after = free_physical_memory();
    std::uint64_t const slack = std::max<std::uint64_t>(64 << 20, before / 20);
    EXPECT_GE(half + slack, std::min(before, after) / 2);
    EXPECT_LE(half, std::max(before, after) / 2 + slack);
    EXPECT_GT(parse_bytes_quantity("90%"), half);
}

} // namespace
} // namespace Corvane
