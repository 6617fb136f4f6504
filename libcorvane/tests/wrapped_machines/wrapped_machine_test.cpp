/*
 * Tests machines that behave as a new machine while keeping the original it was made from.
 * Division takes a behaviour of the wrapper to the original: through the node map's
 * representatives when paths are one to one, section by section for a segmented behaviour, and
 * otherwise by a search. The archive tests save a wrapper through the base pointer, load it, cast
 * it back to its own class and compare what it kept; cut or ill-fitting data has to make the load
 * throw.
 */
#include <memory>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/behaviour_text.h"
#include "../support/binary_archive.h"
#include "lts/machine_accessor.h"
#include "lts/node_packer.h"
#include "runtime/intrusive_ptr_serialization.h"
#include "wrapped_fixtures.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using Corvane::Testing::IgnoreLeaks;
using Corvane::Testing::load_binary;
using Corvane::Testing::save_binary;
using ::testing::ElementsAre;

TEST(WrappedMachine, BehavesAsTheNewMachineAndNamesTheOriginal)
{
    auto original = ring_original();
    auto merged = merged_ring();
    auto map = std::make_unique<InterMachineEnumeratedNodeRelation>();
    map->insert(0, 0);
    map->insert(1, 1);
    // The constructor takes the map through a reference to a pointer of the base type and leaves
    // that pointer null, so a named variable of exactly this type is needed.
    std::unique_ptr<InterMachineNodeRelation> relation = std::move(map);
    // The transition count given is 5 although the ring has 4, so the checks below show that the
    // wrapper reports the numbers it was given and does not count for itself or swap the two.
    boost::intrusive_ptr<WrappedNodeMapMachine> wrapped(
        new WrappedNodeMapMachine(merged, original, IntNode(2), 4, 5, relation, true, Alteration::Normalise));
    EXPECT_EQ(relation, nullptr);
    // The new machine is not listed as a component; it is reached through new_machine() instead.
    EXPECT_THAT(wrapped->component_machines(), ElementsAre(boost::intrusive_ptr<Machine>(original)));
    EXPECT_EQ(wrapped->new_machine(), boost::intrusive_ptr<Machine>(merged));
    EXPECT_EQ(wrapped->original_machine(), boost::intrusive_ptr<Machine>(original));
    EXPECT_EQ(static_cast<IntNode const&>(wrapped->original_start_node()).state(), 2u);
    EXPECT_EQ(wrapped->alteration(), Alteration::Normalise);
    EXPECT_EQ(wrapped->old_machine_state_count(), 4u);
    EXPECT_EQ(wrapped->old_machine_transition_count(), 5u);
    // States, accessors and views are the new machine's.
    EXPECT_EQ(wrapped->view_as_tabular_enumerated_machine(), merged.get());
    EXPECT_EQ(wrapped->view_as_enumerated_machine(), merged.get());
    EXPECT_EQ(wrapped->view_as_high_level_machine(), nullptr);
    EXPECT_EQ(wrapped->alphabet(false), merged->alphabet(false));
    // The original would go from 1 by b to 2; the answer 0 comes from the merged ring.
    EXPECT_THAT(states_of(wrapped->afters(IntNode(1), b)), ElementsAre(0u));
    auto accessor = wrapped->new_accessor(Machine::transitions_property);
    // An accessor names the new machine as its own, so comparing its machine with the wrapper
    // gives a mismatch.
    EXPECT_EQ(&accessor->machine(), merged.get());
    EXPECT_EQ(wrapped->node_packer().used_array_sizes(), merged->node_packer().used_array_sizes());
}

