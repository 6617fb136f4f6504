/*
 * Tests expressions whose value is already known: event sets, event sequences and processes. Each
 * is evaluated against a session, which supplies the words for event and process numbers, so the
 * tests that print compile their words first. The process tests go on to build machines for
 * different semantic models, with a counting subclass showing whether evaluation took place. They
 * also check that evaluating hands back the original process object.
 */
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "expressions/process_expression.h"
#include "lts/tabular_enumerated_machine.h"
#include "support/compiler_fixtures.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::TestSession;

TEST(Expressions, CompiledEventSets)
{
    TestSession session;
    // The words are numbered in the order they are compiled, here a = 2, b = 3 and c = 4. The set
    // {4, 2} therefore prints as {a, c}, in number order and not in the order written.
    for (char const* word : {"a", "b", "c"})
        session.compile_event(Testing::word_event(word));
    CompiledEventSetExpression const empty{BitSet{}};
    EXPECT_EQ(empty.evaluate_to_set(session, nullptr)->size(), 0u);
    EXPECT_EQ(empty.evaluate_to_string(session, nullptr), "{}");
    CompiledEventSetExpression const some{BitSet{4, 2}};
    EXPECT_EQ(some.evaluate_to_string(session, nullptr), "{a, c}");
}

TEST(Expressions, PreEvaluatedEventSequences)
{
    TestSession session;
    for (char const* word : {"a", "b"})
        session.compile_event(Testing::word_event(word));
    PreEvaluatedEventSequenceExpression const empty{{}};
    EXPECT_TRUE(empty.evaluate_to_sequence(session, nullptr)->empty());
    EXPECT_EQ(empty.evaluate_to_string(session, nullptr), "<>");
    // A sequence, unlike a set, keeps both order and repeats: 2, 2, 3 stays three events long and
    // prints as <a, a, b>.
    PreEvaluatedEventSequenceExpression const repeated{{2, 2, 3}};
    auto const events = repeated.evaluate_to_sequence(session, nullptr);
    ASSERT_EQ(events->size(), 3u);
    EXPECT_EQ((*events)[0], (*events)[1]);
    EXPECT_EQ((*events)[0], session.uncompile_event(2));
    EXPECT_EQ((*events)[2], session.uncompile_event(3));
    EXPECT_EQ(repeated.evaluate_to_string(session, nullptr), "<a, a, b>");
}

TEST(Expressions, LongSequencesBreakAtEightyColumnsAfterACommaAndPreEvaluatedProcesses)
{
    TestSession session;
    std::vector<unsigned int> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(session.compile_event(Testing::word_event("event" + std::to_string(i))));
    // Unbroken, the text would have 350 characters: 270 for the words, 78 for the 39 separators
    // and 2 for the brackets. It therefore has to be split over several lines.
    std::string const text = PreEvaluatedEventSequenceExpression(ids).evaluate_to_string(session, nullptr);
    std::size_t start = 0;
    // Each pass checks one line that ends in a newline, which is not counted in its length. The
    // break comes after a comma and its space, so the space stays at the end of the line. The last
    // line has no newline and is not checked.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u);
        EXPECT_EQ(text[end - 1], ' ');
        EXPECT_EQ(text[end - 2], ',');
    }
    // Without this check, a text with no line break at all would pass, because the loop body would
    // never run.
    EXPECT_GT(start, 0u);

    unsigned int const p = session.compile_proc_name(Testing::word_name("P"));
    PreEvaluatedProcessExpression const process(session.named_process_for_proc_name(p));
    EXPECT_EQ(process.evaluate_to_string(session, nullptr), "P");
}

// A pre-evaluated expression that counts its strict evaluations.
class CountingExpression : public PreEvaluatedProcessExpression {
public:
    using PreEvaluatedProcessExpression::PreEvaluatedProcessExpression;

    // Counts the call and then gives the usual answer, so machines are built just as they would be
    // from the base class.
    ProcessPtr evaluate_to_process_strictly(Compiler& compiler) const override
    {
        ++evaluations;
        return PreEvaluatedProcessExpression::evaluate_to_process_strictly(compiler);
    }

    // Mutable because the evaluation that raises it is a const method.
    mutable unsigned int evaluations = 0;
};

TEST(Expressions, OnlyTracesFailuresAndFailuresDivergencesCompileAndOthersFailBeforeEvaluating)
{
    TestSession session;
    unsigned int const a = session.compile_event(Testing::word_event("a"));
    ProcessPtr const stop = Testing::leaf("STOP");
    CountingExpression const expression(Testing::leaf("a -> STOP", {{a, stop}}));
    for (SemanticModel model : {Default, R, RD, V, VD}) {
        try {
            expression.evaluate_to_machine(session, model, nullptr);
            // Reached only if no error was thrown. An exception of another type is not caught here
            // and fails the test too.
            ADD_FAILURE() << int(model);
        } catch (UnsupportedSemanticModelError const& error) {
            EXPECT_EQ(error.model(), model);
        }
    }
    // Still zero after five refusals: the model is checked before the process is evaluated.
    EXPECT_EQ(expression.evaluations, 0u);
    for (SemanticModel model : {T, F, FD}) {
        MachinePtr const machine = expression.evaluate_to_machine(session, model, nullptr);
        ASSERT_TRUE(machine) << int(model);
        EXPECT_EQ(machine->view_as_tabular_enumerated_machine()->state_count(), 2u);
    }
    // One strict evaluation for each accepted model; a later call does not reuse the result of an
    // earlier one.
    EXPECT_EQ(expression.evaluations, 3u);
}

TEST(Expressions, APreEvaluatedProcessIsTheSameObjectEveryWay)
{
    TestSession session;
    ProcessPtr const process = Testing::leaf("P");
    PreEvaluatedProcessExpression const expression(process);
    // Asked twice to show that the first evaluation does not change what the second returns. The
    // comparison is between pointers, so an equal copy would fail.
    for (int i = 0; i < 2; ++i) {
        ProcessExpression::LazyResult const lazy = expression.evaluate_to_process_lazily(session, nullptr);
        EXPECT_EQ(lazy.first, nullptr);
        EXPECT_EQ(lazy.second, process);
    }
    Compiler compiler(session, FD, nullptr, nullptr);
    EXPECT_EQ(expression.evaluate_to_process_strictly(compiler), process);
}

} // namespace
} // namespace Corvane::ProcessCompiler
