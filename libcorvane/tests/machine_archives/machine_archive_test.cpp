/*
 * Checks that machines survive being archived and copied into compact form. Machines are saved
 * through a pointer to their base class and loaded again, which has to restore the concrete class,
 * the tables and the objects shared between them. Groups lay the transitions of several machines
 * out in one table, and compact_machines copies a list as a whole or returns an empty one. The
 * helpers save and load do the round trip in memory.
 */
#include <sstream>
#include <string>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/vector.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../machines/machine_fixtures.h"
#include "lts/compact_machines.h"
#include "lts/compact_tabular_enumerated_machine_group.h"
#include "runtime/intrusive_ptr_serialization.h"

// A tabular machine with components, standing in for composite machines.
namespace Corvane::Testing {

// Adds component machines to a tabular machine, so that sharing between machines can be tested.
// One serialize function both saves and loads, which keeps the order, base first and then
// components, the same in both directions.
class ComposedMachine : public TabularEnumeratedMachine {
public:
    std::vector<boost::intrusive_ptr<Machine>> components;
    std::vector<boost::intrusive_ptr<Machine>> component_machines() const override { return components; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<TabularEnumeratedMachine>(*this);
        archive& components;
    }
};

// A machine class without an archive key.
class UnarchivedMachine : public TabularEnumeratedMachine {
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<TabularEnumeratedMachine>(*this);
    }
};

} // namespace Corvane::Testing

// The key lets an archive name the class when it is saved through a pointer to Machine, and create
// the right type on loading.
BOOST_CLASS_EXPORT_GUID(Corvane::Testing::ComposedMachine, "Corvane::Testing::ComposedMachine")

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;
using MachineList = std::vector<boost::intrusive_ptr<Machine>>;
using After = std::pair<unsigned int, unsigned int>;

template <typename T>
std::string save(T const& value)
{
    std::ostringstream stream;
    {
        // The inner block destroys the archive before the stream is read, since an archive is
        // complete only once it has been closed.
        boost::archive::binary_oarchive archive(stream);
        archive << value;
    }
    return stream.str();
}

template <typename T>
T load(std::string const& bytes)
{
    std::istringstream stream(bytes);
    boost::archive::binary_iarchive archive(stream);
    T value;
    archive >> value;
    return value;
}

// A tabular machine with exactly the given number of transitions, one per state.
boost::intrusive_ptr<MutableEnumeratedMachine> with_transitions(unsigned int count)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    // Each new state gets a single transition, so the number of states equals the number of
    // transitions, and finalise then builds the table.
    for (unsigned int s = 0; s < count; ++s)
        machine->add_transition(machine->create_node(), a, s);
    machine->finalise();
    return machine;
}

TEST(CompactMachineGroup, MembersShareOneTable)
{
    auto first = finalised({{0, a, 1}, {0, b, 2}, {1, a, 2}, {2, TAU, 0}});
    auto second = finalised({{0, c, 1}});
    // A machine needs one offset per state plus one closing it. The first has 3 states and 4
    // transitions, the second 2 states and 1 transition, so the table holds 4 + 1 transitions and
    // 4 + 3 offsets, and the second starts at 4 in both.
    CompactTabularEnumeratedMachineGroup group(MachineList{first, second});
    EXPECT_EQ(group.transitions().size(), 5u);
    EXPECT_EQ(group.offsets().size(), 7u);
    EXPECT_THAT(group.first_transitions(), ElementsAre(0u, 4u));
    EXPECT_THAT(group.first_offsets(), ElementsAre(0u, 4u));

    auto accessor = group.new_accessor(1, Machine::transitions_property);
    // Node numbers stay local to the member: node 0 of member 1 is found through that member's
    // first offset.
    accessor->setup_for_enumerated_node(0);
    EXPECT_THAT(walk(*accessor), ElementsAre(After{c, 1}));
    accessor->setup_for_enumerated_node(1);
    EXPECT_THAT(walk(*accessor), ::testing::IsEmpty());
    auto first_accessor = group.new_accessor(0, Machine::transitions_property);
    first_accessor->setup_for_enumerated_node(0);
    EXPECT_THAT(walk(*first_accessor), ElementsAre(After{a, 1}, After{b, 2}));
}

TEST(CompactMachineGroup, NonTabularMembersTakeNoRoomAndTheGroupArchives)
{
    struct NotTabular : public EnumeratedMachineWithAcceptances {
        TabularEnumeratedMachine* view_as_tabular_enumerated_machine() override { return nullptr; }
    };
    boost::intrusive_ptr<Machine> other(new NotTabular());
    auto first = finalised({{0, a, 1}});
    auto last = finalised({{0, b, 0}});
    // The first machine takes one transition and three offsets. The one without a table adds
    // nothing, so it and the last member start at the same places, 1 and 3.
    CompactTabularEnumeratedMachineGroup group(MachineList{first, other, last});
    EXPECT_THAT(group.first_transitions(), ElementsAre(0u, 1u, 1u));
    EXPECT_THAT(group.first_offsets(), ElementsAre(0u, 3u, 3u));

    CompactTabularEnumeratedMachineGroup two(MachineList{first, last});
    auto copy = load<CompactTabularEnumeratedMachineGroup>(save(two));
    EXPECT_EQ(copy.transitions().size(), 2u);
    EXPECT_EQ(copy.offsets(), two.offsets());
    ASSERT_EQ(copy.machines().size(), 2u);
    auto accessor = copy.new_accessor(1, Machine::transitions_property);
    accessor->setup_for_enumerated_node(0);
    EXPECT_THAT(walk(*accessor), ElementsAre(After{b, 0}));
}

