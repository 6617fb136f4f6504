/*
 * Checks how the statistics of backing stores are merged and archived. A record lists the stores
 * it covers next to its stored and free byte counts, and that list decides whether combining two
 * records adds them or leaves the first unchanged. The archive tests write a record to a memory
 * stream and read it back, once whole and once cut short.
 */
#include "storage/backing_store.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace Corvane {
namespace {

using Statistics = BackingStore::Statistics;
using ::testing::ElementsAre;

TEST(BackingStoreStatistics, CombiningDisjointRecordsAddsAndPutsTheOtherStoresFirst)
{
    Statistics combined({0xA}, 10, 2);
    // The other record's stores go in front, giving B then A, while the counts add up: 10 + 5 = 15
    // and 2 + 1 = 3.
    combined.combine(Statistics({0xB}, 5, 1));
    EXPECT_THAT(combined.incorporated_backing_stores(), ElementsAre(0xB, 0xA));
    EXPECT_EQ(combined.stored_bytes(), 15u);
    EXPECT_EQ(combined.free_bytes(), 3u);

    Statistics empty;
    empty.combine(Statistics({0xC, 0xD}, 7, 4));
    EXPECT_THAT(empty.incorporated_backing_stores(), ElementsAre(0xC, 0xD));
    EXPECT_EQ(empty.stored_bytes(), 7u);
    EXPECT_EQ(empty.free_bytes(), 4u);
}

TEST(BackingStoreStatistics, AStoreAlreadyIncludedIsNotCountedAgain)
{
    Statistics combined({0xA, 0xB}, 10, 2);
    // One common store is enough to drop the whole other record: 0xB is shared, so neither 0xC nor
    // the 5 and 1 bytes are taken over.
    combined.combine(Statistics({0xC, 0xB}, 5, 1));
    EXPECT_THAT(combined.incorporated_backing_stores(), ElementsAre(0xA, 0xB));
    EXPECT_EQ(combined.stored_bytes(), 10u);
    EXPECT_EQ(combined.free_bytes(), 2u);

    combined.combine(combined);
    EXPECT_EQ(combined.stored_bytes(), 10u);
    EXPECT_THAT(combined.incorporated_backing_stores(), ElementsAre(0xA, 0xB));

    // An empty record shares no store even with itself, so this is a separate case from the one
    // above.
    Statistics zero;
    zero.combine(zero);
    EXPECT_TRUE(zero.incorporated_backing_stores().empty());
    EXPECT_EQ(zero.stored_bytes(), 0u);
    EXPECT_EQ(zero.free_bytes(), 0u);
}

TEST(BackingStoreStatistics, TheArchiveKeepsTheStoresInOrderAndBothCounts)
{
    // The stores are deliberately unsorted, so sorting would show, and 1 << 40 does not fit in 32
    // bits, so a narrowed count would show too.
    Statistics const original({3, 1, 2}, 1ull << 40, 77);
    std::stringstream buffer;
    {
        // The inner scope destroys the output archive before the buffer is read.
        boost::archive::binary_oarchive out(buffer);
        out << original;
    }
    Statistics loaded;
    boost::archive::binary_iarchive in(buffer);
    in >> loaded;
    EXPECT_THAT(loaded.incorporated_backing_stores(), ElementsAre(3, 1, 2));
    EXPECT_EQ(loaded.stored_bytes(), 1ull << 40);
    EXPECT_EQ(loaded.free_bytes(), 77u);
}

TEST(BackingStoreStatistics, AShortArchiveThrows)
{
    std::stringstream buffer;
    {
        boost::archive::binary_oarchive out(buffer);
        out << Statistics({3, 1, 2}, 10, 20);
    }
    std::string const whole = buffer.str();
    // Only the last four bytes go, so the archive header stays whole and the constructor below
    // succeeds; the exception comes from reading the record.
    std::stringstream truncated(whole.substr(0, whole.size() - 4));
    Statistics loaded;
    boost::archive::binary_iarchive in(truncated);
    EXPECT_THROW(in >> loaded, boost::archive::archive_exception);
}

} // namespace
} // namespace Corvane
