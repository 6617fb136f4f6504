/*
 * Checks that high-level machines survive being saved and loaded, or copied into compact form, and
 * that damaged archives are refused. Machines are compared by behaviour: an exploration writes
 * each reachable node with its successors and acceptances as text, and the texts of two machines
 * must match. Object identity is checked separately, because a leaf used in several places must
 * come back as one object. Most machines come from one builder that nests two high-level
 * components over a common leaf, and they are compiled before exploration.
 */
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/vector.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/binary_archive.h"
#include "high_level_fixtures.h"
#include "lts/compact_machines.h"
#include "lts/high_level_machine_accessor.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using Corvane::Testing::load_binary;
using Corvane::Testing::read_at;
using Corvane::Testing::save_binary;
using ::testing::ElementsAre;

// Writes the format and then the states, so format 0 with states 1 and 0 becomes "0:1,0,". The
// comma after each number keeps 1,12 apart from 11,2, which lets the text serve as the key for
// nodes already seen.
std::string text_of(Node const& node)
{
    auto const& n = static_cast<HighLevelNode const&>(node);
    std::string text = std::to_string(n.format()) + ":";
    for (unsigned int i = 0; i < n.format_on_component_count(); ++i)
        text += std::to_string(n.state(i)) + ",";
    return text;
}

// Every node breadth first with its successors and minimal acceptances, as text.
std::vector<std::string> exploration(Machine const& machine)
{
    // Successors and acceptances are written in the order the accessor gives them, so two machines
    // match just when that order agrees too. The walk ends when no new node turns up, which needs
    // a finite state space.
    std::vector<std::string> lines;
    std::vector<std::unique_ptr<Node>> nodes;
    std::set<std::string> seen;
    auto accessor = machine.new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    nodes.push_back(machine.root_node());
    seen.insert(text_of(*nodes.back()));
    // The list grows inside the loop, so it is walked by index. The nodes sit behind unique_ptr,
    // and the one the accessor was set up for stays in place when the vector reallocates.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::string line = text_of(*nodes[i]) + " ->";
        accessor->setup_for_node(*nodes[i]);
        for (; accessor->has_current_after(); accessor->advance_after()) {
            std::string target = text_of(accessor->current_after());
            line += " " + std::to_string(accessor->current_after_event()) + "/" + target;
            // The current successor changes as the accessor advances, so a new node is cloned
            // before it is queued.
            if (seen.insert(target).second)
                nodes.push_back(accessor->current_after().clone());
        }
        std::ostringstream acceptances;
        for (; accessor->has_current_min_acceptance(); accessor->advance_min_acceptance())
            acceptances << " " << accessor->current_min_acceptance();
        lines.push_back(line + " |" + acceptances.str());
    }
    return lines;
}

// Dereferences the view without a check, so the argument must be a high-level machine. The
// reference is good for as long as something holds that machine.
HighLevelMachine& high_level_of(boost::intrusive_ptr<Machine> const& machine)
{
    return *machine->view_as_high_level_machine();
}

// Two high-level components that share one leaf machine object, synchronising on 2.
boost::intrusive_ptr<Machine> sharing_machine(boost::intrusive_ptr<Machine> const& big = nullptr)
{
    // The common leaf alternates between 2 in state 0 and 3 in state 1. The other leaf stays in
    // state 0 and can do 2 and 4.
    auto shared = finalised({{0, 2, 1}, {1, 3, 0}});
    auto other = finalised({{0, 2, 0}, {0, 4, 0}});
    HighLevelMachinePtr a = on_its_own(shared);
    MachineList b_components{shared, other};
    std::vector<HLM::UnCompiledRule> b_rules{uncompiled_rule(2, 0, {{0, 2}, {1, 2}}), uncompiled_rule(3, 0, {{0, 3}}),
                                             uncompiled_rule(4, 0, {{1, 4}})};
    std::vector<std::uint32_t> b_on{0, 1};
    // An extra leaf joins the format but no rule names it, so it never moves. It adds one constant
    // number to each node and leaves the possible events as they were.
    if (big != nullptr) {
        b_components.push_back(big);
        b_on.push_back(2);
    }
    // The outer rules tell the two uses of the common leaf apart: a's 3 becomes 77 and b's 3
    // becomes TAU.
    HighLevelMachinePtr b = high_level(b_components, {uncompiled_format(b_on, b_rules)});
    return high_level(
        {a, b}, {uncompiled_format({0, 1}, {uncompiled_rule(2, 0, {{0, 2}, {1, 2}}), uncompiled_rule(77, 0, {{0, 3}}),
                                            uncompiled_rule(TAU, 0, {{1, 3}}), uncompiled_rule(4, 0, {{1, 4}})})});
}