TEST(WrappedNodeMapMachine, OneToOnePathsDivideIntoTheOriginalsRepresentatives)
{
    auto wrapped = wrapped_ring(true);
    // int_path turns -1 into a null node. Four nodes go with three events, one node before and one
    // after each event.
    NodePath path = int_path({0, 1, -1, 1});
    std::vector<unsigned int> trace{a, b, a};
    std::vector<std::unique_ptr<Behaviour>> behaviours;
    behaviours.push_back(std::make_unique<TraceBehaviour>(wrapped, path, trace, b));
    behaviours.push_back(std::make_unique<MinAcceptanceBehaviour>(wrapped, path, trace, BitSet{b}));
    behaviours.push_back(std::make_unique<LoopBehaviour>(wrapped, path, trace, 1));
    behaviours.push_back(std::make_unique<DivergenceBehaviour>(wrapped, path, trace));
    for (auto const& behaviour : behaviours) {
        auto type = static_cast<unsigned int>(behaviour->type());
        EXPECT_EQ(behaviour->division_type(), 1u) << type;
        // The alignment is 0 for one-to-one paths and 2 for the map without them, while the
        // division type is 1 for both.
        EXPECT_EQ(wrapped->division_alignment(*behaviour), 0u) << type;
        auto children = behaviour->divide(nullptr, nullptr);
        ASSERT_NE(children, nullptr) << type;
        ASSERT_EQ(children->size(), 1u) << type;
        // New 0 stands for old 0 and 2, and new 1 for old 1 and 3. The child takes old 0 and 1
        // throughout, so its path reads the same as the wrapper's although it now belongs to the
        // original.
        Behaviour const& child = *children->front();
        EXPECT_EQ(child.type(), behaviour->type());
        EXPECT_EQ(child.machine(), wrapped->original_machine()) << type;
        // Nulls stay in place; the trace is the same.
        EXPECT_EQ(states_text(child.node_path()), "0 1 - 1") << type;
        EXPECT_EQ(child.trace(), trace) << type;
    }
    // Each check divides afresh. The children belong to the returned temporary, which lives to the
    // end of the full expression, so the reference to the front child holds while it is read.
    EXPECT_EQ(static_cast<TraceBehaviour const&>(*behaviours[0]->divide(nullptr, nullptr)->front()).event(), b);
    EXPECT_EQ(static_cast<LoopBehaviour const&>(*behaviours[2]->divide(nullptr, nullptr)->front()).loop_start_index(),
              1u);
    EXPECT_EQ(
        static_cast<MinAcceptanceBehaviour const&>(*behaviours[1]->divide(nullptr, nullptr)->front()).min_acceptance(),
        BitSet{b});
    // A single node divides into its one representative, not into both 1 and 3.
    auto nodes = wrapped->divide_node(IntNode(1));
    ASSERT_NE(nodes, nullptr);
    EXPECT_THAT(states_of(*nodes), ElementsAre(1u));
}

TEST(WrappedNodeMapMachine, SegmentedBehavioursDivideSectionBySection)
{
    auto wrapped = wrapped_ring(true);
    // Joins one section, trace a with final event b over the given path, to a last behaviour that
    // sits at state 0 with final event a.
    auto segmented = [&](NodePath const& section_path) {
        std::vector<std::unique_ptr<TraceBehaviour>> sections;
        sections.push_back(std::make_unique<TraceBehaviour>(wrapped, section_path, std::vector<unsigned int>{a}, b));
        std::unique_ptr<Behaviour> last =
            std::make_unique<TraceBehaviour>(wrapped, int_path({0}), std::vector<unsigned int>{}, a);
        return SegmentedBehaviour(last, sections);
    };
    // The segmented behaviour is a temporary that is gone after this statement, so the children
    // must not refer into it.
    auto children = segmented(int_path({0, 1})).divide(nullptr, nullptr);
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->front()->type(), Behaviour::Type::segmented);
    auto const& divided = static_cast<SegmentedBehaviour const&>(*children->front());
    EXPECT_EQ(divided.machine(), wrapped->original_machine());
    // The whole path is the section's 0 1 followed by the last behaviour's 0. The section's final
    // event b becomes an ordinary event of the whole trace, while the last behaviour's final a
    // stays out of it.
    EXPECT_EQ(states_text(divided.node_path()), "0 1 0");
    EXPECT_THAT(divided.trace(), ElementsAre(a, b));
    EXPECT_EQ(static_cast<TraceBehaviour const&>(divided.last_behaviour()).event(), a);
    // A section with an empty path divides into nothing, and so does the whole.
    EXPECT_EQ(segmented(NodePath{}).divide(nullptr, nullptr), nullptr);
}

TEST(WrappedNodeMapMachine, WithoutOneToOnePathsDivisionSearchesTheOriginal)
{
    auto wrapped = wrapped_ring(false);
    // The map relates new 0 to both 0 and 2, and without one-to-one paths the answer is null, not
    // a list of the two.
    EXPECT_EQ(wrapped->divide_node(IntNode(0)), nullptr);
    SearchedTraceBehaviour behaviour(wrapped, int_path({0, 1}), {a}, b);
    EXPECT_EQ(wrapped->division_alignment(behaviour), 2u);
    EXPECT_EQ(behaviour.division_type(), 1u);
    // Nothing found: no division.
    EXPECT_EQ(behaviour.divide(nullptr, nullptr), nullptr);
    EXPECT_EQ(behaviour.searched_machine, wrapped->original_machine());
    // The search starts at the original start node given to the wrapper.
    EXPECT_EQ(static_cast<IntNode const&>(*behaviour.searched_root).state(), 0u);
    // The found path is longer than the behaviour's own 0 1, so the last check shows that the
    // child is the search's result and not a mapped path.
    behaviour.found = std::make_unique<TraceBehaviour>(wrapped->original_machine(), int_path({0, 1, 2}),
                                                       std::vector<unsigned int>{a, b}, 0);
    auto children = behaviour.divide(nullptr, nullptr);
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->size(), 1u);
    EXPECT_EQ(states_text(children->front()->node_path()), "0 1 2");
}

