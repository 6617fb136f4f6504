/*
 * Pins down how a bit set is written to and read from a Boost binary archive: the byte layout of
 * its fields, round trips through vectors and shared pointers, and the errors for cut or altered
 * input. Values are saved to a byte string, which is inspected, shortened or patched before it is
 * loaded again. Tests that compute offsets leave out the archive header, and the same flags must
 * then be given for saving and loading.
 */
#include "lts/bit_set.h"

#include <gtest/gtest.h>

#include "../support/binary_archive.h"

#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/shared_ptr.hpp>

#include <cstring>
#include <sstream>
#include <vector>

namespace Corvane {
namespace {

using Testing::read_at;
using Testing::save_binary;

// Lets callers name just the target type. The flags must match those used for saving, or the
// header is looked for where there is none.
template <typename T>
T load(std::string const& bytes, unsigned int flags = 0)
{
    return Testing::load_binary<T>(bytes, flags);
}

TEST(BitSetArchive, FieldsFollowTheClassPreamble)
{
    // Members 1 and 3 give the first word 0b1010 = 0xA, and 64 is bit 0 of the second word.
    BitSet known{1, 3, 64};
    ASSERT_EQ(known.size(), 3u); // the count is now cached
    // Member 299 lies in word 4 at bit 43, since 4 * 64 + 43 = 299. Five words would do, but the
    // count is kept even, hence six.
    BitSet unknown(300);
    unknown.insert(299);

    std::string const known_bytes = save_binary(known, boost::archive::no_header);
    std::string const unknown_bytes = save_binary(unknown, boost::archive::no_header);
    // Same class preamble before each: its length is what differs from the fields.
    std::size_t preamble = known_bytes.size() - (8 + 2 * 8);
    // Two 4-byte fields precede the words, so the first set takes 8 + 2 * 8 = 24 bytes after the
    // preamble and the second 8 + 6 * 8 = 56.
    ASSERT_EQ(unknown_bytes.size(), preamble + 8 + 6 * 8);

    EXPECT_EQ(read_at<std::uint32_t>(known_bytes, preamble), 2u);
    EXPECT_EQ(read_at<std::uint32_t>(known_bytes, preamble + 4), 3u);
    EXPECT_EQ(read_at<std::uint64_t>(known_bytes, preamble + 8), 0xAu);
    EXPECT_EQ(read_at<std::uint64_t>(known_bytes, preamble + 16), 1u);

    EXPECT_EQ(read_at<std::uint32_t>(unknown_bytes, preamble), 6u);
    // No one asked for the size of this set, so its member count is stored as the all-ones mark
    // for unknown; after reloading, size() has to count the words.
    EXPECT_EQ(read_at<std::uint32_t>(unknown_bytes, preamble + 4), 0xFFFFFFFFu);
    EXPECT_EQ(read_at<std::uint64_t>(unknown_bytes, preamble + 8 + 4 * 8), 1ul << 43);

    BitSet reloaded = load<BitSet>(known_bytes, boost::archive::no_header);
    EXPECT_EQ(reloaded.word_count(), 2u);
    EXPECT_EQ(reloaded, known);
    BitSet reloaded_unknown = load<BitSet>(unknown_bytes, boost::archive::no_header);
    EXPECT_EQ(reloaded_unknown.word_count(), 6u);
    EXPECT_EQ(reloaded_unknown, unknown);
    EXPECT_EQ(reloaded_unknown.size(), 1u);
}

TEST(BitSetArchive, ContainersRoundTrip)
{
    std::vector<std::vector<BitSet>> nested{{BitSet{1, 2}, BitSet()}, {}, {BitSet{500}}};
    auto reloaded = load<std::vector<std::vector<BitSet>>>(save_binary(nested));
    ASSERT_EQ(reloaded.size(), 3u);
    EXPECT_EQ(reloaded[0][0], BitSet({1, 2}));
    // Equality ignores the number of words, so the word count is checked separately to show that a
    // set without words comes back without words.
    EXPECT_EQ(reloaded[0][1].word_count(), 0u);
    EXPECT_TRUE(reloaded[1].empty());
    EXPECT_EQ(reloaded[2][0], BitSet({500}));

    // After the vector's class preamble (tracking byte, 4-byte version): element
    // count (8 bytes), element version (4 bytes), then the sets.
    std::string bytes = save_binary(std::vector<BitSet>(3), boost::archive::no_header);
    // The preamble is 1 + 4 = 5 bytes long, so the element count starts at 5 and the element
    // version at 5 + 8 = 13.
    EXPECT_EQ(read_at<std::uint64_t>(bytes, 5), 3u);
    EXPECT_EQ(read_at<std::uint32_t>(bytes, 13), 0u);
}

TEST(BitSetArchive, RepeatedSharedPointerReloadsAsOneObject)
{
    auto shared = boost::make_shared<BitSet>(BitSet{4, 70});
    std::vector<boost::shared_ptr<BitSet>> sets{shared, boost::make_shared<BitSet>(BitSet{9}), shared, nullptr};
    auto reloaded = load<std::vector<boost::shared_ptr<BitSet>>>(save_binary(sets));
    ASSERT_EQ(reloaded.size(), 4u);
    // Shared pointers compare by address, so this asks for one reloaded object behind both
    // entries, not for two equal copies.
    EXPECT_EQ(reloaded[0], reloaded[2]);
    EXPECT_NE(reloaded[0], reloaded[1]);
    EXPECT_EQ(reloaded[3], nullptr);
    EXPECT_EQ(*reloaded[0], BitSet({4, 70}));
    EXPECT_EQ(*reloaded[1], BitSet({9}));
}

TEST(BitSetArchive, TruncatedInputThrowsTheInputStreamError)
{
    std::vector<BitSet> sets{BitSet{1, 3, 64}, BitSet{900}};
    // Boost's own header reports its truncation as a bad signature or version; past
    // it every short read is the input-stream error.
    for (unsigned int flags : {0u, unsigned{boost::archive::no_header}}) {
        std::string const bytes = save_binary(sets, flags);
        // An int is written without a class preamble, so an archive holding one int, less the size
        // of that int, gives the header length.
        std::size_t header = flags == 0 ? save_binary(0, 0).size() - sizeof(int) : 0;
        // Tries each proper prefix, from no bytes to all but the last. An exception of another
        // type is not caught here and fails the test.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", " << length << " bytes");
            try {
                load<std::vector<BitSet>>(bytes.substr(0, length), flags);
                ADD_FAILURE() << "loading a truncated archive succeeded";
            } catch (boost::archive::archive_exception const& error) {
                if (length >= header) {
                    EXPECT_EQ(error.code, boost::archive::archive_exception::input_stream_error) << error.what();
                }
            }
        }
    }
}

// Boost loads a vector of sets into the elements the vector already holds, so a
// set can be loaded over one with more words and a cached count of its own.
TEST(BitSetArchive, LoadingOverAWiderSetKeepsOnlyTheLoadedMembers)
{
    std::string const bytes = save_binary(std::vector<BitSet>{BitSet{1, 3}}, boost::archive::no_header);
    std::vector<BitSet> sets{BitSet{5, 200, 900}};
    {
        // The load helper returns a new value, so the archive is opened by hand to read into the
        // existing vector. Members 200 and 900 lie beyond the two loaded words and must not
        // survive.
        std::istringstream stream(bytes);
        boost::archive::binary_iarchive archive(stream, boost::archive::no_header);
        archive >> sets;
    }
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0], BitSet({1, 3}));
    EXPECT_EQ(sets[0].largest_member(), 3u);

    // Cut inside the words: what was read stays, and the count agrees with it.
    std::string const wide = save_binary(BitSet{0, 64, 65}, boost::archive::no_header);
    // Dropping the last 8 bytes removes the word holding 64 and 65, while the stored count still
    // says 3. The size must therefore follow the words that arrived, not the stored count.
    std::istringstream stream(wide.substr(0, wide.size() - 8));
    boost::archive::binary_iarchive archive(stream, boost::archive::no_header);
    BitSet partial;
    EXPECT_THROW(archive >> partial, boost::archive::archive_exception);
    unsigned int counted = 0;
    for (unsigned int v : partial)
        counted += v < 1000;
    EXPECT_EQ(partial.size(), counted);
    EXPECT_EQ(partial.empty(), counted == 0);
}

TEST(BitSetArchive, OddWordCountIsRejected)
{
    std::string bytes = save_binary(BitSet{1}, boost::archive::no_header);
    std::size_t preamble = bytes.size() - (8 + 2 * 8);
    std::uint32_t odd = 3;
    // The word count is the first field after the preamble, so this changes it from 2 to 3.
    std::memcpy(bytes.data() + preamble, &odd, sizeof odd);
    EXPECT_THROW(load<BitSet>(bytes, boost::archive::no_header), boost::archive::archive_exception);
}

} // namespace
} // namespace Corvane