TEST(HighLevelArchive, SharedLeafReloadsAsOneObjectAndExploresAlike)
{
    boost::intrusive_ptr<Machine> original = sharing_machine();
    high_level_of(original).compile(nullptr, nullptr);
    // Makes sure there is a compact group to save, as the checks on the loaded one would otherwise
    // mean nothing.
    ASSERT_NE(high_level_of(original).compact_group(), nullptr);

    auto loaded = load_binary<boost::intrusive_ptr<Machine>>(save_binary(original));
    ASSERT_NE(loaded->view_as_high_level_machine(), nullptr);
    HighLevelMachine& machine = high_level_of(loaded);
    EXPECT_TRUE(machine.compiled());
    // The leaves are a's leaf followed by b's two, so the first two entries are the common
    // machine.
    auto const& leaves = machine.leaf_components();
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0].machine, leaves[1].machine);
    // The loaded leaf must be a new object and not a pointer back into the original.
    EXPECT_NE(leaves[0].machine, high_level_of(original).leaf_components()[0].machine);
    // The enumerated view has to point into the reloaded leaf as well.
    EXPECT_EQ(leaves[0].enumerated_machine, leaves[0].machine->view_as_enumerated_machine());
    // The nested components given to the builder must refer to the same reloaded leaf as the
    // flattened list does.
    auto given = machine.component_machines();
    EXPECT_EQ(high_level_of(given[0]).leaf_components()[0].machine, leaves[0].machine);
    EXPECT_EQ(high_level_of(given[1]).component_machines()[0], leaves[0].machine);
    ASSERT_NE(machine.compact_group(), nullptr);
    EXPECT_EQ(machine.compact_group()->machines()[1], leaves[0].machine);
    EXPECT_EQ(machine.compact_group()->offsets(), high_level_of(original).compact_group()->offsets());
    EXPECT_EQ(machine.compact_group()->first_transitions(),
              high_level_of(original).compact_group()->first_transitions());
    EXPECT_EQ(exploration(*loaded), exploration(*original));
    // Guards against two trivial explorations matching. Both uses of the common leaf can be in
    // state 0 or 1 independently, which gives four nodes.
    EXPECT_GT(exploration(*loaded).size(), 2u);
}

TEST(HighLevelArchive, CompactCopyCountsFormatsAndRulesAndKeepsSharing)
{
    boost::intrusive_ptr<Machine> original = sharing_machine();
    high_level_of(original).compile(nullptr, nullptr);
    // 10 per machine reached (outer, two inner, two leaves), the leaves'
    // transitions, and each high-level machine's formats and rules.
    unsigned long rules = 0;
    for (HighLevelMachine const* machine : {&high_level_of(original), &high_level_of(original->component_machines()[0]),
                                            &high_level_of(original->component_machines()[1])})
        for (auto const& format : machine->compiled_formats())
            rules += 1 + format.rules.size();
    // The 50 is five machines at 10 each, with the common leaf counted once although both
    // components hold it. Each leaf adds its two transitions.
    EXPECT_EQ(compact_machines_estimate(*original, compact_machines_cut_off), 50 + 2 + 2 + rules);
    auto copies = compact_machines({original});
    ASSERT_EQ(copies.size(), 1u);
    auto const& leaves = high_level_of(copies[0]).leaf_components();
    EXPECT_EQ(leaves[0].machine, leaves[1].machine);
    EXPECT_EQ(exploration(*copies[0]), exploration(*original));
}

