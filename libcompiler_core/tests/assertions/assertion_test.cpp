// Compiler assertions: their kinds and models, compiling once under a lock,
// compiles that throw, negations, and the strategies' names, instances and the
// refusals they make before anything is compiled.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "assertions/partial_order_reduction_strategy.h"
#include "errors/strategy_errors.h"
#include "refinement/negated_assertion.h"
#include "runtime/cancellation.h"
#include "assertion_fixtures.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using Mode = PartialOrderReductionStrategy::Mode;

// GoogleTest builds a new fixture for each test, so every test starts with an empty session and a
// stub whose call count is zero.
class Assertions : public ::testing::Test {
protected:
    std::string printed(CompilerError const& error) { return error.to_string(&session, false); }
    std::string printed(AssertionStrategy const& strategy) { return strategy.to_string(&session, false); }

    TestSession session;
    boost::intrusive_ptr<StubStrategy> stub{new StubStrategy()};
};

// Runs each kind in several models through compile. Accepted rows must reach the strategy in the
// expected model; refused rows must throw without reaching it.
TEST_F(Assertions, KindsModelsAndTheModelsEachKindAccepts)
{
    struct Case {
        int kind;
        SemanticModel model;
        bool accepted;
        // The model the assertion is expected to hold once Default is resolved. For a refused row
        // it is the model the error message must name.
        SemanticModel compiled_in;
    };
    // Default becomes FD for every kind but refinement (4), which keeps Default and is refused:
    // {1, Default} reaches the strategy as FD, while {4, Default} throws with Default in its
    // message.
    Case const cases[] = {
        {1, Default, true, FD},
        {1, T, false, T},
        {1, F, true, F},
        {1, FD, true, FD},
        {2, Default, true, FD},
        {2, T, false, T},
        {2, F, true, F},
        {2, FD, true, FD},
        {3, Default, true, FD},
        {3, T, false, T},
        {3, F, false, F},
        {3, FD, true, FD},
        {4, Default, false, Default},
        {4, T, true, T},
        {4, F, true, F},
        {4, FD, true, FD},
        {4, R, false, R},
        {5, Default, true, FD},
        {5, T, true, T},
        {5, F, true, F},
        {5, FD, true, FD},
        {5, VD, false, VD},
    };
    // Indexed by the fixture's kind number, which starts at 1, so entry 0 is only a filler.
    int const kinds[] = {0, 1, 2, 3, 4, 5};
    for (Case const& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " in " + semantic_model_name(c.model));
        std::unique_ptr<ConfigurableAssertion> assertion = make_assertion(session, c.kind, c.model, stub);
        EXPECT_EQ(assertion->kind(), kinds[c.kind]);
        // The stub is shared by all rows, so the count is compared with its value before this row,
        // not with a fixed number.
        int const calls = stub->calls;
        if (c.accepted) {
            EXPECT_TRUE(assertion->compile(nullptr, nullptr));
            EXPECT_EQ(stub->last_model, c.compiled_in);
            continue;
        }
        try {
            assertion->compile(nullptr, nullptr);
            // Reached only when compile fails to throw. It is not fatal, so the remaining rows
            // still run.
            ADD_FAILURE() << "compiled";
        } catch (UnsupportedSemanticModelForAssertionError const& error) {
            EXPECT_EQ(printed(error), "here\n    The semantic model " + semantic_model_name(c.compiled_in) +
                                          " is not supported for the assertion:\n        assertion " +
                                          std::to_string(c.kind) + "\n");
        }
        // The model check has to come before the strategy is consulted, so a refusal leaves the
        // count as it was.
        EXPECT_EQ(stub->calls, calls) << "the strategy was asked";
    }
    std::unique_ptr<Assertion> inner = make_assertion(session, 1, FD, stub);
    EXPECT_EQ(NegatedAssertion(session, inner, "here", "not").kind(), 11);
}

// Races eight threads on one uncompiled assertion of each kind. The strategy must be asked once,
// and all the threads must get the same engine object.
TEST_F(Assertions, EightThreadsReceiveOneEngineAssertionAndTheExpressionsAreDropped)
{
    for (int kind = 1; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        std::unique_ptr<ConfigurableAssertion> assertion = make_assertion(session, kind, FD, stub);
        int const calls = stub->calls;
        // Sized before the threads start and not resized afterwards, so each thread writes its own
        // element without a lock and the captured references stay valid.
        std::vector<boost::intrusive_ptr<Corvane::Assertion>> results(8);
        std::vector<std::thread> threads;
        for (auto& result : results)
            threads.emplace_back([&] { result = assertion->compile(nullptr, nullptr); });
        // Joining makes the threads' writes visible here; reading the results earlier would be a
        // data race.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(stub->calls, calls + 1);
        for (auto const& result : results)
            EXPECT_EQ(result, results[0]);
        // A ninth call, after the race, must also return the stored object. The stub makes a new
        // one per answer, so equal pointers mean it was not asked again.
        EXPECT_EQ(assertion->compile(nullptr, nullptr), results[0]);
        // Refinement holds two process expressions and needs its own cast; the other kinds share
        // the single process of PropertyCheckAssertion.
        if (kind == 4) {
            auto const& refinement = static_cast<RefinementAssertion const&>(*assertion);
            EXPECT_EQ(refinement.specification(), nullptr);
            EXPECT_EQ(refinement.implementation(), nullptr);
        } else {
            EXPECT_EQ(static_cast<PropertyCheckAssertion const&>(*assertion).process(), nullptr);
        }
        // The trace outlives the compile, unlike the process expression.
        if (kind == 5) {
            EXPECT_NE(static_cast<HasTraceAssertion const&>(*assertion).trace(), nullptr);
        }
    }
}

