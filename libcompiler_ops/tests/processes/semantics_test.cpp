// The processes' operational semantics against the reference interpreter, on
// random terms: the initial events and the whole reachable system agree up to
// strong bisimulation, with every termination final.

#include <gtest/gtest.h>

#include "support/reference_interpreter.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

TEST(Semantics, RandomTermsAgreeWithTheReferenceInterpreter)
{
    Differential const result = compare_random_terms(2000, false);
    ASSERT_EQ(result.failure, "");
    RecordProperty("too_large", static_cast<int>(result.too_large));
    EXPECT_LT(result.too_large, result.compared / 10);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
