// The cluster explorer's parts that need no running MPI: owned keys and the
// reconstruction messages that carry them, the per-ply reduction record and
// the caches of the disk stores.

#include <gtest/gtest.h>

#include <cstring>

#include "cluster_mpi/check_progress.h"
#include "cluster_mpi/cluster_explorer.h"
#include "cluster_mpi/reconstruction_messages.h"
#include "cluster_mpi/serialization.h"
#include "runtime/system_resources.h"

namespace Corvane::Cluster::MPI {
namespace {

using OwnedKey = ClusterExplorer::OwnedKey;

std::vector<unsigned char> bytes_of(OwnedKey const& key)
{
    auto const* bytes = static_cast<unsigned char const*>(key.bytes());
    return std::vector<unsigned char>(bytes, bytes + key.size());
}

// A key that already holds a shorter buffer takes the loaded size (the
// sanitizer build would see a write past the old buffer).
TEST(OwnedKey, LoadingReplacesTheBufferWithOneOfTheLoadedSize)
{
    std::vector<unsigned char> long_bytes(24);
    for (std::size_t i = 0; i < long_bytes.size(); ++i)
        long_bytes[i] = static_cast<unsigned char>(i + 1);
    OwnedKeyMessage sent(24);
    sent.key = OwnedKey(24, long_bytes.data());
    std::uint64_t const eight = 7;
    OwnedKeyMessage received(24);
    received.key = OwnedKey(8, &eight);
    load_from_bytes(save_to_bytes(sent), received, "owned key");
    EXPECT_EQ(received.key.size(), 24u);
    EXPECT_EQ(bytes_of(received.key), long_bytes);

    OwnedKey copy;
    copy = received.key;
    EXPECT_EQ(bytes_of(copy), long_bytes);
}

TEST(OwnedKey, AKeyLongerThanTheChecksKeysIsDamage)
{
    std::vector<unsigned char> const bytes(32, 9);
    OwnedKeyMessage sent(32);
    sent.key = OwnedKey(32, bytes.data());
    OwnedKeyMessage received(24);
    EXPECT_THROW(load_from_bytes(save_to_bytes(sent), received, "owned key"), ArchiveError);
    EXPECT_EQ(received.key.size(), 0u);
}

TEST(ReconstructionMessages, DamagedMessagesAreRefused)
{
    OwnedKeysMessage keys(16);
    std::uint64_t const words[2] = {1, 2};
    keys.keys.emplace(5, OwnedKey(16, words));
    keys.keys.emplace(9, OwnedKey(16, words));
    std::string bytes = save_to_bytes(keys);
    OwnedKeysMessage back(16);
    load_from_bytes(bytes, back, "owned keys");
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_EQ(std::memcmp(back.keys.at(9).bytes(), words, 16), 0);

    bytes.resize(bytes.size() / 2);
    OwnedKeysMessage cut(16);
    try {
        load_from_bytes(bytes, cut, "owned keys from rank 1");
        ADD_FAILURE() << "a cut message was read";
    } catch (ArchiveError const& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Damaged archive: the owned keys from rank 1 could not be read: input stream error");
    }

    // A tag list that claims far more tags than it holds grows only as they arrive.
    TagListMessage tags;
    tags.tags = {1, 2, 3};
    std::string list = save_to_bytes(tags);
    std::uint64_t const huge = std::uint64_t{1} << 60;
    std::size_t const count_at = list.size() - 3 * 8 - 8;
    std::memcpy(list.data() + count_at, &huge, 8);
    TagListMessage damaged;
    EXPECT_THROW(load_from_bytes(list, damaged, "tag list"), ArchiveError);
}

TEST(CheckProgress, CountersAddFinishedFlagsMeetAndCancelledFlagsJoin)
{
    CheckProgress all{10, 20, 30, 1, true, false};
    all.combine(CheckProgress{1, 2, 3, 4, true, false});
    EXPECT_EQ(all.states, 11u);
    EXPECT_EQ(all.transitions, 22u);
    EXPECT_EQ(all.storage_bytes, 33u);
    EXPECT_EQ(all.counterexamples_sent, 5u);
    EXPECT_TRUE(all.finished);
    EXPECT_FALSE(all.cancelled);
    all.combine(CheckProgress{0, 0, 0, 0, false, true});
    EXPECT_FALSE(all.finished);
    EXPECT_TRUE(all.cancelled);
}

// The budget is split after the history stores' 1300 pages each; a budget
// below that gives each state store its least cache instead of wrapping round.
TEST(ClusterExplorerStores, StateStoreCachesHaveAFloor)
{
    std::uint64_t const page = page_size();
    EXPECT_EQ(ClusterExplorer::state_store_cache_pages(4, (4 * 1300 + 4 * 500) * page), 500u);
    EXPECT_EQ(ClusterExplorer::state_store_cache_pages(4, 1000000), 16u);
    EXPECT_EQ(ClusterExplorer::state_store_cache_pages(4, 0), 16u);
    EXPECT_EQ(ClusterExplorer::state_store_cache_pages(1, ~std::uint64_t{0}) > 16, true);
}

} // namespace
} // namespace Corvane::Cluster::MPI