TEST(HighLevelArchive, CompactCopySkipsAMachineWhoseRuleTablesAreTooLarge)
{
    // 16,000 states by 4,001 rules: a small estimate, but a million words of enabled-rule tables.
    HighLevelMachinePtr large = on_its_own(ring(16000, 20000));
    large->compile(nullptr, nullptr);
    boost::intrusive_ptr<Machine> const original = large;
    // The estimate alone would let this machine through, so the empty result below must come from
    // the size of the rule tables.
    EXPECT_LT(compact_machines_estimate(*original, compact_machines_cut_off), compact_machines_cut_off);
    EXPECT_GT(compact_machines_rule_table_words(*original, compact_machines_cut_off), compact_machines_cut_off);
    EXPECT_TRUE(compact_machines({original}).empty());

    HighLevelMachinePtr small = on_its_own(ring(1000, 5000));
    small->compile(nullptr, nullptr);
    // Here the tables take 1,000 x 64 = 64,000 words, and the machine is copied.
    EXPECT_EQ(compact_machines_rule_table_words(*small, compact_machines_cut_off), 1000u * 64u);
    EXPECT_EQ(compact_machines({small}).size(), 1u);
}

TEST(HighLevelArchive, MachineWithoutCompactGroupLoadsWithoutOne)
{
    boost::intrusive_ptr<Machine> original = sharing_machine(ring(101, 101));
    high_level_of(original).compile(nullptr, nullptr);
    // The added ring leaf is what leaves the compiled machine without a compact group, since the
    // same builder without it produces one.
    ASSERT_EQ(high_level_of(original).compact_group(), nullptr);
    auto loaded = load_binary<boost::intrusive_ptr<Machine>>(save_binary(original));
    EXPECT_EQ(high_level_of(loaded).compact_group(), nullptr);
    EXPECT_EQ(exploration(*loaded), exploration(*original));
}

// Puts the compiled formats into text, one line each with the source format, leaves, key, rules
// and active-rule sets. Two machines compiled separately can then be compared by content.
std::vector<std::string> described_formats(HighLevelMachine const& machine)
{
    std::vector<std::string> lines;
    for (HLM::Format const& format : machine.compiled_formats()) {
        std::ostringstream line;
        line << format.uncompiled_format << " on";
        for (auto leaf : format.components)
            line << " " << leaf;
        line << " key";
        for (auto key : format.component_formats)
            line << " " << key;
        for (HLM::Rule const& rule : format.rules)
            line << " | " << rule;
        for (BitSet const& set : format.active_rules)
            line << " " << set;
        lines.push_back(line.str());
    }
    return lines;
}

TEST(HighLevelArchive, MachineSavedBeforeCompilingCompilesAfterLoading)
{
    boost::intrusive_ptr<Machine> original = sharing_machine();
    auto loaded = load_binary<boost::intrusive_ptr<Machine>>(save_binary(original));
    HighLevelMachine& machine = high_level_of(loaded);
    EXPECT_FALSE(machine.precompiled());
    // The leaf list is filled by compiling, so it is empty here, while the uncompiled format and
    // its four rules have been restored.
    EXPECT_TRUE(machine.leaf_components().empty());
    EXPECT_EQ(machine.uncompiled_formats().size(), 1u);
    EXPECT_EQ(machine.uncompiled_formats()[0].rules.size(), 4u);
    // The two machines are compiled independently, so equal descriptions show that loading kept
    // everything compiling depends on.
    machine.compile(nullptr, nullptr);
    high_level_of(original).compile(nullptr, nullptr);
    EXPECT_EQ(described_formats(machine), described_formats(high_level_of(original)));
    EXPECT_EQ(exploration(*loaded), exploration(*original));
}

