// The order of the processes' transitions, and visits that the visitor stops.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "csp/chaos_process.h"
#include "csp/event_set_prefix_process.h"
#include "csp/external_choice_process.h"
#include "csp/interleave_process.h"
#include "csp/internal_choice_process.h"
#include "csp/interrupt_process.h"
#include "csp/prefix_process.h"
#include "csp/run_process.h"
#include "csp/sequential_composition_process.h"
#include "csp/sliding_choice_process.h"
#include "support/process_helpers.h"

// The counting operator new and its deletes pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Allocations of this thread are counted while counting_allocations is set.
namespace {
// Both variables are per thread, so allocations made by other threads do not disturb the count,
// and their constant initial values mean that operator new can read them without allocating.
thread_local bool counting_allocations = false;
thread_local unsigned int allocations = 0;
} // namespace

// This replaces the global operator for the whole test program, so allocations inside the library
// are seen as well. Outside the counted stretch it only forwards to malloc.
void* operator new(std::size_t size)
{
    if (counting_allocations)
        ++allocations;
    // malloc(0) may return null, which would be mistaken for exhausted memory, so an empty request
    // asks for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
// The compiler may call this sized form when it knows the object's size, so it has to release
// memory in the same way as the unsized one.
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace Corvane::ProcessCompiler::Testing {
namespace {

using namespace CSP;

// Expected transitions: the successor equal to the given one, or the very object when `same` is set.
struct Expected {
    unsigned int event;
    ProcessPtr successor;
    bool same = false;
};

void expect_transitions(std::string const& name, Transitions const& found, std::vector<Expected> const& expected)
{
    // A failed size check returns from this helper only, which keeps the indexing below in range
    // while the caller goes on to the next process class.
    ASSERT_EQ(found.size(), expected.size()) << name;
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].first, expected[i].event) << name << ", transition " << i;
        // Comparing the pointers shows that the process handed on an existing object. Successors
        // built during the visit are new objects and can only be compared by value.
        if (expected[i].same)
            EXPECT_EQ(found[i].second, expected[i].successor) << name << ", transition " << i;
        else
            EXPECT_TRUE(*found[i].second == *expected[i].successor) << name << ", transition " << i;
    }
}

TEST(Transitions, OrderOfEveryClass)
{
    // P: tau -> P1, a -> P2; Q: b -> STOP. Machines report their transitions by event.
    MachinePtr const m = literal_machine({{0, TAU, 1}, {0, A, 2}, {0, TICK, 3}});
    ProcessPtr const p = at(literal_machine({{0, TAU, 1}, {0, A, 2}}), 0);
    // The successors are taken from p's own machine, so that they can equal what p reports.
    ProcessPtr const p1 = at(static_cast<MachineProcess const&>(*p).machine(), 1);
    ProcessPtr const p2 = at(static_cast<MachineProcess const&>(*p).machine(), 2);
    ProcessPtr const q = prefix(B, STOP);
    // Offers a, then terminates.
    ProcessPtr const a_then_tick = external({prefix(A, p1), prefix(TICK, p2)});
    ProcessPtr const terminates_twice = external({prefix(TICK, p1), prefix(TICK, p2)});
    ProcessPtr const run(new RunProcess(BitSet{A, B}));

    // A tau of one argument leaves the choice open around its successor, while a visible event
    // resolves it.
    expect_transitions("external choice", transitions_of(*external({p, q})),
                       {{TAU, external({p1, q})}, {A, p2}, {B, STOP, true}});
    // The tau that slides to q comes before anything of the first argument. That argument's own
    // tau keeps the slide available, and its visible events resolve the choice, with TICK ahead of
    // A by event order.
    expect_transitions("sliding choice", transitions_of(SlidingChoiceProcess(at(m, 0), q)),
                       {{TAU, q, true}, {TAU, new SlidingChoiceProcess(at(m, 1), q)}, {TICK, at(m, 3)}, {A, at(m, 2)}});
    // All transitions of the first argument precede those of the second. The first argument's A
    // stays interruptible, its TICK ends the whole process, and the second argument's A takes over
    // for good.
    expect_transitions(
        "interrupt", transitions_of(InterruptProcess(a_then_tick, p)),
        {{A, new InterruptProcess(p1, p)}, {TICK, STOP, true}, {TAU, new InterruptProcess(a_then_tick, p1)}, {A, p2}});
    expect_transitions("interleave of nothing", transitions_of(InterleaveProcess(0u)), {{TICK, STOP, true}});
    // One TICK of the first argument could pair with two of the second, but the termination is
    // reported once, unlike the plain synchronised product, which repeats it for each combination.
    expect_transitions("interleave of terminating arguments",
                       transitions_of(InterleaveProcess(array_of({a_then_tick, terminates_twice}))),
                       {{A, interleave({p1, terminates_twice})}, {TICK, STOP, true}});
    // The first argument's TICK turns into a tau to q itself, and p2, the state behind that TICK,
    // is dropped.
    expect_transitions("sequential composition", transitions_of(SequentialCompositionProcess(a_then_tick, q)),
                       {{A, new SequentialCompositionProcess(p1, q)}, {TAU, q, true}});
    expect_transitions("run", transitions_of(*run), {{A, run, true}, {B, run, true}});
    expect_transitions("internal choice", transitions_of(InternalChoiceProcess(array_of({q, p}))),
                       {{TAU, q, true}, {TAU, p, true}});
    expect_transitions("event-set prefix", transitions_of(EventSetPrefixProcess(BitSet{TAU, TICK, C}, q)),
                       {{TAU, q, true}, {TICK, q, true}, {C, q, true}});
    // A prefix does not treat TICK specially: the successor is q, not STOP.
    expect_transitions("prefix of tick", transitions_of(PrefixProcess(TICK, q)), {{TICK, q, true}});
}

