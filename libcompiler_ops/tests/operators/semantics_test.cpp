// The operators' semantics against the reference interpreter on random terms
// that mix all the classes, and their high-level forms against their own
// transitions.

#include <gtest/gtest.h>

#include "csp/conventions.h"
#include "csp/exception_operator.h"
#include "csp/prefix_process.h"
#include "lts/high_level_machine.h"
#include "processes/machine_process.h"
#include "processes/operator_process.h"
#include "support/ops_test_session.h"
#include "support/high_level.h"
#include "support/reference_interpreter.h"
#include "support/term_generator.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using namespace CSP;

// Checks the operators by comparing independent routes to the same behaviour. Random terms are run
// against a reference interpreter, then terms over machine leaves are turned into high-level
// machines and must be strongly bisimilar to the ordinary process of the same term. The last test
// reads the transitions that a single exception process reports to a visitor, where each field can
// be checked by hand.
TEST(OperatorSemantics, RandomTermsOfAllClassesAgreeWithTheReferenceInterpreter)
{
    Differential const result = compare_random_terms(3000, true);
    // An empty failure text means that no term disagreed. This is asserted first, so the counts
    // below are looked at only after a clean comparison.
    ASSERT_EQ(result.failure, "");
    RecordProperty("too_large", static_cast<int>(result.too_large));
    // Keeps the test from passing while most terms are skipped for their size. The division is on
    // integers: with 3000 compared, at most 299 may be too large.
    EXPECT_LT(result.too_large, result.compared / 10);
}

TEST(OperatorHighLevelFormats, HighLevelMachinesBehaveAsTheirOperatorProcesses)
{
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    for (std::uint32_t seed = 0; seed < 1008; ++seed) {
        TermGenerator generator(seed);
        // The seed drives the generator and is also passed on to operator_over, so the seed in a
        // failure message is enough to rebuild the term.
        TermPtr const term = generator.operator_over(seed, [&] { return generator.machine_leaf(); });
        ProcessPtr const high_level = high_level_process(*term, scheduler);
        ASSERT_TRUE(high_level) << term->text();
        ASSERT_TRUE(strongly_bisimilar(explore_process(high_level), explore_process(to_process(*term))))
            << "seed " << seed << ": " << term->text();
    }
}

TEST(OperatorHighLevelFormats, ExceptionReportsItsRecursiveForm)
{
    ProcessPtr const p(new PrefixProcess(A, STOP));
    ProcessPtr const q(new PrefixProcess(C, STOP));
    ProcessPtr const exception(new OperatorProcess(new ExceptionOperator(BitSet{B}), p, q));
    struct Found {
        std::vector<unsigned int> component_events;
        unsigned int event;
        ProcessPtr successor;
        bool reset;
    };
    std::vector<Found> found;
    // The second alphabet holds C, yet no transition on C is expected: the second argument plays
    // no part until the exception has happened, so only A and B are reported.
    exception->visit_high_level_transitions({BitSet{A, B}, BitSet{C}},
                                            [&](std::vector<unsigned int> const& component_events, unsigned int event,
                                                ProcessPtr const& successor, bool reset) {
                                                found.push_back({component_events, event, successor, reset});
                                            });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].component_events, std::vector<unsigned int>{A});
    EXPECT_EQ(found[0].event, A);
    // A is outside the exception set, so the process stays as it was and nothing is reset.
    // Equality by value is enough here, whereas the successor on B must be the object q itself.
    EXPECT_TRUE(*found[0].successor == *exception);
    EXPECT_FALSE(found[0].reset);
    EXPECT_EQ(found[1].component_events, std::vector<unsigned int>{B});
    EXPECT_EQ(found[1].event, B);
    EXPECT_EQ(found[1].successor, q);
    EXPECT_TRUE(found[1].reset);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
