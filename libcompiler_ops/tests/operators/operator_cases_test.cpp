// The operators' cases one by one, their equality and hashing, and the
// alphabetised parallel refused over the wrong number of arguments.

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "csp/alphabetised_parallel_operator.h"
#include "csp/exception_operator.h"
#include "csp/generalised_parallel_operator.h"
#include "csp/hide_operator.h"
#include "csp/linked_parallel_operator.h"
#include "csp/project_operator.h"
#include "csp/rename_operator.h"
#include "csp/synchronising_external_choice_operator.h"
#include "csp/synchronising_interrupt_operator.h"
#include "processes/operator_process.h"
#include "support/process_helpers.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using namespace CSP;

// Puts the CSP operators through hand-written tables, with one loop per table that gives every row
// the same checks. A process is reduced to its transitions, events_of strips those down to their
// events for comparison, and a row may add a check that looks at the successors by position, using
// argument_of to reach inside one. Comparing two ProcessPtr values asks for the same object, while
// comparing what they point to asks for equal processes, and the rows use both on purpose. The
// other tests cover the number of high-level formats, equality with hashing, and the calls that
// must stop the program.
std::vector<unsigned int> events_of(Transitions const& transitions)
{
    // Order and repeats are kept, since the tables depend on both: two a's linked with three b's
    // must give 2 x 3 = 6 separate TAU entries, and a set would shrink them to one.
    std::vector<unsigned int> events;
    for (auto const& [event, successor] : transitions)
        events.push_back(event);
    return events;
}

ProcessPtr argument_of(ProcessPtr const& process, unsigned int i)
{
    // The cast is unchecked, so the process passed in must really be an OperatorProcess. A
    // successor that has become STOP or a machine process must not be sent here.
    return static_cast<OperatorProcess const&>(*process).argument(i);
}

