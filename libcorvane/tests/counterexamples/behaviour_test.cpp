/*
 * Checks behaviours, which pair a path of nodes with a trace of events one shorter, on small
 * hand-written cases. The tests build a behaviour, then edit, clone, unwind or divide it, and
 * compare its trace and path, written as text, with the expected ones. Many of the paths name
 * states that the one-state machine behind them does not have, so those results come from the path
 * and trace alone. Division is checked with a machine that logs which overload it was asked for
 * and returns null.
 */
#include <gtest/gtest.h>

#include <string>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_text.h"
#include "counterexample_fixtures.h"
#include "lts/events.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {
namespace {

// Distinct from the fixture events, where a is 2 and b is 3, and from 0 and 1, which print for a
// step not taken and for tau. An event in an expected trace can so be followed back to the edit or
// section that put it there.
constexpr unsigned int x = 5;
constexpr unsigned int y = 6;
constexpr unsigned int e = 7;

// Records which divide_behaviour overload was asked, and never divides.
class AccessCountingMachine : public MutableEnumeratedMachine {
public:
    AccessCountingMachine() : MutableEnumeratedMachine({{0, a, 0}}) { finalise(); }

    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const&, Task*, Canceller*) const override
    {
        return record("general");
    }
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const&, Task*, Canceller*) const override
    {
        return record("trace");
    }
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const&, Task*, Canceller*) const override
    {
        return record("min_acceptance");
    }
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const&, Task*, Canceller*) const override
    {
        return record("loop");
    }
    std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const&, Task*, Canceller*) const override
    {
        return record("divergence");
    }
    std::unique_ptr<Behaviours> divide_behaviour(SegmentedBehaviour const&, Task*, Canceller*) const override
    {
        return record("segmented");
    }

    // Mutable because the overloads are const. Holds the overload names in call order, repeats
    // included, until a test clears it.
    mutable std::vector<std::string> calls;

private:
    // The overloads all end here, so one call leaves one entry and the caller gets null whichever
    // overload it reached.
    std::unique_ptr<Behaviours> record(char const* overload) const
    {
        calls.emplace_back(overload);
        return nullptr;
    }
};

MachinePtr any_machine()
{
    return finalised({{0, a, 0}});
}

TEST(LoopBehaviour, RepeatedPartAndTauLoop)
{
    struct Case {
        std::vector<unsigned int> trace;
        bool tau_loop;
        std::string repeated, non_repeated;
    };
    // The loop starts at 1, so the first event a is the non-repeated part and the rest repeats. A
    // tau loop has no visible event in the repeated part: a step not taken (0) beside a tau (1)
    // still counts as one, while b (3) does not.
    for (Case const& c : {Case{{a, TAU, TAU}, true, "1 1", "2"}, Case{{a, b}, false, "3", "2"},
                          Case{{a, INVALID_EVENT, TAU}, true, "0 1", "2"}}) {
        // The path has one node more than the trace and ends in the node at the loop start: 0 1 2
        // 1 comes back to the node at index 1.
        LoopBehaviour loop(any_machine(), c.trace.size() == 3 ? nodes({0, 1, 2, 1}) : nodes({0, 1, 1}), c.trace, 1);
        EXPECT_EQ(loop.tau_loop(), c.tau_loop);
        EXPECT_EQ(loop.loop_length(), c.trace.size() - 1);
        EXPECT_EQ(events_text(loop.repeated_trace()), c.repeated);
        EXPECT_EQ(events_text(loop.non_repeated_trace()), c.non_repeated);
    }
}

TEST(LoopBehaviour, CloneRecomputesTauLoopAndClearsLazilyWrapped)
{
    LoopBehaviour loop(any_machine(), nodes({0, 1, 1}), {a, a}, 1);
    loop.set_lazily_wrapped(true);
    loop.insert_event_at(2, TAU, true); // repeated part a, tau: still not a tau loop
    loop.remove_event_at(1); // repeated part tau only
    // Edits do not touch the flag, so the original still answers false although its repeated part
    // is now tau alone. Only the clone, built from the edited trace, works it out anew.
    EXPECT_FALSE(loop.tau_loop());
    auto copy = loop.clone();
    auto const& cloned = static_cast<LoopBehaviour const&>(*copy);
    EXPECT_TRUE(cloned.tau_loop());
    EXPECT_FALSE(cloned.lazily_wrapped());
    EXPECT_EQ(cloned.loop_start_index(), 1u);
    // Inserting put an absent node at index 3, giving 0 1 1 -, and removing event 1 took out the
    // node it led to, at index 2.
    EXPECT_EQ(states_text(cloned.node_path()), "0 1 -");
}

