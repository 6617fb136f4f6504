// Equality, hashing and cloning of the processes, and the questions the
// compiler never asks.

#include <functional>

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

namespace Corvane::ProcessCompiler::Testing {
namespace {

using namespace CSP;

// Each class over the two given arguments (or a list of them).
using Maker = std::function<ProcessPtr(ProcessPtr const&, ProcessPtr const&)>;

// The name serves the failure messages and also tells the test which two entries are the same
// class.
struct Class {
    char const* name;
    Maker make;
};

// Classes that take the same arguments are given the same ones, so that only their type can tell
// them apart: the two choices and interleave share one list, and run and chaos share the set {A,
// C}. Run and chaos ignore the processes they are handed. The raw pointers from new become
// ProcessPtr as the maker returns.
std::vector<Class> classes()
{
    return {
        {"prefix", [](ProcessPtr const& p, ProcessPtr const&) { return new PrefixProcess(A, p); }},
        {"event-set prefix",
         [](ProcessPtr const& p, ProcessPtr const&) {
             return new EventSetPrefixProcess(BitSet{A, B}, p);
         }},
        {"external choice",
         [](ProcessPtr const& p, ProcessPtr const& q) {
             return new ExternalChoiceProcess(array_of({p, q}));
         }},
        {"internal choice",
         [](ProcessPtr const& p, ProcessPtr const& q) {
             return new InternalChoiceProcess(array_of({p, q}));
         }},
        {"interleave",
         [](ProcessPtr const& p, ProcessPtr const& q) {
             return new InterleaveProcess(array_of({p, q}));
         }},
        {"sliding choice", [](ProcessPtr const& p, ProcessPtr const& q) { return new SlidingChoiceProcess(p, q); }},
        {"interrupt", [](ProcessPtr const& p, ProcessPtr const& q) { return new InterruptProcess(p, q); }},
        {"sequential composition",
         [](ProcessPtr const& p, ProcessPtr const& q) { return new SequentialCompositionProcess(p, q); }},
        {"run",
         [](ProcessPtr const&, ProcessPtr const&) {
             return new RunProcess(BitSet{A, C});
         }},
        {"chaos",
         [](ProcessPtr const&, ProcessPtr const&) {
             return new ChaosProcess(BitSet{A, C});
         }},
    };
}

// Builds a new prefix and a new empty choice on each call instead of using the shared STOP. Two
// results therefore have no object in common, and they are equal only if the comparison goes all
// the way down.
ProcessPtr a_then_stop()
{
    return new PrefixProcess(A, new ExternalChoiceProcess(0u));
}
ProcessPtr b_then_stop()
{
    return new PrefixProcess(B, new ExternalChoiceProcess(0u));
}

TEST(Identity, EqualArgumentsMakeEqualProcessesWithEqualHashes)
{
    for (Class const& c : classes()) {
        ProcessPtr const one = c.make(a_then_stop(), b_then_stop());
        ProcessPtr const other = c.make(a_then_stop(), b_then_stop());
        EXPECT_TRUE(*one == *other) << c.name;
        EXPECT_FALSE(*one != *other) << c.name;
        // Equal processes must hash alike, or a hash table would hold the same process twice.
        EXPECT_EQ(one->hash_code(), other->hash_code()) << c.name;
        ProcessPtr const clone = one->clone(true);
        // The clone has to be a separate object, and still equal by value.
        EXPECT_NE(clone, one) << c.name;
        EXPECT_TRUE(*clone == *one) << c.name;
        for (Class const& d : classes()) {
            if (c.name != d.name) {
                // With ten classes this makes 10 x 9 = 90 comparisons, so each pair is tried from
                // both sides.
                EXPECT_TRUE(*one != *d.make(a_then_stop(), b_then_stop())) << c.name << " and " << d.name;
            }
        }
    }
}

TEST(Identity, DifferencesThatMatter)
{
    ProcessPtr const p = a_then_stop();
    ProcessPtr const q = b_then_stop();
    // Swapping the arguments makes a different process, even for an external choice, where the
    // order would not change the behaviour.
    EXPECT_TRUE(ExternalChoiceProcess(array_of({p, q})) != ExternalChoiceProcess(array_of({q, p})));
    EXPECT_TRUE(SequentialCompositionProcess(p, q) != SequentialCompositionProcess(q, p));
    ProcessPtr const prefix(new PrefixProcess(A, p));
    ProcessPtr const set_prefix(new EventSetPrefixProcess(BitSet{A}, p));
    // Both directions are asked here and for run and chaos, so that neither class may accept the
    // other when it stands on the left. The set {A} makes the two prefixes behave alike, which
    // leaves the class as the difference.
    EXPECT_FALSE(*prefix == *set_prefix);
    EXPECT_FALSE(*set_prefix == *prefix);
    EXPECT_FALSE(RunProcess(BitSet{A}) == ChaosProcess(BitSet{A}));
    EXPECT_FALSE(ChaosProcess(BitSet{A}) == RunProcess(BitSet{A}));
    EXPECT_FALSE(RunProcess(BitSet{A}) == RunProcess(BitSet{B}));
    EXPECT_FALSE(PrefixProcess(A, p) == PrefixProcess(B, p));
}

TEST(Identity, ClonesAreDeepOrEmpty)
{
    // Two levels of prefix are needed to show that a deep clone also copies the arguments of its
    // arguments.
    ProcessPtr const inner(new PrefixProcess(B, a_then_stop()));
    ProcessPtr const outer(new PrefixProcess(A, inner));
    ProcessPtr const deep = outer->clone(true);
    auto const& copy = static_cast<PrefixProcess const&>(*deep);
    EXPECT_NE(copy.destination(), inner);
    // One level further down, the innermost processes must be separate objects too.
    EXPECT_NE(static_cast<PrefixProcess const&>(*copy.destination()).destination(),
              static_cast<PrefixProcess const&>(*inner).destination());
    EXPECT_TRUE(*deep == *outer);
    EXPECT_EQ(deep->hash_code(), outer->hash_code());

    // A shallow clone keeps what belongs to the process itself, here the event, and leaves its
    // destination null. Whoever asks for one has to fill in the arguments before using it.
    ProcessPtr const shallow = outer->clone(false);
    EXPECT_FALSE(static_cast<PrefixProcess const&>(*shallow).destination());
    EXPECT_EQ(static_cast<PrefixProcess const&>(*shallow).event(), A);
    // For a list the number of slots survives a shallow clone, so two arguments give a count of 2.
    EXPECT_EQ(static_cast<CompilableProcess const&>(*ExternalChoiceProcess(array_of({inner, inner})).clone(false))
                  .argument_count(),
              2u);
}

TEST(Identity, ANullArgumentHashesAsZero)
{
    // A missing argument contributes 0 instead of being followed, so an unfilled process can still
    // be hashed.
    EXPECT_EQ(PrefixProcess(A, nullptr).hash_code(), mix_hash(0, mix_hash(A, 3137)));
    EXPECT_EQ(SlidingChoiceProcess().hash_code(), mix_hash(0, mix_hash(0, 4127)));
    // The list is hashed first: its length 2, then a 0 for each of the two empty slots. That
    // result is then mixed with the constant of the class. The nesting fixes the order, so mixing
    // in another order would fail here.
    EXPECT_EQ(InterleaveProcess(2u).hash_code(), mix_hash(mix_hash(0, mix_hash(0, mix_hash(2, 193))), 2273));
}

TEST(IdentityDeathTest, QuestionsTheCompilerNeverAsksStopTheProgram)
{
    // Each statement runs in a child process and must end it with the given message. These calls
    // have no meaningful answer for the class concerned, and stopping is preferred to returning a
    // made-up one.
    EXPECT_DEATH(EventSetPrefixProcess(BitSet{A}, STOP).is_commutative(), "never asks");
    EXPECT_DEATH(PrefixProcess(A, STOP).discarded_by(0), "never asks");
    EXPECT_DEATH(InterleaveProcess(1u).turned_on_by(0), "never asks");
    EXPECT_DEATH(RunProcess(BitSet{A}).argument(0), "never asks");
    EXPECT_DEATH(ChaosProcess(BitSet{A}).is_commutative(), "Unary operator cannot be commutative");
    // The visitor is null and there are no alphabets, so the process has to stop with its message
    // before it touches either.
    EXPECT_DEATH(SlidingChoiceProcess(STOP, STOP).visit_high_level_transitions({}, nullptr),
                 "Recursive high-level is not implemented");
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
