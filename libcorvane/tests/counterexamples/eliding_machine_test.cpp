/*
 * Pits a machine that follows a path of child indices against the inner machine it wraps. Division
 * is checked with canned answers: DividingMachine returns fixed children and logs the overload
 * that was called, and Hierarchy stacks two such machines so that a path of two indices has a
 * second level to descend into. Apart from division the wrapper should be indistinguishable from
 * its inner machine, so explored and run reduce a machine or a check to plain values that can be
 * compared for equality. The last tests take the wrapper through the binary archive and pin how it
 * fails on a path it cannot follow.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_text.h"
#include "../support/binary_archive.h"
#include "../support/random_cases.h"
#include "counterexample_fixtures.h"
#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "refinement/bfs_progress.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample_eliding_machine.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"
#include "runtime/cancellation.h"
#include "runtime/options.h"

namespace Corvane::Testing {
namespace {

// An explicit machine that divides every behaviour into the given children
// (none: it does not divide) and counts the calls of each overload.
class DividingMachine : public MutableEnumeratedMachine {
public:
    // The children are handed over once and kept for the machine's lifetime, so repeated divisions
    // give equal answers whatever behaviour is passed in.
    DividingMachine(std::initializer_list<EnumeratedMachine::Transition> transitions,
                    std::vector<std::unique_ptr<Behaviour>> children = {})
        : MutableEnumeratedMachine(transitions), children_(std::move(children))
    {
        finalise();
    }

    // This and the overloads below differ only in the tag they log, so calls reveals which static
    // type the caller used. They ignore the canceller, which means that a null result after
    // cancellation cannot originate here when there are children.
    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const&, Task*, Canceller*) const override
    {
        return children("general");
    }
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const&, Task*, Canceller*) const override
    {
        return children("trace");
    }
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const&, Task*, Canceller*) const override
    {
        return children("acceptance");
    }
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const&, Task*, Canceller*) const override
    {
        return children("loop");
    }
    std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const&, Task*, Canceller*) const override
    {
        return children("divergence");
    }
    std::unique_ptr<Behaviours> divide_behaviour(SegmentedBehaviour const&, Task*, Canceller*) const override
    {
        return children("segmented");
    }

    // Mutable because the overloads that append to it are const. Entries pile up across divisions
    // until a test clears them.
    mutable std::vector<std::string> calls;

private:
    // No children gives null, not an empty list: null is how a machine says that it does not
    // divide. The caller owns what it receives, so each call clones the children and keeps the
    // originals for the next division.
    std::unique_ptr<Behaviours> children(char const* kind) const
    {
        calls.push_back(kind);
        if (children_.empty())
            return nullptr;
        auto copies = std::make_unique<Behaviours>();
        for (auto const& child : children_)
            copies->push_back(child->clone());
        return copies;
    }

    std::vector<std::unique_ptr<Behaviour>> children_;
};

// A trace behaviour of the machine that ends in state `state`.
std::unique_ptr<Behaviour> ending_in(MachinePtr const& machine, unsigned int state)
{
    // With a single node and no events, the state number is merely a label that can be recognised
    // after division. It need not exist in the machine: the leaf in Hierarchy has only state 0,
    // yet behaviours on it end in 10 or 20.
    return std::make_unique<TraceBehaviour>(machine, nodes({static_cast<int>(state)}), std::vector<unsigned int>{},
                                            INVALID_EVENT);
}

// The inner machine divides into leaves ending in 10 and 11 and a middle
// behaviour (child 2) that divides into leaves ending in 20 and 21.
struct Hierarchy {
    // Built from the bottom up, because a DividingMachine takes its children at construction.
    Hierarchy()
    {
        MachinePtr leaf(new DividingMachine({{0, a, 0}}));
        std::vector<std::unique_ptr<Behaviour>> grandchildren;
        grandchildren.push_back(ending_in(leaf, 20));
        grandchildren.push_back(ending_in(leaf, 21));
        middle = new DividingMachine({{0, a, 0}}, std::move(grandchildren));
        std::vector<std::unique_ptr<Behaviour>> children;
        children.push_back(ending_in(leaf, 10));
        children.push_back(ending_in(leaf, 11));
        // Index 2 is the one child with a further level below it. Path {2, 1} selects this
        // behaviour, then child 1 of middle, which ends in 21.
        children.push_back(ending_in(middle, 12));
        // Two states in a ring, unlike the single-state machines above, so that the loop 0 1 0
        // over a, b used in the tests is a real one.
        inner = new DividingMachine({{0, a, 1}, {1, b, 0}}, std::move(children));
    }

    // Concrete pointer types instead of MachinePtr, so that a test can read and clear calls.
    boost::intrusive_ptr<DividingMachine> middle;
    boost::intrusive_ptr<DividingMachine> inner;
};

// Turns a division into text: "none" for null, otherwise the states of its one child. The size
// check is an EXPECT because gtest's ASSERT macros need a function that returns void.
std::string divided_end(MachinePtr const& machine, Behaviour const& behaviour, Canceller* canceller = nullptr)
{
    auto divided = machine->divide_behaviour(behaviour, nullptr, canceller);
    if (divided == nullptr)
        return "none";
    EXPECT_EQ(divided->size(), 1u);
    return states_text(divided->front()->node_path());
}

TEST(CounterexampleElidingMachine, DivisionFollowsThePath)
{
    Hierarchy hierarchy;
    MachinePtr first(new CounterexampleElidingMachine(hierarchy.inner, {1}));
    MachinePtr deeper(new CounterexampleElidingMachine(hierarchy.inner, {2, 1}));
    TraceBehaviour const trace(first, nodes({0}), {}, a);
    EXPECT_EQ(divided_end(first, trace), "11");
    EXPECT_EQ(divided_end(deeper, trace), "21");
    // Cancelled before the division starts. Both machines on the path would still hand out their
    // children, so the null must come from the eliding machine itself.
    Canceller canceller;
    canceller.cancel();
    EXPECT_EQ(divided_end(deeper, trace, &canceller), "none");

    // Each kind reaches the inner machine's overload for its own kind.
    hierarchy.inner->calls.clear();
    // The inner machine is shared with the divisions above, which logged their own entries;
    // without the clear the exact comparison of calls at the end would fail.
    std::vector<std::unique_ptr<Behaviour>> behaviours;
    behaviours.push_back(std::make_unique<TraceBehaviour>(first, nodes({0}), std::vector<unsigned int>{}, a));
    behaviours.push_back(
        std::make_unique<MinAcceptanceBehaviour>(first, nodes({0}), std::vector<unsigned int>{}, BitSet()));
    behaviours.push_back(std::make_unique<LoopBehaviour>(first, nodes({0, 1, 0}), std::vector{a, b}, 0));
    behaviours.push_back(std::make_unique<DivergenceBehaviour>(first, nodes({0}), std::vector<unsigned int>{}));
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(std::make_unique<TraceBehaviour>(first, nodes({0}), std::vector<unsigned int>{}, a));
    std::unique_ptr<Behaviour> last = ending_in(first, 1);
    // The section performs a from state 0, which takes the inner machine to state 1, where the
    // last part begins.
    behaviours.push_back(std::make_unique<SegmentedBehaviour>(last, sections));
    for (auto const& behaviour : behaviours) {
        EXPECT_EQ(behaviour->division_type(), 1u);
        EXPECT_EQ(first->division_alignment(*behaviour), 0u);
        // Through this base reference a direct call on the machine would choose the general
        // overload. Going through divide() lets each behaviour choose the overload for its own
        // kind.
        auto divided = behaviour->divide(nullptr, nullptr);
        ASSERT_NE(divided, nullptr);
        EXPECT_EQ(states_text(divided->front()->node_path()), "11");
    }
    // The static type is what counts here: the object is a trace behaviour, but seen as a plain
    // Behaviour it reaches the general overload and adds the sixth entry.
    EXPECT_EQ(first->divide_behaviour(static_cast<Behaviour const&>(*behaviours[0]), nullptr, nullptr)->size(), 1u);
    EXPECT_EQ(hierarchy.inner->calls,
              (std::vector<std::string>{"trace", "acceptance", "loop", "divergence", "segmented", "general"}));
}

TEST(CounterexampleElidingMachine, BehavesAsItsInnerMachine)
{
    Hierarchy hierarchy;
    auto* eliding = new CounterexampleElidingMachine(hierarchy.inner, {0});
    MachinePtr machine(eliding);
    EXPECT_EQ(machine->component_machines(), std::vector<MachinePtr>{hierarchy.inner});
    // A node divides into exactly one component node with the same state, matching the single
    // component machine.
    auto divided = machine->divide_node(IntNode(1));
    ASSERT_EQ(divided->size(), 1u);
    EXPECT_EQ(state_of(*divided->front()), 1u);
    EXPECT_EQ(machine->view_as_enumerated_machine(), hierarchy.inner->view_as_enumerated_machine());
    EXPECT_EQ(machine->view_as_tabular_enumerated_machine(), hierarchy.inner->view_as_tabular_enumerated_machine());
    EXPECT_EQ(machine->view_as_high_level_machine(), nullptr);
    EXPECT_EQ(machine->alphabet(false), hierarchy.inner->alphabet(false));
    EXPECT_EQ(state_of(*machine->root_node()), 0u);
    EXPECT_EQ(machine->initials(IntNode(1)), hierarchy.inner->initials(IntNode(1)));
    EXPECT_EQ(machine->has_divergence_markings(), hierarchy.inner->has_divergence_markings());
    EXPECT_FALSE(machine->is_explicitly_divergent(IntNode(0)));
}

// Every state reachable from the root, as the machine's accessor shows them.
std::set<std::pair<unsigned int, std::vector<std::pair<unsigned int, unsigned int>>>> explored(Machine const& machine)
{
    // States sit in a set, so the order of the search does not matter, but each state's moves stay
    // in accessor order. Two machines compare equal only if they list their transitions in the
    // same sequence.
    std::set<std::pair<unsigned int, std::vector<std::pair<unsigned int, unsigned int>>>> states;
    auto accessor = machine.new_accessor(Machine::transitions_property);
    std::deque<unsigned int> pending{state_of(*machine.root_node())};
    std::set<unsigned int> seen{pending.front()};
    while (!pending.empty()) {
        IntNode const node(pending.front());
        pending.pop_front();
        accessor->setup_for_node(node);
        accessor->setup_for_event(0);
        std::vector<std::pair<unsigned int, unsigned int>> moves;
        for (; accessor->has_current_after(); accessor->advance_after()) {
            unsigned int const target = state_of(accessor->current_after());
            moves.emplace_back(accessor->current_after_event(), target);
            // Only the first sighting of a target queues it, which ends the search on cyclic
            // machines. In 0, 1, 2 and back to 0, the root is already in seen and is not queued
            // again.
            if (seen.insert(target).second)
                pending.push_back(target);
        }
        states.emplace(node.state(), moves);
    }
    return states;
}

// What one run of a check found: its verdict and the pairs and transitions it visited.
std::tuple<bool, std::uint64_t, std::uint64_t> run(boost::intrusive_ptr<Assertion> const& assertion)
{
    assertion->execute(nullptr, nullptr);
    EXPECT_TRUE(assertion->executed());
    auto const progress = assertion->progress();
    // An unchecked cast: it relies on both assertion kinds used below reporting their progress as
    // BFSProgress.
    auto const& bfs = static_cast<BFSProgress const&>(*progress);
    return {assertion->passed(), bfs.visited_states(), bfs.visited_transitions()};
}

// Deadlock freedom and refinement over the eliding machine explore what they
// explore over its inner machine, and agree with it.
TEST(CounterexampleElidingMachine, ChecksRunAsOverTheInnerMachine)
{
    // One worker, so that a failing check stops at the same pair each time.
    OneWorker const one_worker;
    // A fixed seed gives the same machines on each run, so a round number in a failure message is
    // enough to reproduce it.
    std::mt19937 random(145);
    unsigned int failed = 0;
    for (unsigned int round = 0; round < random_cases(60, 15); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        MachinePtr const inner = random_machine(random, 8);
        MachinePtr const eliding(new CounterexampleElidingMachine(inner, {0}));
        auto const deadlock = [&](MachinePtr const& machine) {
            return run(new DeadlockFreeAssertion(FailuresModel::instance(), machine, nullptr));
        };
        // Equality covers the visit counts as well as the verdict, so a wrapper that reached the
        // right answer by a different search would fail.
        EXPECT_EQ(deadlock(eliding), deadlock(inner));
        // Cycles through the kinds numbered 0, 1 and 2: rounds 0 and 3 use the same model.
        SemanticModel const& model = SemanticModel::from_kind(static_cast<SemanticModel::Kind>(round % 3));
        MachinePtr const specification =
            Normalise(model, random_machine(random, 4), IntNode(0)).apply(false, false, nullptr);
        auto const refinement = [&](MachinePtr const& machine) {
            return run(new RefinementAssertion(model, specification, machine, nullptr, nullptr));
        };
        auto const verdict = refinement(inner);
        EXPECT_EQ(refinement(eliding), verdict);
        failed += std::get<0>(verdict) ? 0 : 1;
    }
    // Guards against an empty comparison: if nearly every round passed, or nearly every round
    // failed, agreement would say little about the other verdict. The bounds go through
    // random_cases just as the round count does.
    EXPECT_GT(failed, random_cases(10, 2));
    EXPECT_LT(failed, random_cases(50, 13));
}

TEST(CounterexampleElidingMachine, TravelsUnderItsKey)
{
    MachinePtr inner = finalised({{0, a, 1}, {1, b, 2}, {2, TAU, 0}});
    MachinePtr machine(new CounterexampleElidingMachine(inner, {0, 1}));
    std::string const bytes = Testing::save_binary(machine);
    EXPECT_NE(bytes.find("Corvane::CounterexampleElidingMachine"), std::string::npos);
    auto loaded = Testing::load_binary<MachinePtr>(bytes);
    // The archive is read back as a MachinePtr, so the cast shows that the concrete type survived
    // as well as the transitions.
    auto* eliding = dynamic_cast<CounterexampleElidingMachine*>(loaded.get());
    ASSERT_NE(eliding, nullptr);
    EXPECT_EQ(eliding->component_path(), (std::vector<unsigned int>{0, 1}));
    ASSERT_NE(eliding->inner_machine(), nullptr);
    EXPECT_NE(eliding->inner_machine()->view_as_tabular_enumerated_machine(), nullptr);
    EXPECT_EQ(explored(*loaded), explored(*inner));
    EXPECT_EQ(explored(*machine), explored(*inner));

    // Cutting off the last three bytes must end in an exception, not in a partly filled machine.
    EXPECT_THROW(Testing::load_binary<MachinePtr>(bytes.substr(0, bytes.size() - 3)), std::exception);
}

TEST(CounterexampleElidingMachineDeathTest, ADivisionThatYieldsNothingIsAnInternalFault)
{
    // In this style gtest runs the binary again for each death test instead of only forking, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Hierarchy hierarchy;
    MachinePtr leaf(new DividingMachine({{0, a, 0}}));
    // The leaf has no children and returns null at once, so the very first step of the path fails.
    MachinePtr root_fails(new CounterexampleElidingMachine(leaf, {0}));
    TraceBehaviour const behaviour(root_fails, nodes({0}), {}, a);
    EXPECT_DEATH(root_fails->divide_behaviour(behaviour, nullptr, nullptr),
                 "CounterexampleElidingMachine: Could not divide root behaviour\\.");
    // Here the first step succeeds with child 0, which ends in 10 on the leaf. The leaf cannot
    // divide it again, so the second step fails and gives the other message.
    MachinePtr deeper_fails(new CounterexampleElidingMachine(hierarchy.inner, {0, 0}));
    EXPECT_DEATH(deeper_fails->divide_behaviour(behaviour, nullptr, nullptr),
                 "CounterexampleElidingMachine: Could not divide behaviour\\.");
    // Child 2 exists, but middle has only two children, so index 5 is out of range. That surfaces
    // as an exception, not as the end of the process.
    MachinePtr beyond(new CounterexampleElidingMachine(hierarchy.inner, {2, 5}));
    EXPECT_THROW(beyond->divide_behaviour(behaviour, nullptr, nullptr), std::out_of_range);
}

} // namespace
} // namespace Corvane::Testing
