// Damaged archives of bit sets, nodes and machines: every load either gives a value that
// holds together or throws, and none claims more memory than the archive could hold.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../machines/machine_fixtures.h"
#include "../support/binary_archive.h"
#include "lts/bit_set.h"
#include "lts/compact_tabular_enumerated_machine_group.h"
#include "lts/high_level_node.h"
#include "lts/int_node.h"
#include "lts/node_pair.h"
#include "runtime/archive_input.h"
#include "runtime/intrusive_ptr_serialization.h"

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
    // Bytes are flipped up to here (the class information of a later pointer).
    std::size_t payload_to = std::string::npos;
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

// Reads every state of an explicit machine through its accessor, as a check would.
void check_machine(Machine const& machine)
{
    auto const* table = dynamic_cast<TabularEnumeratedMachine const*>(&machine);
    ASSERT_NE(table, nullptr);
    auto accessor = table->new_enumerated_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    for (unsigned int state = 0; state < table->state_count(); ++state) {
        accessor->setup_for_enumerated_node(state);
        for (auto [event, target] : Testing::walk(*accessor))
            EXPECT_LT(target, table->state_count()) << event;
        // Initials are a set of events, which any number may name (a damaged one
        // then asks for a large set): only explicit acceptances are read.
        if (table->initials_are_min_acceptances())
            continue;
        for (accessor->reset_min_acceptance(); accessor->has_current_min_acceptance();
             accessor->advance_min_acceptance())
            check_set(accessor->current_min_acceptance());
    }
}

void load_and_check_machines(std::string const& bytes)
{
    auto machines = Testing::load_binary<std::vector<boost::intrusive_ptr<Machine>>>(bytes, flags);
    for (auto const& machine : machines)
        if (machine != nullptr)
            check_machine(*machine);
}

// Where the bytes of the pattern (the fields of a value) begin in the archive.
std::size_t find_fields(std::string const& bytes, std::vector<std::uint32_t> const& words)
{
    std::string pattern(reinterpret_cast<char const*>(words.data()), words.size() * 4);
    std::size_t at = bytes.find(pattern);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(pattern, at + 1), std::string::npos);
    return at;
}

// Explicit machines of each kind, a list that shares one machine, and a
// compact group of two of them.
void add_machine_forms(std::vector<Form>& all)
{
    using Testing::finalised;
    unsigned int const a = 3, b = 4;
    auto plain = finalised({{0, a, 1}, {0, b, 2}, {1, TAU, 2}, {2, a, 0}});
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> labelled(new EnumeratedMachineWithDivergences());
    for (int i = 0; i < 3; ++i)
        labelled->create_node();
    labelled->add_transition(0, a, 1);
    labelled->add_transition(1, b, 2);
    labelled->add_transition(2, TAU, 1);
    auto shared = Testing::shared_set({a});
    labelled->add_min_acceptances(0, std::vector<boost::shared_ptr<BitSet>>{shared});
    labelled->add_min_acceptances(1, std::vector<boost::shared_ptr<BitSet>>{shared, Testing::shared_set({b})});
    labelled->add_min_acceptances(2, std::vector<boost::shared_ptr<BitSet>>{});
    labelled->mark_as_divergent(2);
    labelled->finalise();
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> accepting(new EnumeratedMachineWithAcceptances());
    accepting->create_node();
    accepting->add_transition(0, b, 0);
    accepting->add_min_acceptances(0, std::vector<boost::shared_ptr<BitSet>>{Testing::shared_set({b})});
    accepting->finalise();

    // Each machine alone: its offset count and offsets, its transition count and
    // its state count (found after its last transition). Bytes are flipped from
    // its root up to its labels, whose shared sets carry class information.
    auto add_machine = [&](std::string name, boost::intrusive_ptr<Machine> const& machine,
                           std::vector<std::uint32_t> const& offsets, std::vector<std::uint32_t> const& last) {
        std::string bytes = save(machine);
        std::size_t at = find_fields(bytes, offsets);
        std::size_t states_at = find_fields(bytes, last) + 8;
        all.push_back({name,
                       bytes,
                       {at, at + 4 * offsets.size(), states_at},
                       at - 4,
                       [](std::string const& loaded) {
                           auto machine = Testing::load_binary<boost::intrusive_ptr<Machine>>(loaded, flags);
                           if (machine != nullptr)
                               check_machine(*machine);
                       },
                       states_at + 4});
    };
    add_machine("tabular machine", plain, {4, 0, 0, 2, 3, 4}, {a, 0, 3});
    add_machine("machine with acceptances", accepting, {2, 0, 0, 1}, {b, 0, 1});
    add_machine("machine with divergences", labelled, {4, 0, 0, 1, 2, 3}, {TAU, 1, 3});

    std::vector<boost::intrusive_ptr<Machine>> machines{plain, accepting, plain};
    std::string list_bytes = save(machines);
    all.push_back({"machines sharing a component", list_bytes, {}, list_bytes.size(), load_and_check_machines});

    CompactTabularEnumeratedMachineGroup group(std::vector<boost::intrusive_ptr<Machine>>{plain, accepting});
    std::string group_bytes = save(group);
    std::size_t group_offsets_at = find_fields(group_bytes, {6, 0, 0, 2, 3, 4, 0, 1});
    // The shared table, then the members' positions in it, before the members themselves.
    std::size_t members_at = group_offsets_at + 8 + 6 * 4 + 2 * (8 + 2 * 4);
    all.push_back({"compact machine group",
                   group_bytes,
                   {group_offsets_at, group_offsets_at + 32, group_offsets_at + 48},
                   0,
                   [](std::string const& bytes) {
                       auto loaded = Testing::load_binary<CompactTabularEnumeratedMachineGroup>(bytes, flags);
                       for (unsigned int i = 0; i < loaded.machines().size(); ++i) {
                           auto accessor = loaded.new_accessor(i, Machine::transitions_property);
                           auto const& member = static_cast<TabularEnumeratedMachine const&>(*loaded.machines()[i]);
                           for (unsigned int state = 0; state < member.state_count(); ++state) {
                               accessor->setup_for_enumerated_node(state);
                               EXPECT_EQ(Testing::walk(*accessor).size(),
                                         member.state_offsets()[state + 1] - member.state_offsets()[state]);
                           }
                       }
                   },
                   members_at});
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
    add_machine_forms(all);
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
    } catch (ArchiveError const&) {}
}

void damage_every_form()
{
    std::mt19937 random(14);
    for (Form const& form : forms()) {
        form.load_and_check(form.bytes);
        for (std::size_t length = 0; length < form.bytes.size(); ++length)
            load_damaged(form, form.bytes.substr(0, length), "cut to " + std::to_string(length));
        std::size_t const payload = std::min(form.payload_to, form.bytes.size()) - form.payload_from;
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

TEST(HostileArchives, AMachineWithAnOffsetBeyondItsTableIsRefusedByName)
{
    boost::intrusive_ptr<Machine> machine = Testing::finalised({{0, 3, 1}, {1, 4, 0}});
    std::string bytes = save(machine);
    std::size_t at = find_fields(bytes, {3, 0, 0, 1, 2});
    std::uint32_t offset = 100000;
    std::memcpy(bytes.data() + at + 12, &offset, sizeof offset);
    try {
        Testing::load_binary<boost::intrusive_ptr<Machine>>(bytes, flags);
        ADD_FAILURE() << "the damaged machine was loaded";
    } catch (ArchiveError const& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("Corvane::MutableEnumeratedMachine"));
        EXPECT_THAT(error.what(), ::testing::HasSubstr("100000"));
    }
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