TEST(HighLevelArchive, ComponentEventMapsUseTheUnorderedMapForm)
{
    ComponentEventNumbers numbers{{{0, 2}, 7}, {{1, 3}, 8}, {{4, 2}, 9}};
    // An archive with nothing written to it holds just the header, so the header's length is
    // measured here and not assumed.
    std::ostringstream nothing;
    {
        boost::archive::binary_oarchive archive(nothing);
    }
    // The archive's header, then the map's class preamble (tracking flag and version).
    std::size_t const header = nothing.str().size() + 5;
    std::string bytes = save_binary(numbers);
    // Reading on from the preamble, the map stores an 8-byte element count, an 8-byte bucket count
    // and a 4-byte item version.
    EXPECT_EQ(read_at<std::uint64_t>(bytes, header), 3u);
    EXPECT_EQ(read_at<std::uint64_t>(bytes, header + 8), numbers.bucket_count());
    EXPECT_EQ(read_at<std::uint32_t>(bytes, header + 16), 0u);
    EXPECT_EQ(load_binary<ComponentEventNumbers>(bytes), numbers);

    NumberedComponentEvents events{{7, {0, 2}}, {8, {1, 3}}};
    EXPECT_EQ(load_binary<NumberedComponentEvents>(save_binary(events)), events);
}

// Overwrites the 4 bytes after the n-th occurrence (from the end when n < 0) of a 32-bit value.
std::string overwrite_after(std::string bytes, std::uint32_t marker, int n, std::uint32_t value)
{
    // Every byte offset is tried, because values in the archive need not be aligned. The bound of
    // 8 keeps both the marker and the 4 bytes to be replaced inside the string.
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (read_at<std::uint32_t>(bytes, i) == marker)
            hits.push_back(i);
    // A negative n wraps in unsigned arithmetic to count from the end: with two hits, -1 gives
    // index 1. If there are too few hits, at() throws.
    std::size_t at = hits.at(n < 0 ? hits.size() + n : static_cast<std::size_t>(n)) + 4;
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

TEST(HighLevelArchive, DamagedArchivesThrowInsteadOfLoadingAnInconsistentMachine)
{
    boost::intrusive_ptr<Machine> original = sharing_machine();
    high_level_of(original).compile(nullptr, nullptr);
    std::string const bytes = save_binary(original);
    Corvane::Testing::IgnoreLeaks ignore;

    // The message is the part of the exception text that must appear, so a case fails if the load
    // is refused for a different reason.
    struct Case {
        char const* name;
        std::string bytes;
        char const* message;
    };
    // Event 77 is only in the outer machine's rule: its uncompiled form comes
    // first, its compiled form last; the number after the event is the target format.
    Case const cases[] = {
        {"uncompiled target format", overwrite_after(bytes, 77, 0, 5), "damaged high-level machine: uncompiled rule"},
        {"compiled target format", overwrite_after(bytes, 77, -1, 3),
         "damaged high-level machine: rule target or component events"},
        {"truncated", bytes.substr(0, bytes.size() - 9), "input stream error"},
        {"truncated early", bytes.substr(0, bytes.size() / 3), "input stream error"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A load that returns is reported as a failure. An exception of another type is not caught
        // here and fails the test too.
        try {
            load_binary<boost::intrusive_ptr<Machine>>(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (boost::archive::archive_exception const& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.message));
        }
    }
    // Writing the valid target 0 at the same place must still load, which shows that the refusals
    // above come from the bad values and not from the patching.
    EXPECT_NO_THROW(load_binary<boost::intrusive_ptr<Machine>>(overwrite_after(bytes, 77, -1, 0)));
}

} // namespace
} // namespace Corvane