TEST(OperatorCases, TheRulesOfEachOperator)
{
    ProcessPtr const p = prefix(A, STOP);
    ProcessPtr const q = prefix(B, STOP);
    ProcessPtr const r = prefix(A, STOP);
    ProcessPtr const skip = prefix(TICK, STOP);
    // Each triple is a source state, an event and a target state. The targets differ so that the
    // transitions of one event stay distinct and can be counted in the linked parallel row.
    MachinePtr const twice_a = literal_machine({{0, A, 1}, {0, A, 2}});
    MachinePtr const thrice_b = literal_machine({{0, B, 1}, {0, B, 2}, {0, B, 3}});
    // State 0 loops on TAU, A and C, and only TICK leaves it, so after one of the loops the
    // successor can be compared with state 0 again. The rows built on this machine expect its
    // events in the order written here.
    MachinePtr const busy = literal_machine({{0, TAU, 0}, {0, TICK, 1}, {0, A, 0}, {0, C, 0}});

    // Events are compared in the order the process reports them unless any_order is set. A row
    // without a check is judged by its events alone.
    struct Case {
        char const* name;
        ProcessPtr process;
        std::vector<unsigned int> events;
        std::function<void(Transitions const&)> check = nullptr;
        bool any_order = false; // the images of one event come in the map's order
    } const cases[] = {
        {"alphabetised parallel: 0 and 2 share a, 1 keeps its process",
         apply(new AlphabetisedParallelOperator({BitSet{A}, BitSet{B}, BitSet{A}}), {p, q, r}),
         {A, B},
         [&](Transitions const& found) {
             // found[0] is the A that arguments 0 and 2 perform together. Argument 1 takes no
             // part, so it must still be the very object q, not a copy.
             EXPECT_EQ(argument_of(found[0].second, 1), q);
             // found[1] is B, which lies in the alphabet of argument 1 alone, so argument 0 has
             // not moved and is still p.
             EXPECT_EQ(argument_of(found[1].second, 0), p);
         }},
        {"alphabetised parallel: events outside an alphabet are never offered",
         apply(new AlphabetisedParallelOperator({BitSet{B}, BitSet{C}}), {at(busy, 0), prefix(C, STOP)}),
         {TAU, C}},
        {"alphabetised parallel of nothing is SKIP", apply(new AlphabetisedParallelOperator({}), {}), {TICK}},
        {"generalised parallel over {} still ends only together",
         apply(new GeneralisedParallelOperator(BitSet{}), {skip, prefix(A, skip)}),
         {A}},
        {"generalised parallel of nothing is SKIP", apply(new GeneralisedParallelOperator(BitSet{A}), {}), {TICK}},
        {"linked parallel: two a's and three b's make six taus",
         apply(new LinkedParallelOperator(pairs({{A, B}})), {at(twice_a, 0), at(thrice_b, 0)}),
         {TAU, TAU, TAU, TAU, TAU, TAU}},
        {"linked parallel: both links of a are offered",
         apply(new LinkedParallelOperator(pairs({{A, B}, {A, C}})), {p, external({q, prefix(C, STOP)})}),
         {TAU, TAU}},
        {"linked parallel: a joint tick is a tick", apply(new LinkedParallelOperator(pairs({})), {skip, skip}), {TICK}},
        {"hiding nothing", apply(new HideOperator(BitSet{}), {at(busy, 0)}), {TAU, TICK, A, C}},
        {"hiding a", apply(new HideOperator(BitSet{A}), {at(busy, 0)}), {TAU, TICK, TAU, C}},
        {"projection onto nothing keeps tick",
         apply(new ProjectOperator(BitSet{}), {at(busy, 0)}),
         {TAU, TICK, TAU, TAU}},
        {"renaming a to b and to c",
         apply(new RenameOperator(pairs({{A, B}, {A, C}})), {p}),
         {B, C},
         [](Transitions const& found) { EXPECT_NE(found[0].second, found[1].second); },
         true},
        {"renaming a and b to c", apply(new RenameOperator(pairs({{A, C}, {B, C}})), {external({p, q})}), {C, C}},
        {"renaming ends in STOP",
         apply(new RenameOperator(pairs({{A, C}})), {skip}),
         {TICK},
         [](Transitions const& found) { EXPECT_EQ(found[0].second, STOP); }},
        {"exception: an event of A leads to Q itself",
         apply(new ExceptionOperator(BitSet{A}), {external({p, skip}), q}),
         {A, TICK},
         [&](Transitions const& found) {
             // A is in the exception set, so the successor is the second argument itself, with no
             // operator left around it.
             EXPECT_EQ(found[0].second, q);
             // TICK is not in the set, yet the exception does not stay wrapped around a finished
             // process: the successor is the shared STOP object.
             EXPECT_EQ(found[1].second, STOP);
         }},
        {"synchronising choice over {} is an external choice",
         apply(new SynchronisingExternalChoiceOperator(BitSet{}), {at(busy, 0), q}),
         {TAU, TICK, A, C, B},
         [&](Transitions const& found) {
             // A TAU of one argument does not resolve the choice, so the successor is still an
             // operator process holding both sides.
             EXPECT_EQ(found[0].second->kind(), OperatorProcessKind);
             EXPECT_EQ(found[1].second, STOP);
             // A visible event outside the set resolves the choice: B's side is dropped and the
             // first argument's successor stands alone. The comparison is by value, so it does not
             // matter whether at() returns the same object twice.
             EXPECT_TRUE(*found[2].second == *at(busy, 0));
         }},
        {"synchronising choice with tick ends only together",
         apply(new SynchronisingExternalChoiceOperator(BitSet{TICK}), {skip, external({skip, q})}),
         {B, TICK}},
        {"synchronising choice of nothing is STOP", apply(new SynchronisingExternalChoiceOperator(BitSet{A}), {}), {}},
        {"synchronising interrupt: Q's tau keeps P, Q's b discards it",
         apply(new SynchronisingInterruptOperator(BitSet{C}), {p, at(literal_machine({{0, TAU, 1}, {0, B, 2}}), 0)}),
         {A, TAU, B},
         [&](Transitions const& found) {
             // found[1] is the TAU of the second argument. It leaves the interrupt in place, with
             // p untouched as argument 0.
             EXPECT_EQ(argument_of(found[1].second, 0), p);
             // found[2] is B, which is outside the set {C}. It discards the first argument and the
             // operator with it, so what remains is a plain machine process.
             EXPECT_EQ(found[2].second->kind(), MachineProcessKind);
         }},
    };
    for (Case const& c : cases) {
        Transitions const found = transitions_of(*c.process);
        std::vector<unsigned int> events = events_of(found);
        // Only the copy of the events is sorted, so found keeps its own order and the check of
        // such a row must not depend on position. The expected events have to be listed in
        // ascending order.
        if (c.any_order)
            std::sort(events.begin(), events.end());
        // This must be an ASSERT, because the checks index into found and would read past its end
        // if transitions were absent.
        ASSERT_EQ(events, c.events) << c.name;
        if (c.check)
            c.check(found);
    }
}

