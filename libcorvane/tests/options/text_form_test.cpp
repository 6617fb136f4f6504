/*
 * Checks the stream operators of the option value types in both directions. A small writer and a
 * small reader wrap the string streams, so each check is one comparison. Reading takes one word,
 * matches it in full and with its case, and on failure sets the stream's fail state and leaves the
 * target as it was.
 */
#include "runtime/flag.h"
#include "storage/compression.h"
#include "storage/storage_selection.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace Corvane {
namespace {

// Gives an empty string when the operator writes nothing, as for a value outside the enumeration.
template <typename T>
std::string written(T value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Reads from the text into a value that starts as `initial`; returns the value
// and whether the stream failed.
template <typename T>
std::pair<T, bool> read(std::string const& text, T initial)
{
    std::istringstream in(text);
    in >> initial;
    // The starting value comes back when the read fails, so callers can see that the target was
    // not touched.
    return {initial, in.fail()};
}

TEST(TextForms, StorageType)
{
    EXPECT_EQ(written(StorageType::Default), "Default");
    EXPECT_EQ(written(StorageType::BTree), "BTree");
    EXPECT_EQ(written(StorageType::LSMTree), "LSMTree");
    EXPECT_EQ(written(static_cast<StorageType>(3)), "");

    EXPECT_EQ(read("BTree", StorageType::Default), std::make_pair(StorageType::BTree, false));
    // Blanks in front are skipped and reading stops at the next blank; what follows is no error.
    EXPECT_EQ(read("  LSMTree rest", StorageType::Default), std::make_pair(StorageType::LSMTree, false));
    EXPECT_EQ(read("btree", StorageType::LSMTree), std::make_pair(StorageType::LSMTree, true));
    // A known name followed by more letters is refused, so names are not matched as prefixes.
    EXPECT_EQ(read("BTreeX", StorageType::LSMTree), std::make_pair(StorageType::LSMTree, true));
    EXPECT_EQ(read("", StorageType::BTree), std::make_pair(StorageType::BTree, true));
}

TEST(TextForms, CompressionType)
{
    using Type = Compression::Type;
    // The position in this list is the numeric value of the enumerator, so reordering the
    // enumeration breaks the test.
    char const* const names[] = {"Default", "DefaultHigh", "LZ4", "LZ4HC", "None", "Zip"};
    for (unsigned value = 0; value < 6; ++value) {
        EXPECT_EQ(written(static_cast<Type>(value)), names[value]);
        EXPECT_EQ(read(names[value], Type::None), std::make_pair(static_cast<Type>(value), false));
    }
    EXPECT_EQ(written(static_cast<Type>(6)), "");
    EXPECT_EQ(read("lz4", Type::Zip), std::make_pair(Type::Zip, true));
    // Must not stop at LZ4, which is a name of its own.
    EXPECT_EQ(read("LZ4HC", Type::Zip), std::make_pair(Type::LZ4HC, false));
    EXPECT_EQ(read("", Type::Zip), std::make_pair(Type::Zip, true));
}

// Two spellings are read for each state but only on and off are written. The successful reads
// start from the opposite state, so a read that did nothing would show.
TEST(TextForms, Flag)
{
    EXPECT_EQ(written(Flag::on), "on");
    EXPECT_EQ(written(Flag::off), "off");
    EXPECT_EQ(read("true", Flag::off), std::make_pair(Flag::on, false));
    EXPECT_EQ(read("on", Flag::off), std::make_pair(Flag::on, false));
    EXPECT_EQ(read("false", Flag::on), std::make_pair(Flag::off, false));
    EXPECT_EQ(read("off", Flag::on), std::make_pair(Flag::off, false));
    EXPECT_EQ(read("On", Flag::on), std::make_pair(Flag::on, true));
    EXPECT_EQ(read("", Flag::on), std::make_pair(Flag::on, true));
}

} // namespace
} // namespace Corvane
