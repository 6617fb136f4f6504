// Printing of the processes in full and brief form, and their descriptions.

#include <sstream>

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

// Fixes the printed text of the process classes, in full and in brief, and the descriptions of
// their operators. The three small builders keep the nested rows readable, as those rows exist to
// show how each class brackets itself on the left and on the right. One loop prints each process
// twice through the same session, and the second test prints only what a process says about its
// own operator, without its arguments.
ProcessPtr slide(ProcessPtr const& p, ProcessPtr const& q)
{
    return new SlidingChoiceProcess(p, q);
}
ProcessPtr interrupt(ProcessPtr const& p, ProcessPtr const& q)
{
    return new InterruptProcess(p, q);
}
ProcessPtr sequence(ProcessPtr const& p, ProcessPtr const& q)
{
    return new SequentialCompositionProcess(p, q);
}

TEST(Printing, FullAndBriefForms)
{
    OpsTestSession const session;
    ProcessPtr const p = prefix(A, STOP);
    ProcessPtr const q = prefix(B, STOP);
    ProcessPtr const r = prefix(C, STOP);
    // Sliding choice, interrupt and interleave print without brackets when nested on the left and
    // with them when nested on the right. Sequential composition does the opposite: (p ; q) ; r
    // keeps its brackets and p ; (q ; r) loses them. An empty interleave prints as SKIP and an
    // empty choice as STOP, neither needing brackets after a prefix, and a choice of one process
    // prints as that process alone.
    struct Case {
        ProcessPtr process;
        char const* full;
        char const* brief;
    } const cases[] = {
        {prefix(A, q), "a -> b -> STOP", "a -> \u2026"},
        {prefix(A, external({q, r})), "a -> (b -> STOP [] c -> STOP)", "a -> \u2026"},
        {prefix(A, new InternalChoiceProcess(array_of({q, r}))), "a -> (b -> STOP |~| c -> STOP)", "a -> \u2026"},
        {new EventSetPrefixProcess(BitSet{A, B}, q), "{{a, b}} -> (b -> STOP)", "{\u2026} -> \u2026"},
        {prefix(A, new EventSetPrefixProcess(BitSet{B}, STOP)), "a -> ({{b}} -> STOP)", "a -> \u2026"},
        {new EventSetPrefixProcess(BitSet{A}, new EventSetPrefixProcess(BitSet{B}, STOP)), "{{a}} -> {{b}} -> STOP",
         "{\u2026} -> \u2026"},
        {new RunProcess(BitSet{A, B}), "RUN({a, b})", "RUN(\u2026) "},
        {new ChaosProcess(BitSet{C}), "CHAOS({c})", "CHAOS(\u2026) "},
        {slide(slide(p, q), r), "a -> STOP [> b -> STOP [> c -> STOP", "a -> \u2026 [> b -> \u2026 [> c -> \u2026"},
        {slide(p, slide(q, r)), "a -> STOP [> (b -> STOP [> c -> STOP)", "a -> \u2026 [> (b -> \u2026 [> c -> \u2026)"},
        {interrupt(interrupt(p, q), r), "a -> STOP /\\ b -> STOP /\\ c -> STOP",
         "a -> \u2026 /\\ b -> \u2026 /\\ c -> \u2026"},
        {interrupt(p, interrupt(q, r)), "a -> STOP /\\ (b -> STOP /\\ c -> STOP)",
         "a -> \u2026 /\\ (b -> \u2026 /\\ c -> \u2026)"},
        {interleave({interleave({p, q}), r}), "a -> STOP ||| b -> STOP ||| c -> STOP",
         "a -> \u2026 ||| b -> \u2026 ||| c -> \u2026"},
        {interleave({p, interleave({q, r})}), "a -> STOP ||| (b -> STOP ||| c -> STOP)",
         "a -> \u2026 ||| (b -> \u2026 ||| c -> \u2026)"},
        {sequence(sequence(p, q), r), "(a -> STOP ; b -> STOP) ; c -> STOP",
         "(a -> \u2026 ; b -> \u2026) ; c -> \u2026"},
        {sequence(p, sequence(q, r)), "a -> STOP ; b -> STOP ; c -> STOP", "a -> \u2026 ; b -> \u2026 ; c -> \u2026"},
        {sequence(external({p, q}), slide(q, r)), "(a -> STOP [] b -> STOP) ; (b -> STOP [> c -> STOP)",
         "(a -> \u2026 [] b -> \u2026) ; (b -> \u2026 [> c -> \u2026)"},
        {interleave({}), "SKIP", "SKIP"},
        {external({}), "STOP", "STOP"},
        {external({q}), "b -> STOP", "b -> \u2026"},
        {prefix(A, interleave({})), "a -> SKIP", "a -> \u2026"},
        {prefix(A, new InternalChoiceProcess(0u)), "a -> STOP", "a -> \u2026"},
        {sequence(external({}), interleave({})), "STOP ; SKIP", "STOP ; SKIP"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.process->to_string(&session, false), c.full);
        EXPECT_EQ(c.process->to_string(&session, true), c.brief);
    }
}

TEST(Printing, Descriptions)
{
    OpsTestSession const session;
    // The arguments never appear in a description, so STOP or an empty list is enough to build
    // each row. A class that carries an event or a set prints it, and the others print their name
    // alone.
    struct Case {
        ProcessPtr process;
        char const* text;
    } const cases[] = {
        {new PrefixProcess(A, STOP), "Prefix a"},
        {new EventSetPrefixProcess(BitSet{A, C}, STOP), "Prefix event set:\n    {a, c}"},
        {new ExternalChoiceProcess(0u), "External Choice"},
        {new InternalChoiceProcess(0u), "Internal Choice"},
        {new SlidingChoiceProcess(STOP, STOP), "Sliding Choice"},
        {new InterruptProcess(STOP, STOP), "Interrupt"},
        {new InterleaveProcess(0u), "Interleave"},
        {new SequentialCompositionProcess(STOP, STOP), "Sequential Composition"},
        {new RunProcess(BitSet{A, B}), "Run over event set:\n    {a, b}"},
        {new ChaosProcess(BitSet{B}), "Chaos over event set:\n    {b}"},
    };
    // The description is asked of the process itself, and printed_with returns what the lambda
    // wrote to its printer. None of these texts ends with a newline, not even those that put a set
    // on a second line.
    for (Case const& c : cases)
        EXPECT_EQ(printed_with(session,
                               [&](SessionPrinter& printer) { c.process->pretty_print_operator_description(printer); }),
                  c.text);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
