// Damaged archives of bit sets and nodes: every load either gives a value that
// holds together or throws, and none claims more memory than the archive could hold.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/unique_ptr.hpp>
#include <gtest/gtest.h>

#include "../support/binary_archive.h"
#include "lts/bit_set.h"
#include "lts/high_level_node.h"
#include "lts/int_node.h"
#include "lts/node_pair.h"
#include "runtime/archive_input.h"

namespace Corvane {
namespace {

unsigned int const flags = boost::archive::no_header;

// One archive form: a valid archive, where its count fields lie, and a load
// that checks whatever it loaded (it throws when the archive is refused).
struct Form {
    std::string name;
    std::string bytes;
    std::vector<std::size_t> count_fields;
    // Bytes are flipped from here on: before it lies Boost's pointer preamble,
    // whose class numbers Boost itself does not check.
    std::size_t payload_from;
    std::function<void(std::string const&)> load_and_check;
};

template <typename T>
std::string save(T const& value)
{
    return Testing::save_binary(value, flags);
}

void check_set(BitSet const& set)
{
    std::uint64_t members = 0;
    for (auto it = set.begin(); it != set.end(); ++it)
        ++members;
    EXPECT_EQ(members, set.size());
    EXPECT_EQ(set.word_count() % 2, 0u);
}

void check_node(Node const& node)
{
    auto copy = node.clone();
    EXPECT_TRUE(*copy == node);
    EXPECT_EQ(copy->hash_code(), node.hash_code());
    if (auto const* high = dynamic_cast<HighLevelNode const*>(&node)) {
        EXPECT_LE(high->format_on_component_count(), high->capacity());
    }
}

std::vector<Form> forms()
{
    std::vector<Form> all;
    BitSet set{1, 3, 64, 200};
    std::string set_bytes = save(set);
    // The word count and the member count precede the words.
    std::size_t words_at = set_bytes.size() - 8 * set.word_count() - 8;
    all.push_back({"bit set", set_bytes, {words_at, words_at + 4}, 0, [](std::string const& bytes) {
                       check_set(Testing::load_binary<BitSet>(bytes, flags));
                   }});

    auto high = std::make_unique<HighLevelNode>(4);
    high->set_format(3, 2);
    high->set_state(0, 7);
    high->set_state(1, 9);
    std::unique_ptr<Node> as_node = std::move(high);
    std::string node_bytes = save(as_node);
    std::size_t header_at = node_bytes.size() - 16 - 12;
    auto load_node = [](std::string const& bytes) {
        auto node = Testing::load_binary<std::unique_ptr<Node>>(bytes, flags);
        if (node != nullptr)
            check_node(*node);
    };
    all.push_back({"high-level node", node_bytes, {header_at, header_at + 4}, header_at, load_node});
    std::string int_bytes = save(std::unique_ptr<Node>(new IntNode(5)));
    all.push_back({"int node", int_bytes, {}, int_bytes.size() - 4, load_node});

    std::unique_ptr<NodePair> pair(new NodePairWithTag(IntNode(1), IntNode(2), 77));
    std::string pair_bytes = save(pair);
    all.push_back({"node pair", pair_bytes, {}, pair_bytes.size() - 8, [](std::string const& bytes) {
                       auto loaded = Testing::load_binary<std::unique_ptr<NodePair>>(bytes, flags);
                       if (loaded != nullptr && loaded->first != nullptr && loaded->second != nullptr) {
                           EXPECT_NE(loaded->first.get(), loaded->second.get());
                       }
                   }});

    std::vector<std::unique_ptr<Node>> nodes;
    nodes.push_back(std::make_unique<IntNode>(3));
    nodes.push_back(std::make_unique<IntNode>(4));
    std::string list_bytes = Testing::save_binary(nodes, flags);
    all.push_back({"node list", list_bytes, {0}, list_bytes.size(), [](std::string const& bytes) {
                       std::istringstream stream(bytes);
                       boost::archive::binary_iarchive archive(stream, flags);
                       std::vector<std::unique_ptr<Node>> loaded;
                       archive >> loaded;
                       for (std::size_t i = 0; i < loaded.size(); ++i)
                           for (std::size_t j = i + 1; j < loaded.size(); ++j)
                               if (loaded[i] != nullptr) {
                                   EXPECT_NE(loaded[i].get(), loaded[j].get());
                               }
                   }});
    return all;
}

// Loads the damaged archive: a refusal is an archive exception or an ArchiveError.
void load_damaged(Form const& form, std::string const& bytes, std::string const& damage)
{
    SCOPED_TRACE(form.name + ", " + damage);
    Testing::IgnoreLeaks ignore;
    try {
        form.load_and_check(bytes);
    } catch (boost::archive::archive_exception const&) {
    } catch (ArchiveError const&) {
    }
}

void damage_every_form()
{
    std::mt19937 random(14);
    for (Form const& form : forms()) {
        form.load_and_check(form.bytes);
        for (std::size_t length = 0; length < form.bytes.size(); ++length)
            load_damaged(form, form.bytes.substr(0, length), "cut to " + std::to_string(length));
        std::size_t const payload = form.bytes.size() - form.payload_from;
        std::size_t flips = payload > 2048 ? 2000 : payload;
        for (std::size_t i = 0; i < flips; ++i) {
            std::size_t at = form.payload_from + (payload > 2048 ? random() % payload : i);
            for (unsigned char mask : {0x01, 0x80, 0xFF}) {
                std::string bytes = form.bytes;
                bytes[at] = static_cast<char>(bytes[at] ^ mask);
                load_damaged(form, bytes, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
            }
        }
        for (std::size_t field : form.count_fields)
            for (std::uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
                std::string bytes = form.bytes;
                std::memcpy(bytes.data() + field, &value, sizeof value);
                load_damaged(form, bytes, "field at " + std::to_string(field) + " = " + std::to_string(value));
            }
    }
}

// Bytes of address space the process has now.
std::uint64_t address_space()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(HostileArchives, EveryDamageIsRefusedOrGivesAConsistentValue)
{
    damage_every_form();
    EXPECT_FALSE(HasFailure());
}

// The same in a child that may not grow its address space by more than 256 MiB:
// a load that trusts a damaged count dies there instead of passing.
TEST(HostileArchivesDeathTest, NoLoadClaimsMoreMemoryThanTheArchiveHolds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = address_space() + (std::uint64_t{256} << 20);
            setrlimit(RLIMIT_AS, &limit);
            damage_every_form();
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Corvane
