/*
 * Checks the bit set, the relation of number pairs built on bit indices, and the population count,
 * mostly by comparing them with something simpler: std::set, a bit-by-bit loop or printed text.
 * Hand-picked cases fix the number of words held, the order, and the behaviour at word boundaries
 * and on sets without words. A long random run then applies the set operations to pairs of
 * differing width and compares contents, size, extremes and storage layout with the reference
 * after each change.
 */
#include "lts/bit_set.h"
#include "lts/bit_set_relation.h"
#include "lts/popcount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace Corvane {
namespace {

// Goes through the type's own stream operator, so the expected texts in the tests also fix the
// output format.
template <typename T>
std::string printed(T const& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

TEST(BitSet, WordCountsFollowCapacityAndGrowth)
{
    // The constructor argument is the largest value to make room for: n / 64 + 1 words, rounded up
    // to an even number. So 127 needs 2 words, while 128 needs 3 and gets 4. A default set holds
    // none.
    EXPECT_EQ(BitSet().word_count(), 0u);
    EXPECT_EQ(BitSet(0).word_count(), 2u);
    EXPECT_EQ(BitSet(64).word_count(), 2u);
    EXPECT_EQ(BitSet(127).word_count(), 2u);
    EXPECT_EQ(BitSet(128).word_count(), 4u);

    BitSet grown;
    grown.insert(1000);
    EXPECT_EQ(grown.word_count(), 16u);
    // Growth by insertion reserves more than the even rounding: 1024 lies in word 16 and needs 17
    // words, yet 32 are held.
    BitSet grown_more;
    grown_more.insert(1024);
    EXPECT_EQ(grown_more.word_count(), 32u);

    // Three words are padded to four, and the added one must be zero. 0x5 holds members 0 and 2,
    // and the top bit of word 2 is member 2 * 64 + 63 = 191.
    unsigned long words[3] = {0x5, 0, 0x8000000000000000ul};
    BitSet copied(words, 3);
    EXPECT_EQ(copied.word_count(), 4u);
    EXPECT_EQ(copied.words()[3], 0u);
    EXPECT_EQ(copied.size(), 3u);
    EXPECT_EQ(printed(copied), "{0,2,191}");
}

TEST(BitSet, EmptySetWithoutWords)
{
    BitSet none;
    EXPECT_EQ(printed(none), "{}");
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.smallest_member(), BitSet::no_member);
    EXPECT_EQ(none.largest_member(), BitSet::no_member);
    // Equality looks at members and not at storage, so a set without words equals an empty one
    // with room for 1000.
    EXPECT_EQ(none, BitSet(1000));
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_FALSE(none.member(5));
}

TEST(BitSet, OrderIsBySizeThenByWords)
{
    // Among sets of equal size the words are compared as numbers, lowest word first: {64} has 0
    // there and {1} has 2, so {64} is less. Size goes first, so {5} is below {0,1} although 32 is
    // greater than 3.
    EXPECT_LT(BitSet({64}), BitSet({1}));
    EXPECT_LT(BitSet({5}), BitSet({0, 1}));
    EXPECT_LT(BitSet({0}), BitSet({1}));
    EXPECT_GT(BitSet({1}), BitSet({64}));
    EXPECT_GE(BitSet({1}), BitSet({1}));

    BitSet narrow(3);
    narrow.insert(3);
    BitSet wide(2000);
    wide.insert(3);
    ASSERT_EQ(narrow.word_count(), 2u);
    ASSERT_EQ(wide.word_count(), 32u);
    EXPECT_EQ(narrow, wide);
    EXPECT_FALSE(narrow < wide);
    EXPECT_FALSE(wide < narrow);
    // Equal sets must hash alike to work as keys in hashed containers, so the 30 extra zero words
    // of the wide set must not change the hash.
    EXPECT_EQ(narrow.hash_code(), wide.hash_code());
    EXPECT_EQ(std::hash<BitSet>()(narrow), std::hash<BitSet>()(wide));

    // subset is strict and fails for equal sets, whereas subseteq accepts them.
    EXPECT_FALSE(narrow.subset(wide));
    EXPECT_TRUE(narrow.subseteq(wide));
}

TEST(BitSet, InsertUpToAndRemoveBeyondTheArray)
{
    BitSet first64;
    // The bound is exclusive: 64 inserts 0 to 63, which fills the first word exactly and must not
    // spill into the second.
    first64.insert_up_to(64);
    EXPECT_EQ(first64.size(), 64u);
    EXPECT_EQ(first64.largest_member(), 63u);
    EXPECT_EQ(first64.words()[1], 0u);

    BitSet nothing;
    // A bound of zero adds no member but still leaves the set with its smallest array of two
    // words.
    nothing.insert_up_to(0);
    EXPECT_EQ(nothing.word_count(), 2u);
    EXPECT_TRUE(nothing.empty());

    BitSet some{1, 2, 70};
    // The bound falls inside the second word, where 64 and 65 are added and the existing 70 above
    // it must stay.
    some.insert_up_to(66);
    EXPECT_EQ(printed(some), "{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,"
                             "30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,"
                             "57,58,59,60,61,62,63,64,65,70}");

    BitSet small{1, 2};
    ASSERT_EQ(small.size(), 2u);
    // Removing a value beyond the array changes nothing and, unlike insertion, must not enlarge
    // the array.
    small.remove(100000);
    EXPECT_EQ(small.word_count(), 2u);
    EXPECT_EQ(small, BitSet({1, 2}));
}

TEST(BitSet, IntersectionEmptiesAgainstEmptyOrDisjointSets)
{
    BitSet some{1, 100};
    // The argument has no words at all, so the words of this set that have no counterpart must be
    // cleared too.
    some.intersection(BitSet());
    EXPECT_TRUE(some.empty());
    EXPECT_EQ(some.size(), 0u);

    BitSet mine{1, 100};
    // 100 and 101 share a word without sharing a bit, so both sets have members in the same words
    // and the result is still empty.
    EXPECT_TRUE(mine.intersection_and_is_empty(BitSet({2, 101})));
    EXPECT_TRUE(mine.empty());
    BitSet again{1, 100};
    EXPECT_FALSE(again.intersection_and_is_empty(BitSet({100, 500})));
    EXPECT_EQ(printed(again), "{100}");
}

TEST(BitSet, AssignmentKeepsOrReplacesTheArray)
{
    BitSet source{1, 3};
    ASSERT_EQ(source.word_count(), 2u);

    BitSet large(120 * 64 - 1);
    large.insert(7000);
    ASSERT_EQ(large.word_count(), 120u);
    // A target of 120 words gives up its array for one of the source's size, while the 100-word
    // target below keeps its own.
    large = source;
    EXPECT_EQ(large.word_count(), 2u);
    EXPECT_EQ(large, source);

    BitSet medium(100 * 64 - 1);
    medium.insert(6000);
    ASSERT_EQ(medium.word_count(), 100u);
    // The kept array must be zeroed beyond the two copied words; otherwise 6000, in word 93, would
    // remain a member.
    medium = source;
    EXPECT_EQ(medium.word_count(), 100u);
    EXPECT_TRUE(std::all_of(medium.words() + 2, medium.words() + 100, [](unsigned long w) { return w == 0; }));
    EXPECT_EQ(printed(medium), "{1,3}");
}

TEST(BitSet, PrintedForm)
{
    EXPECT_EQ(printed(BitSet({1, 3, 64})), "{1,3,64}");
    EXPECT_EQ(printed(BitSet({64, 3, 1})), "{1,3,64}");
    EXPECT_EQ(printed(BitSet()), "{}");
    EXPECT_EQ(printed(BitSet(500)), "{}");
    EXPECT_EQ(printed(BitSet({0, 63, 127})), "{0,63,127}");
}

// Every query of the set against the same query on a reference std::set.
void expect_same(BitSet const& actual, std::set<unsigned int> const& expected)
{
    // Also fixes ascending iteration order. A failure here leaves just this helper, not the test
    // that called it.
    ASSERT_EQ(std::vector<unsigned int>(actual.begin(), actual.end()),
              std::vector<unsigned int>(expected.begin(), expected.end()));
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_EQ(actual.empty(), expected.empty());
    EXPECT_EQ(actual.smallest_member(), expected.empty() ? BitSet::no_member : *expected.begin());
    EXPECT_EQ(actual.largest_member(), expected.empty() ? BitSet::no_member : *expected.rbegin());
    // The storage rule holds after each operation: an even number of words, starting on a 16-byte
    // boundary.
    EXPECT_EQ(actual.word_count() % 2, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(actual.words()) % 16, 0u);
}

TEST(BitSet, AgreesWithStdSetOnRandomOperations)
{
    std::mt19937 random(12345);
    unsigned int const universes[] = {50, 130, 700, 4000};
    // Inserts the same values into the returned set and the reference, which the caller must pass
    // in empty. Up to 39 values are drawn and may repeat. The initial capacity can be smaller than
    // the universe, so insertion has to enlarge the array in some cases.
    auto random_set = [&](unsigned int universe, std::set<unsigned int>& reference) {
        // Capacities vary so that operands differ in word count, both ways.
        BitSet result = random() % 3 == 0 ? BitSet() : BitSet(random() % (2 * universe));
        unsigned int count = random() % 40;
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int v = random() % universe;
            result.insert(v);
            reference.insert(v);
        }
        return result;
    };
    using Reference = std::set<unsigned int>;
    // Runs a standard algorithm over two sorted ranges. The algorithms are templates and cannot be
    // passed by name alone, so callers wrap them in generic lambdas.
    auto combine = [](Reference const& a, Reference const& b, auto operation) {
        Reference out;
        operation(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
        return out;
    };

    for (int round = 0; round < 400; ++round) {
        unsigned int universe = universes[round % 4];
        Reference ra, rb;
        BitSet a = random_set(universe, ra);
        // About half of the rounds draw b from the same universe as a, which makes common members
        // likelier; the others pick any of the four.
        BitSet b = random_set(random() % 2 ? universe : universes[random() % 4], rb);
        SCOPED_TRACE(testing::Message() << "round " << round << " a=" << a << " b=" << b);
        expect_same(a, ra);
        expect_same(b, rb);

        Reference united = combine(ra, rb, [](auto... args) { return std::set_union(args...); });
        Reference common = combine(ra, rb, [](auto... args) { return std::set_intersection(args...); });
        Reference only_a = combine(ra, rb, [](auto... args) { return std::set_difference(args...); });
        Reference either = combine(ra, rb, [](auto... args) { return std::set_symmetric_difference(args...); });

        // The sizes count only the positions within the argument's words.
        auto within_b = [&](Reference const& r) {
            // With a = {1,200} and b = {5} in two words, positions from 128 up are left out, so
            // the union size is 2 and not 3.
            return std::count_if(r.begin(), r.end(), [&](unsigned int v) { return v < 64 * b.word_count(); });
        };
        EXPECT_EQ(a.setunion_size(b), within_b(united));
        EXPECT_EQ(a.symmetric_difference_size(b), within_b(either));
        EXPECT_EQ(a.intersects(b), !common.empty());
        bool includes = std::includes(rb.begin(), rb.end(), ra.begin(), ra.end());
        EXPECT_EQ(a.subseteq(b), includes);
        EXPECT_EQ(a.subset(b), includes && ra.size() < rb.size());
        EXPECT_EQ(a == b, ra == rb);
        EXPECT_EQ(a != b, ra != rb);
        // Exactly one of less, greater and equal may hold, so the three results add up to 1.
        EXPECT_EQ((a < b) + (b < a) + (a == b), 1) << "the order must be total";
        // Checked in one direction only, since unequal sets may share a hash.
        if (a == b) {
            EXPECT_EQ(a.hash_code(), b.hash_code());
        }

        // These operations change the set they are called on, so each runs on a fresh copy and a
        // stays intact for the next one.
        std::pair<void (BitSet::*)(BitSet const&), Reference const*> const changes[] = {
            {&BitSet::setunion, &united},
            {&BitSet::intersection, &common},
            {&BitSet::difference, &only_a},
            {&BitSet::symmetric_difference, &either},
        };
        for (auto [change, expected] : changes) {
            BitSet changed = a;
            (changed.*change)(b);
            expect_same(changed, *expected);
        }
        BitSet ie = a;
        EXPECT_EQ(ie.intersection_and_is_empty(b), common.empty());
        expect_same(ie, common);
        // Into a set of any size, from the first one, two or three of a, b, a.
        BitSet const* operands[] = {&a, &b, &a};
        // The third operand repeats the first, so meeting three sets gives the same result as
        // meeting two. The target starts with random members, none of which may survive unless
        // they are in the result.
        std::pair<std::size_t, Reference const*> const meets[] = {{1, &ra}, {2, &common}, {3, &common}};
        for (auto [count, expected] : meets) {
            Reference unused;
            BitSet met = random_set(universes[random() % 4], unused);
            met.assign_intersection(operands, count);
            expect_same(met, *expected);
        }

        // Assignment across word counts, onto sets larger and smaller than the source.
        Reference scratch;
        // 8000 exceeds each of the universes, so targets both wider and narrower than the source
        // occur.
        BitSet target = random_set(random() % 2 ? universe : 8000, scratch);
        target = a;
        expect_same(target, ra);
        EXPECT_EQ(target, a);

        // From here on a itself is changed, so this has to follow the comparisons that use ra.
        // Values up to 99 past the universe also try removal and lookup of numbers that were not
        // inserted.
        Reference remaining = ra;
        for (unsigned int k = 0; k < 10; ++k) {
            unsigned int v = random() % (universe + 100);
            a.remove(v);
            remaining.erase(v);
        }
        expect_same(a, remaining);
        for (unsigned int k = 0; k < 5; ++k) {
            unsigned int v = random() % (universe + 100);
            EXPECT_EQ(a.member(v), remaining.count(v) == 1);
        }
        a.clear();
        expect_same(a, {});
    }
}

TEST(Popcount, EqualsNaiveCountForAllLengthsUpTo200Words)
{
    std::mt19937_64 random(7);
    // Combining two random words with "and" leaves about a quarter of the bits set; two full words
    // are added so that the largest possible per-word count occurs as well.
    std::vector<unsigned long> words(200);
    for (auto& w : words)
        w = random() & random();
    words[5] = ~0ul;
    words[60] = ~0ul;
    for (unsigned long length = 0; length <= 200; ++length) {
        unsigned long naive = 0;
        for (unsigned long i = 0; i < length; ++i)
            for (int bit = 0; bit < 64; ++bit)
                naive += (words[i] >> bit) & 1;
        EXPECT_EQ(soe::popcount(words.data(), length), naive) << length << " words";
    }
    // A null pointer yields zero even when the length given is not zero.
    EXPECT_EQ(soe::popcount(nullptr, 10), 0u);
}

TEST(BitSetRelation, PrintsPairsInOrder)
{
    BitSetRelation relation(3);
    relation.mark_as_related(2, 1);
    relation.mark_as_related(0, 2);
    EXPECT_TRUE(relation.related(0, 2));
    // The relation is directed: marking (0, 2) does not relate 2 to 0.
    EXPECT_FALSE(relation.related(2, 0));
    EXPECT_EQ(printed(relation), "0 <-> 2\n2 <-> 1\n");
    // A pair (x, y) is stored at index x * n + y, so with n = 3 the index 7 = 2 * 3 + 1 splits
    // into (2, 1).
    EXPECT_EQ(relation.split_value(7), std::make_pair(2u, 1u));
    EXPECT_EQ(printed(BitSetRelation(4)), "");

    // The argument holds pair indices, not values: index 2 is the pair (0, 2), which goes, while
    // (2, 1) at index 7 stays although it contains 2.
    relation.remove_all(BitSet({2}));
    EXPECT_EQ(printed(relation), "2 <-> 1\n");

    BitSetRelation later;
    // A default relation needs its range set before pairs are marked, because the range is the row
    // width: with 10, the pair (9, 9) lands at 9 * 10 + 9 = 99.
    later.set_max_value(10);
    later.mark_as_related(9, 9);
    EXPECT_TRUE(later.related(9, 9));
    EXPECT_EQ(std::vector<unsigned long>(later.begin(), later.end()), std::vector<unsigned long>{99});
}

TEST(BitSetRelation, PairIndicesBeyond32BitsDoNotWrap)
{
    // 65537 * 65537 bits: the index of (65536, 65536) is past 2^32; wrapped to
    // 32 bits it would land on (1, 65535).
    BitSetRelation relation(65537);
    relation.mark_as_related(65536, 65536);
    EXPECT_TRUE(relation.related(65536, 65536));
    EXPECT_FALSE(relation.related(1, 65535));
    // The index is 4295098368, and less 2^32 it is 131072 = 1 * 65537 + 65535. The ul suffixes
    // keep this calculation itself from wrapping.
    unsigned long index = 65536ul * 65537ul + 65536ul;
    EXPECT_EQ(relation.split_value(index), std::make_pair(65536u, 65536u));
}

} // namespace
} // namespace Corvane