TEST(CompactMachines, CopiesUpToTheCutOff)
{
    EXPECT_TRUE(compact_machines({}).empty());

    auto at_limit = with_transitions(999989);
    // The estimate is the transition count plus 10 for the machine, so 999989 gives 999999 and is
    // still copied. One more transition makes it 1000000, and nothing is copied.
    EXPECT_EQ(compact_machines_estimate(*at_limit, compact_machines_cut_off), 999999u);
    auto copies = compact_machines(MachineList{at_limit});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].get(), at_limit.get());
    EXPECT_EQ(copies[0]->view_as_tabular_enumerated_machine()->transition_count(), 999989u);

    auto over = with_transitions(999990);
    EXPECT_TRUE(compact_machines(MachineList{over}).empty());
    EXPECT_TRUE(compact_machines(MachineList{finalised({{0, a, 0}}), over}).empty());
}

TEST(CompactMachines, SharedComponentsStayShared)
{
    auto shared = finalised({{0, a, 1}});
    boost::intrusive_ptr<ComposedMachine> left(new ComposedMachine());
    left->components = {shared, shared};
    boost::intrusive_ptr<ComposedMachine> right(new ComposedMachine());
    right->components = {shared};
    // The composed machine has no transitions and counts 10, and its component counts 10 + 1. The
    // component is listed twice but counted once.
    EXPECT_EQ(compact_machines_estimate(*left, compact_machines_cut_off), 10u + 10u + 1u);

    // Copying the list in one go keeps the sharing. The copied component ends up with four
    // references: two from the left machine, one from the right and one from the list itself.
    auto copies = compact_machines(MachineList{left, right, shared});
    ASSERT_EQ(copies.size(), 3u);
    auto const& left_copy = static_cast<ComposedMachine const&>(*copies[0]);
    auto const& right_copy = static_cast<ComposedMachine const&>(*copies[1]);
    EXPECT_EQ(left_copy.components[0], left_copy.components[1]);
    EXPECT_EQ(left_copy.components[0], right_copy.components[0]);
    EXPECT_EQ(left_copy.components[0], copies[2]);
    EXPECT_NE(copies[2], shared);
    // The list's three references and the two machines' three.
    EXPECT_EQ(copies[2]->reference_count(), 4);
}

TEST(CompactMachines, MachinesWithoutAnArchiveKeyAreNotCopied)
{
    // One machine that cannot be archived empties the whole result, although the other could be
    // copied, and no exception reaches the caller.
    boost::intrusive_ptr<Machine> unarchived(new UnarchivedMachine());
    EXPECT_NO_THROW(EXPECT_TRUE(compact_machines(MachineList{finalised({{0, a, 0}}), unarchived}).empty()));
}

TEST(MachineArchive, DivergenceMachineKeepsEverything)
{
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> machine(new EnumeratedMachineWithDivergences());
    for (int i = 0; i < 3; ++i)
        machine->create_node();
    // A root other than 0 and a state without transitions make lost fields visible, as default
    // values would not match.
    machine->set_enumerated_root(2);
    machine->add_transition(0, a, 1);
    machine->add_transition(2, TAU, 0);
    machine->add_transition(2, b, 2);
    auto shared = shared_set({a});
    machine->add_min_acceptances(0, std::vector<boost::shared_ptr<BitSet>>{shared, shared_set({b, c})});
    machine->add_min_acceptances(1, std::vector<boost::shared_ptr<BitSet>>{shared});
    machine->add_min_acceptances(2, std::vector<boost::shared_ptr<BitSet>>{});
    machine->mark_as_divergent(1);
    machine->finalise();

    std::string bytes = save(boost::intrusive_ptr<Machine>(machine));
    EXPECT_NE(bytes.find("Corvane::EnumeratedMachineWithDivergences"), std::string::npos);
    auto loaded = load<boost::intrusive_ptr<Machine>>(bytes);
    auto* copy = dynamic_cast<EnumeratedMachineWithDivergences*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->enumerated_root_node(), 2u);
    EXPECT_EQ(copy->state_count(), 3u);
    EXPECT_EQ(copy->transition_count(), 3u);
    EXPECT_EQ(copy->state_offsets(), machine->state_offsets());
    EXPECT_EQ(copy->transitions().size(), 3u);
    // State 1 has no transitions, so index 1 is already the first one of state 2.
    EXPECT_EQ(copy->transitions()[1].event, TAU);
    EXPECT_EQ(copy->divergent_states(), BitSet({1}));
    ASSERT_EQ(copy->acceptance_table_size(), 3u);
    EXPECT_EQ(*copy->min_acceptances_of(0)[1], BitSet({b, c}));
    EXPECT_EQ(*copy->min_acceptances_of(1)[0], BitSet({a}));
    // Comparing addresses shows that the set used by states 0 and 1 is loaded as one object, not
    // as two equal copies.
    EXPECT_EQ(copy->min_acceptances_of(0)[0].get(), copy->min_acceptances_of(1)[0].get());
    EXPECT_TRUE(copy->min_acceptances_of(2).empty());
}

TEST(MachineArchive, MutableMachineLoadsAsItsFinishedTable)
{
    boost::intrusive_ptr<Machine> machine = finalised({{0, a, 1}, {1, b, 0}});
    auto loaded = load<boost::intrusive_ptr<Machine>>(save(machine));
    auto* copy = dynamic_cast<MutableEnumeratedMachine*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transition_count(), 2u);
    // Adding to a loaded machine starts a new table instead of extending the loaded one, so the
    // count drops from 2 to 1.
    copy->add_transition(0, c, 0);
    EXPECT_EQ(copy->transition_count(), 1u);
    EXPECT_EQ(load<boost::intrusive_ptr<Machine>>(save(boost::intrusive_ptr<Machine>())), nullptr);
}

} // namespace
} // namespace Corvane