// After a cancellation or an error, the assertion must keep its expressions and be able to compile
// on a later call.
TEST_F(Assertions, ACompileThatThrowsLeavesTheAssertionUncompiled)
{
    // Both models are ones their kinds accept, so the exceptions come from the strategy and not
    // from the assertion's own model check.
    std::unique_ptr<ConfigurableAssertion> refinement = make_assertion(session, 4, T, stub);
    std::unique_ptr<ConfigurableAssertion> deadlock = make_assertion(session, 1, F, stub);
    // The first answer is cancelled, the second fails, the third succeeds.
    int answers = 0;
    // Shares the counter by reference, so resetting it to 0 for each assertion replays the same
    // sequence: answer 0 throws CancelledException, answer 1 throws PreFormattedError, answer 2
    // returns normally.
    stub->before_answer = [&] {
        int const answer = answers++;
        if (answer == 0)
            throw CancelledException();
        if (answer == 1)
            throw PreFormattedError("no");
    };
    for (ConfigurableAssertion* assertion : {refinement.get(), deadlock.get()}) {
        answers = 0;
        EXPECT_THROW(assertion->compile(nullptr, nullptr), CancelledException);
        EXPECT_THROW(assertion->compile(nullptr, nullptr), PreFormattedError);
        // Checked after two failures and before the success, because a successful compile drops
        // the expressions.
        if (assertion == refinement.get()) {
            EXPECT_NE(static_cast<RefinementAssertion&>(*assertion).specification(), nullptr);
        } else {
            EXPECT_NE(static_cast<PropertyCheckAssertion&>(*assertion).process(), nullptr);
        }
        auto const compiled = assertion->compile(nullptr, nullptr);
        EXPECT_TRUE(compiled);
        EXPECT_EQ(assertion->compile(nullptr, nullptr), compiled);
    }
    // Livelock freedom does not accept T, so this throws before the strategy is asked; that path
    // must keep the process expression too.
    std::unique_ptr<ConfigurableAssertion> unsupported = make_assertion(session, 3, T, stub);
    EXPECT_THROW(unsupported->compile(nullptr, nullptr), UnsupportedSemanticModelForAssertionError);
    EXPECT_NE(static_cast<PropertyCheckAssertion&>(*unsupported).process(), nullptr);
}

// Each negation must wrap the very engine object its inner assertion returns, with the innermost
// compiled once however it is reached.
TEST_F(Assertions, ANegationOfANegationGivesTwoNestedEngineNegations)
{
    std::unique_ptr<Assertion> inner = make_assertion(session, 1, FD, stub);
    // Taken before ownership moves into the negation. It stays valid because outer owns middle,
    // which owns the innermost assertion.
    Assertion& innermost = *inner;
    std::unique_ptr<Assertion> middle = std::make_unique<NegatedAssertion>(session, inner, "here", "not P");
    EXPECT_EQ(inner, nullptr);
    NegatedAssertion outer(session, middle, "here", "not not P");
    auto const compiled = outer.compile(nullptr, nullptr);
    auto const* first = dynamic_cast<Corvane::NegatedAssertion const*>(compiled.get());
    ASSERT_NE(first, nullptr);
    auto const* second = dynamic_cast<Corvane::NegatedAssertion const*>(first->get_inner_assertion().get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->get_inner_assertion(), innermost.compile(nullptr, nullptr));
    // The outer engine negation holds the object that the middle assertion itself stored, not an
    // equal copy.
    EXPECT_EQ(first->get_inner_assertion(), outer.inner().compile(nullptr, nullptr));
    // The innermost is compiled through outer, directly, and through middle's stored result, yet
    // the stub answers once.
    EXPECT_EQ(stub->calls, 1);
}