TEST(Transitions, ChaosStopsOrOffersItsEventsAndReturnsToItself)
{
    ProcessPtr const chaos(new ChaosProcess(BitSet{A}));
    Transitions const found = transitions_of(*chaos);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], std::make_pair(TAU, STOP));
    EXPECT_EQ(found[1].first, TAU);
    EXPECT_EQ(found[1].second->kind(), ExternalChoiceProcessKind);
    expect_transitions("chaos's choice", transitions_of(*found[1].second), {{A, chaos, true}});
    ProcessPtr const empty(new ChaosProcess(BitSet{}));
    // Even with no events the second tau is present, and the choice it leads to has no
    // transitions. The inner list is a temporary that lives until the end of the statement, which
    // keeps that choice alive while it is visited.
    expect_transitions("chaos of nothing", transitions_of(*transitions_of(*empty)[1].second), {});
}

// A machine process that counts how often it is explored.
class CountingProcess : public MachineProcess {
public:
    explicit CountingProcess(MachinePtr const& machine) : MachineProcess(machine, false, T) {}
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override
    {
        // The count rises before the visit is passed on, so even a visit refused at its first
        // transition is noticed.
        ++visits;
        return MachineProcess::visit_transitions(source, visitor);
    }
    // It is mutable because the visiting method that raises it is const.
    mutable unsigned int visits = 0;
};

TEST(Transitions, AVisitorThatRefusesTheKthTransitionSeesExactlyK)
{
    ProcessPtr const p = at(literal_machine({{0, TAU, 1}, {0, A, 2}, {0, TICK, 3}}), 0);
    ProcessPtr const q = at(literal_machine({{0, TAU, 1}, {0, B, 1}, {0, TICK, 1}}), 0);
    struct Case {
        char const* name;
        ProcessPtr process;
    } const cases[] = {
        {"prefix", prefix(A, p)},
        {"event-set prefix", new EventSetPrefixProcess(BitSet{A, B, C}, p)},
        {"external choice", external({p, q})},
        {"internal choice", new InternalChoiceProcess(array_of({p, q, p}))},
        {"sliding choice", new SlidingChoiceProcess(p, q)},
        {"interrupt", new InterruptProcess(p, q)},
        {"interleave", interleave({p, q})},
        {"sequential composition", new SequentialCompositionProcess(p, q)},
        {"run", new RunProcess(BitSet{A, B, C})},
        {"chaos", new ChaosProcess(BitSet{A})},
    };
    for (Case const& c : cases) {
        // An unrestricted visit gives the number of transitions, so each possible stopping point
        // is tried, including the last one, where a refusal must still make the visit return
        // false.
        std::size_t const total = transitions_of(*c.process).size();
        for (std::size_t k = 1; k <= total; ++k) {
            std::size_t seen = 0;
            // With k = 3 the visitor answers true, true, false. A process that ignored the refusal
            // would push seen beyond k.
            bool const complete = c.process->visit_transitions(
                NoNamesSource(), [&](unsigned int, ProcessPtr const&) { return ++seen < k; });
            EXPECT_FALSE(complete) << c.name << ", k = " << k;
            EXPECT_EQ(seen, k) << c.name << ", k = " << k;
        }
    }
}

TEST(Transitions, ARefusedFirstTransitionExploresNothingFurther)
{
    auto const refuse = [](unsigned int, ProcessPtr const&) { return false; };
    boost::intrusive_ptr<CountingProcess> const p(new CountingProcess(literal_machine({{0, A, 0}})));
    // The first transition is the tau to STOP, which needs nothing from p, so p must not be
    // visited at all.
    EXPECT_FALSE(SlidingChoiceProcess(p, STOP).visit_transitions(NoNamesSource(), refuse));
    EXPECT_EQ(p->visits, 0u);

    boost::intrusive_ptr<CountingProcess> const q(new CountingProcess(literal_machine({{0, B, 0}})));
    EXPECT_FALSE(external({prefix(A, STOP), q})->visit_transitions(NoNamesSource(), refuse));
    EXPECT_FALSE(InterruptProcess(prefix(A, STOP), q).visit_transitions(NoNamesSource(), refuse));
    // The counter adds up over both visits above, so one check covers the choice and the
    // interrupt.
    EXPECT_EQ(q->visits, 0u);

    ProcessPtr const chaos(new ChaosProcess(BitSet{A, B, C}));
    // The lambda is converted to the visitor type before counting starts, so that the conversion
    // cannot add to the count.
    Process::TransitionVisitor const visitor = refuse;
    counting_allocations = true;
    bool const complete = chaos->visit_transitions(NoNamesSource(), visitor);
    // Counting ends before the expectations run, because the test framework may allocate.
    counting_allocations = false;
    EXPECT_FALSE(complete);
    // The first transition leads to STOP. Zero allocations show that the external choice behind
    // the second one is not built in advance.
    EXPECT_EQ(allocations, 0u);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
