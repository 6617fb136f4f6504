// Saved and loaded reduction machines: the copy reduces every state exactly as
// the original, keeps its class, and damaged archives are refused.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/archive/archive_exception.hpp>

#include "../support/binary_archive.h"
#include "lts/compact_machines.h"
#include "por/failures_divergences_partial_order_reduction_machine.h"
#include "por_fixtures.h"
#include "runtime/intrusive_ptr_serialization.h"

namespace Corvane::Testing {
namespace {

using POR::FailuresDivergencesPartialOrderReductionMachine;
using POR::GlobalDependencyGraph;

struct Case {
    // Points at string literals in this file, so the struct need not own the text.
    char const* name;
    HighLevelMachinePtr machine;
    Mode mode;
    bool failures_divergences;
};

// Gives sixteen cases: four modes, each with and without the failures-divergences class, on two
// networks.
std::vector<Case> cases()
{
    std::vector<Case> result;
    for (Mode mode : {Mode::standard, Mode::precise, Mode::hybrid, Mode::fast})
        for (bool fd : {false, true}) {
            result.push_back({"philosophers 3 with deadlock", philosophers(3, true), mode, fd});
            result.push_back({"counters 3 of 3", counters(3, 3), mode, fd});
        }
    return result;
}

// Builds the reduction of the class the case asks for. The plain one comes ready from the shared
// fixture; the failures-divergences one is constructed over the machine's root node here.
PartialOrderReductionMachinePtr compiled_reduction(Case const& c)
{
    if (!c.failures_divergences)
        return reduction(c.machine, c.mode);
    PartialOrderReductionMachinePtr reduced(
        new FailuresDivergencesPartialOrderReductionMachine(c.machine, *c.machine->root_node(), c.mode));
    // Callers search and save the result straight away, so it has to be compiled before it is
    // returned.
    reduced->compile(nullptr, nullptr);
    return reduced;
}

std::string describe(Case const& c)
{
    std::ostringstream text;
    text << c.name << ", mode " << c.mode << (c.failures_divergences ? ", failures-divergences" : "");
    return text.str();
}

// Same states in the same order with the same parents and events: the copy kept the same rules everywhere.
void expect_same_search(Machine const& saved, Machine const& loaded)
{
    Search const expected = search(saved);
    Search const actual = search(loaded);
    // Stops before the loop could index past the end of a shorter result. The assertion leaves
    // this function alone, so the caller still goes on to its next case.
    ASSERT_EQ(actual.entries.size(), expected.entries.size());
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        // The two nodes belong to different machines, so they are compared by key and not by
        // address.
        EXPECT_EQ(node_key(*actual.entries[i].node), node_key(*expected.entries[i].node)) << i;
        EXPECT_EQ(actual.entries[i].parent, expected.entries[i].parent) << i;
        EXPECT_EQ(actual.entries[i].event, expected.entries[i].event) << i;
    }
    EXPECT_EQ(actual.deadlock, expected.deadlock);
}

TEST(ReductionArchives, ACopiedMachineReducesEveryStateAsTheOriginalWithoutBeingCompiledAgain)
{
    for (Case const& c : cases()) {
        SCOPED_TRACE(describe(c));
        PartialOrderReductionMachinePtr const saved = compiled_reduction(c);
        std::vector<boost::intrusive_ptr<Machine>> const copies = compact_machines({saved});
        ASSERT_EQ(copies.size(), 1u);
        // A default-constructed machine filled from the archive: compile never ran on it.
        auto const* loaded = dynamic_cast<PartialOrderReductionMachine const*>(copies[0].get());
        // Both assertions protect what follows: a failed cast would be dereferenced, and an
        // unchanged pointer would compare the machine with itself.
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded, saved.get());
        // The cast above also succeeds for the derived class, so a second cast is needed to tell
        // which of the two classes the copy has.
        EXPECT_EQ(dynamic_cast<FailuresDivergencesPartialOrderReductionMachine const*>(loaded) != nullptr,
                  c.failures_divergences);
        EXPECT_EQ(loaded->alteration(), saved->alteration());
        // Comparing with the saved machine alone would not notice both values changing together,
        // so the numbers are pinned here: 5 for failures-divergences, 9 for the plain class.
        EXPECT_EQ(static_cast<unsigned>(loaded->alteration()), c.failures_divergences ? 5u : 9u);
        EXPECT_EQ(loaded->mode(), c.mode);
        // The high-level machine is loaded once and shared by the wrapper, the machine and its graph.
        EXPECT_EQ(&loaded->high_level_machine(), loaded->original_machine()->view_as_high_level_machine());
        EXPECT_EQ(loaded->global_dependency_graph().machine(), &loaded->high_level_machine());

        GlobalDependencyGraph const& before = saved->global_dependency_graph();
        GlobalDependencyGraph const& after = loaded->global_dependency_graph();
        EXPECT_EQ(after.node_count(), before.node_count());
        EXPECT_EQ(after.strong_edge_count(), before.strong_edge_count());
        EXPECT_EQ(after.weak_edge_count(), before.weak_edge_count());
        ASSERT_EQ(after.strong_rule_clique_count(), before.strong_rule_clique_count());
        // Rule nodes lie between the format nodes and the component event guards. With one format
        // and two rules, for example, the loop visits nodes 1 and 2.
        for (std::uint32_t n = after.format_node_count(); n < after.component_event_guard_offset(); ++n)
            EXPECT_EQ(after.strong_rule_clique_of_rule(n), before.strong_rule_clique_of_rule(n));
        EXPECT_EQ(loaded->candidate_stubborn_sets(), saved->candidate_stubborn_sets());
        // Tests both directions at once: fast mode must have candidate sets and the other three
        // modes must have none.
        EXPECT_EQ(loaded->candidate_stubborn_sets().empty(), c.mode != Mode::fast);
        if (c.failures_divergences) {
            auto const& fd_saved = static_cast<FailuresDivergencesPartialOrderReductionMachine const&>(*saved);
            auto const& fd_loaded = static_cast<FailuresDivergencesPartialOrderReductionMachine const&>(*loaded);
            EXPECT_EQ(fd_loaded.visible_action_nodes(), fd_saved.visible_action_nodes());
            EXPECT_EQ(fd_loaded.invisible_action_nodes(), fd_saved.invisible_action_nodes());
        }
        // The end-to-end check comes last: the data compared above could agree while the two
        // machines still reduced some state differently.
        expect_same_search(*saved, *loaded);
    }
}

