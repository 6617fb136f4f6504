#include <gtest/gtest.h>

#include "expressions/process_expression.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::TestSession;

TEST(Expressions, CompiledEventSets)
{
    TestSession session;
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
    std::string const text = PreEvaluatedEventSequenceExpression(ids).evaluate_to_string(session, nullptr);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u);
        EXPECT_EQ(text[end - 1], ' ');
        EXPECT_EQ(text[end - 2], ',');
    }
    EXPECT_GT(start, 0u);

    unsigned int const p = session.compile_proc_name(Testing::word_name("P"));
    PreEvaluatedProcessExpression const process(session.named_process_for_proc_name(p));
    EXPECT_EQ(process.evaluate_to_string(session, nullptr), "P");
}

} // namespace
} // namespace Corvane::ProcessCompiler
