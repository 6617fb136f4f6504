/*
 * Exercises how a wanted behaviour recovers its answer from what a search found: traces directly,
 * loops out of a divided product. LoopDividingMachine plays the product, and product_loop loads it
 * with the lasso's part as child 0 and the searched machine's part as child 1, the order in which
 * extraction reads them. Loops are compared by the infinite word of visible events they perform,
 * so taus and unwinding are harmless while a shift of phase is not. The final test looks at the
 * lasso machine built from such a loop.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_replay.h"
#include "../support/behaviour_text.h"
#include "counterexample_fixtures.h"
#include "lts/events.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {
namespace {

// An explicit machine whose loop behaviours divide into the given children,
// as the product of a search would.
class LoopDividingMachine : public MutableEnumeratedMachine {
public:
    // One node and no transitions suffice, since division returns the stored children without
    // looking at the machine or the behaviour.
    explicit LoopDividingMachine(std::vector<std::unique_ptr<Behaviour>> children) : children_(std::move(children))
    {
        create_node();
        finalise();
    }

    using MutableEnumeratedMachine::divide_behaviour;
    // The using declaration above is needed because overriding one overload would hide the
    // inherited ones. Without children this returns an empty list, not null.
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const&, Task*, Canceller*) const override
    {
        auto copies = std::make_unique<Behaviours>();
        for (auto const& child : children_)
            copies->push_back(child->clone());
        return copies;
    }

private:
    std::vector<std::unique_ptr<Behaviour>> children_;
};

// The event at index start is the first repeated one: {a, b, c} with start 1 means a, then b, c
// forever. The path needs one node more than there are events, and state 0 fills it throughout, so
// the states say nothing about the run.
std::unique_ptr<Behaviour> loop_over(MachinePtr const& machine, std::vector<unsigned int> const& trace,
                                     unsigned int start)
{
    std::vector<std::unique_ptr<Node>> path;
    for (std::size_t i = 0; i <= trace.size(); ++i)
        path.push_back(std::make_unique<IntNode>(0));
    return std::make_unique<LoopBehaviour>(machine, path, trace, start);
}

// The product's loop, divided into the lasso's part (child 0) and the
// searched machine's part (child 1).
std::unique_ptr<Behaviour> product_loop(std::unique_ptr<Behaviour> searched)
{
    std::vector<std::unique_ptr<Behaviour>> children;
    children.push_back(loop_over(finalised({{0, a, 0}}), {a}, 0));
    children.push_back(std::move(searched));
    return loop_over(MachinePtr(new LoopDividingMachine(std::move(children))), {TAU}, 0);
}

TEST(Extraction, TraceWithoutEventGetsItsLastVisibleEventBack)
{
    MachinePtr machine = finalised({{0, TAU, 1}, {1, a, 2}});
    TraceBehaviour const wanted(machine, nodes({0, 1, -1}), {a, TAU}, INVALID_EVENT);
    // The found trace stops in state 1 with a as its pending event, while the wanted one has a
    // inside its trace and no event. Extraction therefore performs a, which appends it to the
    // trace and adds state 2 to the path.
    TraceBehaviour const found(machine, nodes({0, 1}), {TAU}, a);
    auto extracted = wanted.extract_behaviour_from_implementation(found);
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(events_text(extracted->trace()), events_text({TAU, a}));
    EXPECT_EQ(states_text(extracted->node_path()), "0 1 2");
    EXPECT_EQ(static_cast<TraceBehaviour const&>(*extracted).event(), INVALID_EVENT);
    EXPECT_TRUE(replays(*extracted));

    // When the wanted trace carries the event itself, nothing is moved and the path still ends in
    // state 1.
    TraceBehaviour const with_event(machine, nodes({0, 1}), {TAU}, a);
    auto same = with_event.extract_behaviour_from_implementation(found);
    EXPECT_EQ(static_cast<TraceBehaviour const&>(*same).event(), a);
    EXPECT_EQ(states_text(same->node_path()), "0 1");
}

// The wanted loop does a, then repeats b, c.
TEST(Extraction, LoopMustRepeatTheSameVisibleEventsInPhase)
{
    // The machine can only do a, although the cases use b and c as well, so acceptance here rests
    // on comparing events and not on replaying them.
    MachinePtr machine = finalised({{0, a, 0}});
    auto const wanted = loop_over(machine, {a, b, c}, 1);
    struct Case {
        char const* name;
        std::vector<unsigned int> trace;
        unsigned int start;
        bool accepted;
    };
    // Entered one event later means a, b and then c, b forever, which is still a b c b c. Closing
    // {a, b, c, b} at 1 instead repeats b, c, b and gives a b c b b, which differs at the fifth
    // event.
    Case const cases[] = {
        {"the same loop", {a, b, c}, 1, true},
        {"with taus anywhere", {TAU, a, TAU, b, c, TAU}, 3, true},
        {"unwound once", {a, b, c, b, c}, 3, true},
        {"the loop entered one event later", {a, b, c, b}, 2, true},
        {"closing one event out of phase", {a, b, c, b}, 1, false},
        {"a different visible sequence", {a, c, b}, 1, false},
        {"too few events in the loop", {a, b, c}, 2, false},
        {"too few before it", {b, c}, 0, false},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto extracted = static_cast<LoopBehaviour const&>(*wanted).extract_behaviour_from_implementation(
            *product_loop(loop_over(machine, test.trace, test.start)));
        ASSERT_EQ(extracted != nullptr, test.accepted);
        if (test.accepted) {
            // The answer keeps the found loop as it stands, with its taus and unwinding, and is
            // not rewritten to the wanted form.
            EXPECT_EQ(events_text(extracted->trace()), events_text(test.trace));
        }
    }
}

TEST(Extraction, LoopAnswersThatCannotBeRead)
{
    MachinePtr machine = finalised({{0, a, 0}});
    auto const wanted = loop_over(machine, {a}, 0);
    // Not a loop.
    EXPECT_EQ(wanted->extract_behaviour_from_implementation(
                  *product_loop(std::make_unique<TraceBehaviour>(machine, nodes({0}), std::vector<unsigned int>{}, a))),
              nullptr);
    // A product that divides into nothing, or into one child only.
    EXPECT_EQ(
        wanted->extract_behaviour_from_implementation(*loop_over(MachinePtr(new LoopDividingMachine({})), {TAU}, 0)),
        nullptr);
    // With a single child there is a division but no child 1 to read, which raises an exception,
    // whereas the empty division above is answered with null.
    std::vector<std::unique_ptr<Behaviour>> one;
    one.push_back(loop_over(machine, {a}, 0));
    EXPECT_THROW(wanted->extract_behaviour_from_implementation(
                     *loop_over(MachinePtr(new LoopDividingMachine(std::move(one))), {TAU}, 0)),
                 std::out_of_range);
    // A divergence of the machine itself is its own answer.
    auto const diverging = loop_over(machine, {a, TAU}, 1);
    auto answer = diverging->extract_behaviour_from_implementation(*diverging);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->machine(), machine);
}

// Behind a lazily enumerated wrapper the searched machine's part is divided
// once more, and its first child is the answer.
TEST(Extraction, LazilyWrappedAnswersAreDividedTwice)
{
    MachinePtr machine = finalised({{0, a, 0}});
    auto const wanted = loop_over(machine, {a, d}, 0);
    std::vector<std::unique_ptr<Behaviour>> inner;
    inner.push_back(loop_over(machine, {a, d}, 0));
    MachinePtr wrapper(new LoopDividingMachine(std::move(inner)));
    auto const& loop = static_cast<LoopBehaviour const&>(*wanted);
    // With the flag set, child 1 of the product lives on the wrapper and is divided again, giving
    // the loop on machine. With it cleared, extraction stops at the wrapper's own loop.
    loop.set_lazily_wrapped(true);
    auto extracted = loop.extract_behaviour_from_implementation(*product_loop(loop_over(wrapper, {a, d}, 0)));
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(extracted->machine(), machine);
    loop.set_lazily_wrapped(false);
    extracted = loop.extract_behaviour_from_implementation(*product_loop(loop_over(wrapper, {a, d}, 0)));
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(extracted->machine(), wrapper);
}

// The lasso of the visible events: a, then b, c forever.
TEST(Extraction, LassoOfALoopsVisibleEvents)
{
    MachinePtr machine = finalised({{0, a, 0}});
    // Index 3 is b, so the loop covers b, TAU, c. Dropping the tau and the invalid event leaves a
    // before the loop and b, c inside it.
    auto const loop = loop_over(machine, {TAU, a, INVALID_EVENT, b, TAU, c}, 3);
    MachinePtr lasso = static_cast<LoopBehaviour const&>(*loop).construct_machine_for_trace();
    auto* table = lasso->view_as_tabular_enumerated_machine();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->state_count(), 3u);
    EXPECT_EQ(table->enumerated_root_node(), 0u);
    std::vector<std::string> moves;
    // Each move reads state-event-target. The last one, 2-4-1, closes the loop by returning to
    // state 1, after a, and not to the root.
    for (unsigned int s = 0; s < 3; ++s)
        for (unsigned int event : table->enumerated_initials(s))
            for (unsigned int target : table->enumerated_afters(s, event))
                moves.push_back(std::to_string(s) + "-" + std::to_string(event) + "-" + std::to_string(target));
    EXPECT_EQ(moves, (std::vector<std::string>{"0-2-1", "1-3-2", "2-4-1"}));
}

} // namespace
} // namespace Corvane::Testing