TEST(OperatorCases, SynchronisingInterruptWithoutTickNeverReachesTheStoppedFormat)
{
    SynchronisingInterruptOperator const op(BitSet{A});
    // There is one alphabet for each argument. Neither holds TICK, so no format is needed for a
    // process that has stopped, and two remain.
    EXPECT_EQ(op.high_level_formats({BitSet{A, B}, BitSet{A, C}})->size(), 2u);
    // TICK in the first alphabet alone is enough to add the third format.
    EXPECT_EQ(op.high_level_formats({BitSet{TICK, A}, BitSet{C}})->size(), 3u);
}

TEST(OperatorCases, EqualityAndHashing)
{
    // The pairs fix what counts as identity. The order of links matters to a linked parallel, the
    // order of pairs does not matter to a renaming, and two operators of different classes differ
    // even over the same set.
    struct Case {
        char const* name;
        OperatorPtr one;
        OperatorPtr other;
        bool equal;
    } const cases[] = {
        {"generalised parallels over one set", new GeneralisedParallelOperator(BitSet{A}),
         new GeneralisedParallelOperator(BitSet{A}), true},
        {"generalised parallels over other sets", new GeneralisedParallelOperator(BitSet{A}),
         new GeneralisedParallelOperator(BitSet{B}), false},
        {"hiding and projection over one set", new HideOperator(BitSet{A}), new ProjectOperator(BitSet{A}), false},
        {"links in another order", new LinkedParallelOperator(pairs({{A, B}, {B, C}})),
         new LinkedParallelOperator(pairs({{B, C}, {A, B}})), false},
        {"renamings of the same pairs in another order", new RenameOperator(pairs({{A, B}, {A, C}, {B, C}})),
         new RenameOperator(pairs({{B, C}, {A, C}, {A, B}})), true},
        {"renamings of other pairs", new RenameOperator(pairs({{A, B}})), new RenameOperator(pairs({{A, C}})), false},
        {"alphabetised parallels over equal alphabets", new AlphabetisedParallelOperator({BitSet{A}, BitSet{B}}),
         new AlphabetisedParallelOperator({BitSet{A}, BitSet{B}}), true},
        {"exception and synchronising interrupt over one set", new ExceptionOperator(BitSet{A}),
         new SynchronisingInterruptOperator(BitSet{A}), false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(*c.one == *c.other, c.equal) << c.name;
        // Both == and != are tested so that the two cannot come to disagree.
        EXPECT_EQ(*c.one != *c.other, !c.equal) << c.name;
        // Hashes are compared for equal operators only. Unequal ones may collide, so nothing is
        // asserted about theirs.
        if (c.equal) {
            EXPECT_EQ(c.one->hash_code(), c.other->hash_code()) << c.name;
        }
    }
}

TEST(OperatorCasesDeathTest, AnAlphabetisedParallelOverTheWrongNumberOfArgumentsIsRefused)
{
    OperatorPtr const op(new AlphabetisedParallelOperator({BitSet{A}, BitSet{B}}));
    // The operator is built with two alphabets without complaint. The mismatch shows only when it
    // is applied to three argument slots, and the message has to give both numbers.
    EXPECT_DEATH(OperatorProcess(op, 3u), "2 alphabets was applied to 3 arguments");
    EXPECT_DEATH(HideOperator(BitSet{A}).turned_on_by(0), "never asks");
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
