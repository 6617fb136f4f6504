// The processes' operational semantics against the reference interpreter, on
// random terms: the initial events and the whole reachable system agree up to
// strong bisimulation, with every termination final.

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/reference_interpreter.h"
#include "support/term_generator.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

TEST(Semantics, RandomTermsAgreeWithTheReferenceInterpreter)
{
    unsigned int compared = 0;
    unsigned int too_large = 0;
    for (std::uint32_t seed = 0; compared < 2000; ++seed) {
        TermGenerator generator(seed);
        TermPtr const term = generator.term(4);
        TransitionSystem expected;
        try {
            expected = explore_term(term, 5000);
        } catch (std::runtime_error const&) {
            ++too_large;
            continue;
        }
        TransitionSystem const found = explore_process(to_process(*term));
        ASSERT_EQ(found.initial_events(), expected.initial_events()) << "seed " << seed << ": " << term->text();
        ASSERT_TRUE(strongly_bisimilar(found, expected))
            << "seed " << seed << ": " << term->text() << "\nfound:\n" << found.text() << "expected:\n"
            << expected.text();
        ++compared;
    }
    RecordProperty("too_large", static_cast<int>(too_large));
    EXPECT_LT(too_large, compared / 10);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