std::unique_ptr<SegmentedBehaviour> segmented(MachinePtr const& machine)
{
    // The last argument of a section is the event that joins it to the next: x leads from state 2
    // to 3, and y from 4 to 5. The last behaviour has INVALID_EVENT there, as nothing follows it.
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(std::make_unique<TraceBehaviour>(machine, nodes({0, 1, 2}), std::vector<unsigned>{a, b}, x));
    sections.push_back(std::make_unique<TraceBehaviour>(machine, nodes({3, 4}), std::vector<unsigned>{c}, y));
    std::unique_ptr<Behaviour> last =
        std::make_unique<TraceBehaviour>(machine, nodes({5, 6}), std::vector<unsigned>{a}, INVALID_EVENT);
    return std::make_unique<SegmentedBehaviour>(last, sections);
}

TEST(SegmentedBehaviour, CombinesSectionsAndFindsIndices)
{
    auto whole = segmented(any_machine());
    EXPECT_EQ(states_text(whole->node_path()), "0 1 2 3 4 5 6");
    EXPECT_EQ(events_text(whole->trace()), events_text({a, b, x, c, y, a}));
    struct Case {
        unsigned int index;
        Behaviour const* part;
        unsigned int within;
    };
    // The index counts nodes over the whole path. The sections hold 3, 2 and 2 nodes, so they
    // begin at 0, 3 and 5; index 4 is therefore in the second section, at 4 - 3 = 1.
    for (Case const& c : {Case{2, whole->prior_sections()[0].get(), 2}, Case{3, whole->prior_sections()[1].get(), 0},
                          Case{4, whole->prior_sections()[1].get(), 1}, Case{5, &whole->last_behaviour(), 0},
                          Case{0, whole->prior_sections()[0].get(), 0}}) {
        auto [part, within] = whole->behaviour_for_index(c.index);
        EXPECT_EQ(part, c.part) << c.index;
        EXPECT_EQ(within, c.within) << c.index;
    }
    auto copy = whole->clone();
    EXPECT_EQ(events_text(copy->trace()), events_text(whole->trace()));
    EXPECT_EQ(states_text(copy->node_path()), states_text(whole->node_path()));
}

TEST(SegmentedBehaviour, EditsChangeTheWholeAndTheNamedSection)
{
    auto whole = segmented(any_machine());
    // Index 3 is where the second section begins, so e goes before its c and after the x that
    // joins the sections. No state is known after e, hence the absent node behind 3.
    whole->insert_event_at(3, e, false);
    EXPECT_EQ(events_text(whole->trace()), events_text({a, b, x, e, c, y, a}));
    EXPECT_EQ(states_text(whole->node_path()), "0 1 2 3 - 4 5 6");
    // The edit has to reach the section itself and not only the combined trace, and it must leave
    // the first section as it was.
    EXPECT_EQ(events_text(whole->prior_sections()[1]->trace()), events_text({e, c}));
    EXPECT_EQ(states_text(whole->prior_sections()[1]->node_path()), "3 - 4");
    EXPECT_EQ(events_text(whole->prior_sections()[0]->trace()), events_text({a, b}));

    // Removing event 0 also removes state 1, the node it led to, and keeps the start node 0.
    whole->remove_event_at(0);
    EXPECT_EQ(events_text(whole->trace()), events_text({b, x, e, c, y, a}));
    EXPECT_EQ(states_text(whole->node_path()), "0 2 3 - 4 5 6");
    EXPECT_EQ(states_text(whole->prior_sections()[0]->node_path()), "0 2");
}

TEST(LoopBehaviour, Edits)
{
    struct Case {
        char const* name;
        void (*edit)(LoopBehaviour&);
        // The loop start after the edit; it is 2 before. An insertion outside the loop moves it up
        // by one, even at the end of the trace, and one inside leaves it. A removal moves it down
        // only if the event lies before it: removing event 1 gives 1, removing event 2 keeps 2.
        unsigned int loop_start;
        std::string trace, states;
    };
    // Trace a, b, c over P=0, Q=1, R=2, S=3, looping from 2.
    Case const cases[] = {
        {"insert at 0 outside the loop", [](LoopBehaviour& l) { l.insert_event_at(0, e, false); }, 3,
         events_text({e, a, b, c}), "0 - 1 2 3"},
        {"insert at end outside the loop", [](LoopBehaviour& l) { l.insert_event_at(3, e, false); }, 3,
         events_text({a, b, c, e}), "0 1 2 3 -"},
        {"insert in the loop", [](LoopBehaviour& l) { l.insert_event_at(2, e, true); }, 2, events_text({a, b, e, c}),
         "0 1 2 - 3"},
        {"remove at loop start", [](LoopBehaviour& l) { l.remove_event_at(2); }, 2, events_text({a, b}), "0 1 2"},
        {"remove before loop start", [](LoopBehaviour& l) { l.remove_event_at(1); }, 1, events_text({a, c}), "0 1 3"},
    };
    for (Case const& test : cases) {
        // Built anew for each case, so no case sees the edits of another.
        LoopBehaviour loop(any_machine(), nodes({0, 1, 2, 3}), {a, b, c}, 2);
        test.edit(loop);
        EXPECT_EQ(loop.loop_start_index(), test.loop_start) << test.name;
        EXPECT_EQ(events_text(loop.trace()), test.trace) << test.name;
        EXPECT_EQ(states_text(loop.node_path()), test.states) << test.name;
    }
}

