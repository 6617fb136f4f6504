/*
 * Pins down what a plain enumerated machine answers when asked to divide behaviours and nodes or
 * to show its components, and how looping and segmented behaviours assemble their paths and
 * traces. A counting subclass records how often division reaches the machine, while a helper
 * builds five behaviours over a given path. Each division starts at the behaviour, which passes it
 * on to the machine only when there is a path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "machine_fixtures.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;

// Counts the calls of the general division overload, which the typed ones reach.
class CountingMachine : public MutableEnumeratedMachine {
public:
    using MutableEnumeratedMachine::MutableEnumeratedMachine;
    // Counts and then defers to the base class, so the result is the one an ordinary machine would
    // give. Calls made through typed overloads show up here as long as those forward to this one.
    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override
    {
        ++calls;
        return MutableEnumeratedMachine::divide_behaviour(behaviour, task, canceller);
    }
    // Mutable because the counted override is const.
    mutable int calls = 0;
};

std::vector<std::unique_ptr<Behaviour>> one_of_each(MachinePtr const& machine,
                                                    std::vector<std::unique_ptr<Node>> const& path)
{
    // A path of n nodes has n - 1 events between them. The empty path is handled apart because
    // size() - 1 would wrap round to a huge unsigned length.
    std::vector<unsigned int> trace(path.empty() ? 0 : path.size() - 1, a);
    std::vector<std::unique_ptr<Behaviour>> behaviours;
    behaviours.push_back(std::make_unique<TraceBehaviour>(machine, path, trace, b));
    behaviours.push_back(std::make_unique<MinAcceptanceBehaviour>(machine, path, trace, BitSet({a})));
    behaviours.push_back(std::make_unique<DivergenceBehaviour>(machine, path, trace));
    behaviours.push_back(std::make_unique<LoopBehaviour>(machine, path, trace, 0));
    std::unique_ptr<Behaviour> last = std::make_unique<DivergenceBehaviour>(machine, path, trace);
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(std::make_unique<TraceBehaviour>(machine, path, trace, c));
    // The constructor takes over both arguments: it leaves last null and sections empty, so
    // neither may be used afterwards.
    behaviours.push_back(std::make_unique<SegmentedBehaviour>(last, sections));
    return behaviours;
}

TEST(MachineDefaults, NoBehaviourIsDividedAndEmptyPathsDoNotAskTheMachine)
{
    boost::intrusive_ptr<CountingMachine> machine(new CountingMachine({{0, a, 1}}));
    machine->finalise();
    std::vector<std::unique_ptr<Node>> path;
    path.push_back(std::make_unique<IntNode>(0));
    path.push_back(std::make_unique<IntNode>(1));

    auto behaviours = one_of_each(machine, path);
    for (auto const& behaviour : behaviours) {
        EXPECT_EQ(behaviour->divide(nullptr, nullptr), nullptr);
        EXPECT_EQ(behaviour->division_type(), 0u);
        EXPECT_EQ(behaviour->clone()->type(), behaviour->type());
    }
    // One call for each of the five behaviours, the segmented one included.
    EXPECT_EQ(machine->calls, 5);

    for (auto const& behaviour : one_of_each(machine, {}))
        EXPECT_EQ(behaviour->divide(nullptr, nullptr), nullptr);
    // The count stays at 5: with an empty path the null result comes without a call to the
    // machine.
    EXPECT_EQ(machine->calls, 5);
}

TEST(MachineDefaults, ComponentsViewsAndDivergenceCountsAreEmpty)
{
    auto machine = finalised({{0, a, 1}});
    EXPECT_EQ(machine->divide_node(IntNode(0)), nullptr);
    EXPECT_TRUE(machine->component_machines().empty());
    EXPECT_EQ(machine->view_as_high_level_machine(), nullptr);
    EXPECT_EQ(machine->view_as_enumerated_machine(), machine.get());
    EXPECT_EQ(machine->view_as_tabular_enumerated_machine(), machine.get());
    EXPECT_EQ(machine->root_node()->hash_code(), 0u);
    EXPECT_EQ(machine->node_packed_array_fields(), (std::vector<std::vector<unsigned int>>{{1}}));

    auto accessor = machine->new_accessor(Machine::transitions_property);
    accessor->setup_for_node(IntNode(0));
    EXPECT_EQ(accessor->divergence_visited_states(), 0u);
}

TEST(Behaviours, LoopAndSegmentedShapes)
{
    auto machine = finalised({{0, a, 1}});
    std::vector<std::unique_ptr<Node>> three;
    for (unsigned int s : {0u, 1u, 1u})
        three.push_back(std::make_unique<IntNode>(s));
    // The loop starts at index 0 and covers TAU and INVALID_EVENT; the invalid event does not make
    // it a visible loop.
    LoopBehaviour taus(machine, three, {TAU, INVALID_EVENT}, 0);
    EXPECT_TRUE(taus.tau_loop());
    // Here the loop starts at index 1, so its only event is a, and the TAU before it does not
    // count.
    LoopBehaviour visible(machine, three, {TAU, a}, 1);
    EXPECT_FALSE(visible.tau_loop());

    // Two null entries are enough, since the assertions use only the length of this path.
    std::vector<std::unique_ptr<Node>> two(2);
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(std::make_unique<TraceBehaviour>(machine, three, std::vector<unsigned int>{a, b}, 10));
    sections.push_back(std::make_unique<TraceBehaviour>(machine, two, std::vector<unsigned int>{c}, 11));
    std::unique_ptr<Behaviour> last = std::make_unique<DivergenceBehaviour>(machine, two, std::vector<unsigned int>{a});
    SegmentedBehaviour segmented(last, sections);
    EXPECT_EQ(last, nullptr);
    EXPECT_TRUE(sections.empty());
    // The paths are joined whole: 3 + 2 nodes from the sections and 2 from the last behaviour.
    EXPECT_EQ(segmented.node_path().size(), 7u);
    // Each section adds its trace and then its own final event, giving a, b, 10 and c, 11; the
    // trace of the last behaviour, a, closes the list.
    EXPECT_THAT(segmented.trace(), ::testing::ElementsAre(a, b, 10u, c, 11u, a));
    EXPECT_EQ(segmented.prior_sections().size(), 2u);
    EXPECT_EQ(segmented.clone()->trace(), segmented.trace());
}

} // namespace
} // namespace Corvane
