/*
 * Checks a session through its interface: what it reports before any load, what survives a load
 * that throws, and who owns the objects in a statement's result. For ownership, counting
 * subclasses go into a result, which is moved and then left to go out of scope. Each test builds
 * its own session, so the counter is the only state they could share.
 */
#include <gtest/gtest.h>

#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::TestSession;

TEST(SessionInterface, AFreshSessionHasNothingLoaded)
{
    // Deleting through the base pointer relies on Session having a virtual destructor.
    std::unique_ptr<Session> const session = std::make_unique<TestSession>();
    auto const assertions = session->assertions();
    EXPECT_EQ(assertions.first, assertions.second);
    auto const prints = session->print_statements();
    EXPECT_EQ(prints.first, prints.second);
    EXPECT_EQ(session->machine_name(MachinePtr()), 0u);
}

TEST(SessionInterface, AFailedLoadLeavesThePreviousScript)
{
    TestSession session;
    session.load_string_as_file("a.test", "assert P [T= Q");
    EXPECT_THROW(session.load_string_as_file("b.test", "nonsense"), PreFormattedError);
    EXPECT_EQ(session.loaded_files().first, "a.test");
    EXPECT_EQ(session.assertion_texts(), std::vector<std::string>{"P [T= Q"});
}

// Counts the objects alive, to show who destroys them.
struct Counted {
    // One total for both subclasses, so one assertion plus one expression gives 2.
    static inline int alive = 0;
};

class CountedAssertion : public Testing::WordAssertion, Counted {
public:
    CountedAssertion(Session& session) : WordAssertion(session, "", "") { ++alive; }
    ~CountedAssertion() override { --alive; }
};

class CountedExpression : public PreEvaluatedEventSequenceExpression, Counted {
public:
    CountedExpression() : PreEvaluatedEventSequenceExpression({}) { ++alive; }
    ~CountedExpression() override { --alive; }
};

TEST(SessionInterface, StatementResultsOwnWhatTheyHold)
{
    TestSession session;
    {
        Session::InteractiveStatementResult result;
        result.kind = Session::InteractiveStatementResult::AssertionStatement;
        result.assertion = std::make_unique<CountedAssertion>(session);
        result.expression = std::make_unique<CountedExpression>();
        EXPECT_EQ(Counted::alive, 2);
        Session::InteractiveStatementResult moved = std::move(result);
        // The move hands over both pointers and destroys nothing. At the closing brace moved goes
        // first, then the emptied result, so the count drops from 2 to 0.
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 0);
    auto const declaration = session.process_interactive_statement("channel a");
    EXPECT_EQ(declaration.kind, Session::InteractiveStatementResult::DeclarationStatement);
    // A declaration fills neither pointer, so kind must be checked before either is dereferenced.
    EXPECT_EQ(declaration.assertion, nullptr);
    EXPECT_EQ(declaration.expression, nullptr);
}

} // namespace
} // namespace Corvane::ProcessCompiler