TEST(LoopBehaviour, UnwindRepeatsTheLoopRotated)
{
    LoopBehaviour loop(any_machine(), nodes({0, 1, 2, 1}), {a, b, c}, 1);
    // The loop b, c read from its second event is c, b. It is expected twice from index 2, after
    // the a and b that now lead up to it. The path enters the loop in state 2 and ends in state 2,
    // so the loop still closes.
    loop.unwind_path_for_loop(1, 1, 2);
    EXPECT_EQ(events_text(loop.trace()), events_text({a, b, c, b, c, b}));
    EXPECT_EQ(states_text(loop.node_path()), "0 1 2 1 2 1 2");
    EXPECT_EQ(loop.loop_start_index(), 2u);
}

TEST(Behaviour, BaseUnwindAppendsAbsentNodesOrLeavesALongTraceAlone)
{
    TraceBehaviour trace(any_machine(), nodes({0, 1, 2, 3}), {a, b, c}, INVALID_EVENT);
    // The three events present are already enough for these arguments, so nothing may change.
    trace.unwind_path_for_loop(1, 0, 1);
    EXPECT_EQ(events_text(trace.trace()), events_text({a, b, c}));
    EXPECT_EQ(states_text(trace.node_path()), "0 1 2 3");
    // Two more events are needed here. The last event c is repeated, and the added steps get
    // absent nodes, where a loop behaviour would repeat its states.
    trace.unwind_path_for_loop(2, 1, 2);
    EXPECT_EQ(events_text(trace.trace()), events_text({a, b, c, c, c}));
    EXPECT_EQ(states_text(trace.node_path()), "0 1 2 3 - -");
}

TEST(Behaviour, DivideAsksTheOverloadOfItsOwnClassAndNeverForAnEmptyPath)
{
    // Kept under its own type beside the base pointer, because calls is not a member of the base
    // class.
    boost::intrusive_ptr<AccessCountingMachine> machine(new AccessCountingMachine);
    MachinePtr shared = machine;
    std::vector<std::unique_ptr<Behaviour>> behaviours;
    behaviours.push_back(std::make_unique<TraceBehaviour>(shared, nodes({0}), std::vector<unsigned>{}, a));
    behaviours.push_back(
        std::make_unique<MinAcceptanceBehaviour>(shared, nodes({0}), std::vector<unsigned>{}, BitSet()));
    behaviours.push_back(std::make_unique<DivergenceBehaviour>(shared, nodes({0}), std::vector<unsigned>{}));
    behaviours.push_back(std::make_unique<LoopBehaviour>(shared, nodes({0, 0}), std::vector<unsigned>{a}, 0));
    behaviours.push_back(segmented(shared));
    for (auto const& behaviour : behaviours)
        EXPECT_EQ(behaviour->divide(nullptr, nullptr), nullptr);
    // Comparing the whole list fixes order and number: no behaviour falls back to the general
    // overload, and the segmented one asks once for the whole, not once for each section.
    EXPECT_EQ(machine->calls, (std::vector<std::string>{"trace", "min_acceptance", "divergence", "loop", "segmented"}));

    // The log still holds the five calls above, which would make the final check for an empty log
    // fail.
    machine->calls.clear();
    EXPECT_EQ(TraceBehaviour(shared, {}, {}, a).divide(nullptr, nullptr), nullptr);
    EXPECT_EQ(MinAcceptanceBehaviour(shared, {}, {}, BitSet()).divide(nullptr, nullptr), nullptr);
    EXPECT_EQ(DivergenceBehaviour(shared, {}, {}).divide(nullptr, nullptr), nullptr);
    EXPECT_EQ(LoopBehaviour(shared, {}, {}, 0).divide(nullptr, nullptr), nullptr);
    EXPECT_TRUE(machine->calls.empty());
}

} // namespace
} // namespace Corvane::Testing
