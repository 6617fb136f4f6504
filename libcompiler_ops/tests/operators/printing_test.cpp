// Printing of operator processes in full and brief form, and the operators' descriptions.

#include <sstream>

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

// Fixes the exact text that the operators print, both as processes with arguments and as
// descriptions standing alone. Each process row is printed twice through one session, in full and
// in brief, and nested rows show where brackets appear. The descriptions are printed from the
// operator itself, with no process around it. Any change to spacing, brackets or the order of
// events in the output makes a row fail.
TEST(OperatorPrinting, FullAndBriefForms)
{
    OpsTestSession const session;
    // The three arguments use different events, so the text shows which argument landed in which
    // position.
    ProcessPtr const p = prefix(A, STOP);
    ProcessPtr const q = prefix(B, STOP);
    ProcessPtr const r = prefix(C, STOP);
    struct Case {
        ProcessPtr process;
        char const* full;
        char const* brief;
    } const cases[] = {
        {apply(new GeneralisedParallelOperator(BitSet{A}), {p, q}), "a -> STOP [| {tick, a} |] b -> STOP",
         "a -> \u2026 [|\u2026|] b -> \u2026"},
        {apply(new GeneralisedParallelOperator(BitSet{A}), {}), "SKIP", "SKIP"},
        {apply(new GeneralisedParallelOperator(BitSet{A}),
               {apply(new GeneralisedParallelOperator(BitSet{B}), {p, q}), r}),
         "(a -> STOP [| {tick, b} |] b -> STOP) [| {tick, a} |] c -> STOP",
         "(a -> \u2026 [|\u2026|] b -> \u2026) [|\u2026|] c -> \u2026"},
        {apply(new AlphabetisedParallelOperator({BitSet{A}, BitSet{B}}), {p, q}),
         "a -> STOP [{tick, a} || {tick, b}] b -> STOP", "a -> \u2026 [\u2026||\u2026] b -> \u2026"},
        {apply(new AlphabetisedParallelOperator({BitSet{A}}), {p}), "a -> STOP [{tick, a} || {\u2713}] SKIP",
         "a -> \u2026 [\u2026||\u2026] SKIP"},
        {apply(new AlphabetisedParallelOperator({BitSet{A}, BitSet{B}, BitSet{C}}),
               {p, q, apply(new AlphabetisedParallelOperator({BitSet{C}, BitSet{C}}), {r, r})}),
         "|| (a, p) : {({tick, a}, a -> STOP), ({tick, b}, b -> STOP), ({tick, c}, c -> STOP [{tick, c} || {tick, "
         "c}] c -> STOP)} @ [a] p",
         "a -> \u2026 [\u2026||\u2026] b -> \u2026 [\u2026||\u2026] (c -> \u2026 [\u2026||\u2026] c -> \u2026)"},
        {apply(new AlphabetisedParallelOperator({}), {}), "SKIP", "SKIP"},
        {apply(new LinkedParallelOperator(pairs({{A, B}, {C, C}})), {p, q}),
         "a -> STOP [a <-> b, c <-> c, tick <-> tick] b -> STOP", "a -> \u2026 [\u2026<->\u2026] b -> \u2026"},
        {apply(new HideOperator(BitSet{B}), {apply(new HideOperator(BitSet{A}), {p})}), "a -> STOP \\ {a} \\ {b}",
         "a -> \u2026 \\ \u2026 \\ \u2026"},
        {apply(new ProjectOperator(BitSet{A}), {p}), "a -> STOP |\\ {a}", "a -> \u2026 |\\ \u2026"},
        {apply(new RenameOperator(pairs({{A, B}})), {p}), "(a -> STOP)[[a <- b]]", "(a -> \u2026)[[\u2026]]"},
        {apply(new RenameOperator(pairs({{A, B}})), {apply(new RenameOperator(pairs({{B, C}})), {p})}),
         "(a -> STOP)[[b <- c]][[a <- b]]", "(a -> \u2026)[[\u2026]][[\u2026]]"},
        {apply(new ExceptionOperator(BitSet{B}), {p, q}), "a -> STOP [| {b} |> b -> STOP",
         "a -> \u2026 [|\u2026|> b -> \u2026"},
        {apply(new SynchronisingExternalChoiceOperator(BitSet{A}), {p, q, r}),
         "a -> STOP [+ {a} +] b -> STOP [+ {a} +] c -> STOP",
         "a -> \u2026 [+\u2026+] b -> \u2026 [+\u2026+] c -> \u2026"},
        {apply(new SynchronisingExternalChoiceOperator(BitSet{A}), {}), "STOP", "STOP"},
        {apply(new SynchronisingInterruptOperator(BitSet{A}), {p, q}), "a -> STOP /+ {a} +\\ b -> STOP",
         "a -> \u2026 /+\u2026+\\ b -> \u2026"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.process->to_string(&session, false), c.full);
        EXPECT_EQ(c.process->to_string(&session, true), c.brief);
    }
}

TEST(OperatorPrinting, Descriptions)
{
    OpsTestSession const session;
    // Descriptions that list entries line by line end with a newline, while those that print a
    // single set do not. The renaming is given as b to a, a to c, a to b and must come out sorted
    // as a to b, a to c, b to a. The linked parallel adds its own tick <-> tick line.
    struct Case {
        OperatorPtr op;
        char const* text;
    } const cases[] = {
        {new GeneralisedParallelOperator(BitSet{A}), "Generalised Parallel synchronising:\n    {tick, a}"},
        {new AlphabetisedParallelOperator({BitSet{A}, BitSet{}}),
         "Alphabetised Parallel with process alphabets:\n    1: {tick, a}\n    2: {tick}\n"},
        {new LinkedParallelOperator(pairs({{A, B}})), "Link Parallel synchronising:\n    a <-> b\n    tick <-> tick\n"},
        {new HideOperator(BitSet{A}), "Hiding event set:\n    {a}"},
        {new ProjectOperator(BitSet{B}), "Projecting event set:\n    {b}"},
        {new RenameOperator(pairs({{B, A}, {A, C}, {A, B}})),
         "Rename with event map:\n    a -> b\n    a -> c\n    b -> a\n"},
        {new ExceptionOperator(BitSet{C}), "Exception with event set:\n    {c}"},
        {new SynchronisingExternalChoiceOperator(BitSet{A}),
         "Synchronising External Choice synchronising on:\n    {a}"},
        {new SynchronisingInterruptOperator(BitSet{A}), "Synchronising Interrupt synchronising on:\n    {a}"},
    };
    // printed_with supplies the printer and returns the collected text, so the lambda only has to
    // call the operator.
    for (Case const& c : cases)
        EXPECT_EQ(printed_with(session, [&](SessionPrinter& printer) { c.op->pretty_print_description(printer); }),
                  c.text);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