// Two threads reach the same inner assertion, one through its negation and one directly. Whichever
// gets there first, both must end with the same engine object. Fifty rounds give the interleavings
// a chance to vary.
TEST_F(Assertions, AnInnerAssertionCompilesWhileItsNegationCompilesOnAnotherThread)
{
    for (int round = 0; round < 50; ++round) {
        std::unique_ptr<Assertion> inner = make_assertion(session, 3, FD, stub);
        // The negation takes the pointer over on the next line, so the second thread needs this
        // reference to reach the inner assertion.
        Assertion& alone = *inner;
        NegatedAssertion negation(session, inner, "here", "not P");
        boost::intrusive_ptr<Corvane::Assertion> negated;
        boost::intrusive_ptr<Corvane::Assertion> direct;
        std::thread outer_thread([&] { negated = negation.compile(nullptr, nullptr); });
        std::thread inner_thread([&] { direct = alone.compile(nullptr, nullptr); });
        outer_thread.join();
        inner_thread.join();
        EXPECT_EQ(static_cast<Corvane::NegatedAssertion const&>(*negated).get_inner_assertion(), direct);
    }
}

TEST_F(Assertions, StrategiesPrintTheirNamesAndTheReductionOnesAreSharedPerMode)
{
    EXPECT_EQ(printed(*StandardAssertionStrategy::instance()), "standard");
    EXPECT_EQ(StandardAssertionStrategy::instance(), StandardAssertionStrategy::instance());
    // No strategy is set on this assertion, which shows that the standard one is the default.
    std::unique_ptr<ProcessExpression> process = process_expression("P");
    EXPECT_EQ(DeadlockFreeAssertion(session, process, FD, "here", "P").strategy(),
              StandardAssertionStrategy::instance());

    // Instances of the modes already visited. All four modes print the same name, so only their
    // addresses and mode() tell them apart.
    std::vector<AssertionStrategy const*> seen;
    for (Mode mode : {Mode::standard, Mode::precise, Mode::hybrid, Mode::fast}) {
        auto const strategy = PartialOrderReductionStrategy::instance(mode);
        EXPECT_EQ(strategy, PartialOrderReductionStrategy::instance(mode));
        EXPECT_EQ(strategy->mode(), mode);
        EXPECT_EQ(printed(*strategy), "partial order reduce");
        for (AssertionStrategy const* other : seen)
            EXPECT_NE(other, strategy.get());
        seen.push_back(strategy.get());
    }
}

// Separates two layers of refusal: the assertion's own model check, made by compile, and the
// strategy's checks, reached here by calling compile_assertion directly.
TEST_F(Assertions, TheReductionStrategyRefusesModelsAndDeterminismBeforeCompiling)
{
    auto const strategy = PartialOrderReductionStrategy::instance(Mode::fast);
    std::unique_ptr<ConfigurableAssertion> livelock = make_assertion(session, 3, F, strategy);
    try {
        // The cast selects the overload for livelock freedom. Calling the strategy directly skips
        // the assertion's check, which refuses F first and would hide this error.
        strategy->compile_assertion(static_cast<LivelockFreeAssertion const&>(*livelock), nullptr, nullptr);
        ADD_FAILURE() << "compiled";
    } catch (UnsupportedSemanticModelForAssertionWithStrategyError const& error) {
        EXPECT_EQ(printed(error), "here\n"
                                  "    The assertion strategy\n"
                                  "        partial order reduce\n"
                                  "    does not support the semantic model: F");
    }
    // Through compile the assertion's own check comes first.
    EXPECT_THROW(livelock->compile(nullptr, nullptr), UnsupportedSemanticModelForAssertionError);
    EXPECT_THROW(make_assertion(session, 1, T, strategy)->compile(nullptr, nullptr),
                 UnsupportedSemanticModelForAssertionError);
    std::unique_ptr<ConfigurableAssertion> deadlock = make_assertion(session, 1, T, strategy);
    EXPECT_THROW(strategy->compile_assertion(static_cast<DeadlockFreeAssertion const&>(*deadlock), nullptr, nullptr),
                 UnsupportedSemanticModelForAssertionWithStrategyError);
    // Refinement in R is another model the assertion itself refuses, so the strategy is again
    // called directly.
    std::unique_ptr<ConfigurableAssertion> refinement = make_assertion(session, 4, R, strategy);
    EXPECT_THROW(strategy->compile_assertion(static_cast<RefinementAssertion const&>(*refinement), nullptr, nullptr),
                 UnsupportedSemanticModelForAssertionWithStrategyError);

    // These are the models determinism accepts, so the assertion's check passes and the refusal
    // concerns the kind of assertion, not its model.
    for (SemanticModel model : {Default, F, FD}) {
        std::unique_ptr<ConfigurableAssertion> determinism = make_assertion(session, 2, model, strategy);
        try {
            determinism->compile(nullptr, nullptr);
            ADD_FAILURE() << "compiled";
        } catch (UnsupportedAssertionForStrategyError const& error) {
            EXPECT_EQ(printed(error), "here\n"
                                      "    The assertion\n"
                                      "        assertion 2\n"
                                      "    does not support the strategy\n"
                                      "        partial order reduce");
        }
        // A refusal by the strategy also leaves the process expression in place, as a failed
        // compile does.
        EXPECT_NE(static_cast<PropertyCheckAssertion&>(*determinism).process(), nullptr);
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