TEST(ReductionArchives, ArchivesNameTheClassByItsKey)
{
    for (bool fd : {false, true}) {
        Case const c{"philosophers 3", philosophers(3, true), Mode::fast, fd};
        // Held through a base-class pointer, so the archive itself has to say which derived class
        // to create on loading.
        boost::intrusive_ptr<Machine> const machine = compiled_reduction(c);
        std::string const bytes = Testing::save_binary(machine);
        // The namespace is part of the searched text for a reason: the bare plain name is also the
        // tail of the failures-divergences name and would be found there too.
        std::string const key = fd ? "Corvane::POR::FailuresDivergencesPartialOrderReductionMachine" :
                                     "Corvane::POR::PartialOrderReductionMachine";
        EXPECT_NE(bytes.find(key), std::string::npos) << key;
    }
}

TEST(ReductionArchives, ATruncatedArchiveRaisesTheArchiveError)
{
    // Stays in scope for the whole test, because a load that throws part-way can leave behind
    // objects it had already created.
    Testing::IgnoreLeaks const quiet;
    for (bool fd : {false, true}) {
        Case const c{"philosophers 3", philosophers(3, true), Mode::fast, fd};
        boost::intrusive_ptr<Machine> const machine = compiled_reduction(c);
        std::string const bytes = Testing::save_binary(machine);
        // Spreads roughly 97 cuts over the archive: 10000 bytes give a step of 103 and 98 cuts.
        // Without the lower bound of 1, an archive shorter than 97 bytes would give step 0 and the
        // loop would not end.
        std::size_t const step = std::max<std::size_t>(1, bytes.size() / 97);
        // Starts with the empty archive and stops short of the full length, which must load.
        for (std::size_t length = 0; length < bytes.size(); length += step) {
            SCOPED_TRACE(length);
            EXPECT_THROW(Testing::load_binary<boost::intrusive_ptr<Machine>>(bytes.substr(0, length)),
                         boost::archive::archive_exception);
        }
        // Shows that the exceptions above come from the cuts and not from an archive that could
        // not be loaded at all.
        EXPECT_NE(Testing::load_binary<boost::intrusive_ptr<Machine>>(bytes), nullptr);
    }
}

// A mode outside the four is refused on load instead of stopping the process at the first accessor.
TEST(ReductionArchives, AnUnknownModeIsRefusedOnLoad)
{
    Testing::IgnoreLeaks const quiet;
    HighLevelMachinePtr const network = philosophers(3, true);
    // The same network is saved in two modes, so the position of the mode is found by comparison
    // and need not be written down as a fixed offset.
    std::string const standard =
        Testing::save_binary(boost::intrusive_ptr<Machine>(reduction(network, Mode::standard)));
    std::string bytes = Testing::save_binary(boost::intrusive_ptr<Machine>(reduction(network, Mode::hybrid)));
    // The archives first differ at the mode.
    auto const offset = static_cast<std::size_t>(
        std::mismatch(bytes.begin(), bytes.end(), standard.begin(), standard.end()).first - bytes.begin());
    // Two equal archives would put the offset at the end, and the accesses below would be out of
    // range.
    ASSERT_LT(offset, bytes.size());
    // Hybrid is stored as 2. Checking the old byte first confirms that the mode was found, so the
    // exception cannot come from having damaged some other part.
    ASSERT_EQ(bytes[offset], 2);
    bytes[offset] = 7;
    EXPECT_THROW(Testing::load_binary<boost::intrusive_ptr<Machine>>(bytes), boost::archive::archive_exception);
}

} // namespace
} // namespace Corvane::Testing