TEST(WrappedNodeMapMachine, ArchiveKeepsTheMapAndTheFlagInOneByte)
{
    for (bool one_one : {true, false}) {
        MachinePtr machine = wrapped_ring(one_one);
        std::string bytes = save_binary(machine);
        // The flag is written last. Anything saved after it would break this check and the
        // truncation below.
        EXPECT_EQ(bytes.back(), one_one ? 1 : 0);
        auto loaded = load_binary<MachinePtr>(bytes);
        // A cast to a reference throws std::bad_cast if the archive gives back another class.
        auto const& wrapped = dynamic_cast<WrappedNodeMapMachine const&>(*loaded);
        EXPECT_EQ(wrapped.paths_are_one_one(), one_one);
        EXPECT_EQ(wrapped.alteration(), Alteration::StrongBisimulate);
        EXPECT_EQ(wrapped.old_machine_state_count(), 4u);
        EXPECT_EQ(wrapped.component_machines().front()->alphabet(false), (BitSet{a, b}));
        std::vector<unsigned int> related;
        for (auto const& node : wrapped.node_map().all_related_to(IntNode(1)))
            related.push_back(static_cast<IntNode const&>(*node).state());
        // Both partners of state 1 have to survive, not just the representative used for division.
        EXPECT_THAT(related, ElementsAre(1u, 3u));
        EXPECT_THAT(states_of(wrapped.afters(IntNode(0), a)), ElementsAre(1u));
        // Without the flag's byte the archive is damaged.
        IgnoreLeaks quiet;
        // Removes the flag alone, so the data before it is whole and only the last read can fail.
        bytes.pop_back();
        EXPECT_THROW(load_binary<MachinePtr>(bytes), boost::archive::archive_exception);
    }
}

TEST(WrappedNodeMapMachine, LoadingRefusesAMapThatDoesNotFit)
{
    struct Case {
        std::string name;
        std::vector<std::pair<unsigned int, unsigned int>> pairs;
    };
    // The new machine has states 0 and 1, the original 0 to 3.
    std::vector<Case> const cases{{"a state without a list", {{0, 0}}},
                                  {"an empty list", {{0, 0}, {2, 1}}},
                                  {"an original state out of range", {{0, 0}, {1, 4}}}};
    for (Case const& test : cases) {
        auto map = std::make_unique<InterMachineEnumeratedNodeRelation>();
        for (auto [derived, original] : test.pairs)
            map->insert(derived, original);
        std::unique_ptr<InterMachineNodeRelation> relation = std::move(map);
        // The constructor accepts the ill-fitting map, as this line is outside the expected throw;
        // the refusal comes with the archive.
        MachinePtr machine(new WrappedNodeMapMachine(merged_ring(), ring_original(), IntNode(0), 4, 4, relation, true,
                                                     Alteration::Diamond));
        IgnoreLeaks quiet;
        EXPECT_THROW(load_binary<MachinePtr>(save_binary(machine)), boost::archive::archive_exception) << test.name;
    }
}

TEST(AlteredMachine, ArchiveKeepsTheAlterationAndTheStart)
{
    // The codes are cast to the enumeration and back, so the test holds the number itself to be
    // kept, whichever enumerator it belongs to.
    for (std::uint32_t code : {0u, 6u, 9u, 14u}) {
        // The start is 3, so that a start lost on the way and reset to 0 would show.
        MachinePtr machine(new WrappedAntiRefinementMachine(merged_ring(), ring_original(), IntNode(3), 4, 4,
                                                            static_cast<Alteration>(code)));
        std::string bytes = save_binary(machine);
        auto loaded = load_binary<MachinePtr>(bytes);
        auto const& wrapped = dynamic_cast<WrappedAntiRefinementMachine const&>(*loaded);
        EXPECT_EQ(static_cast<std::uint32_t>(wrapped.alteration()), code);
        EXPECT_EQ(static_cast<IntNode const&>(wrapped.original_start_node()).state(), 3u);
        EXPECT_EQ(wrapped.old_machine_transition_count(), 4u);
        EXPECT_EQ(wrapped.new_machine()->alphabet(false), (BitSet{a, b}));
    }
}

} // namespace
} // namespace Corvane
