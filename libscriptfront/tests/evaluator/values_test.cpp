#include <gtest/gtest.h>

#include "evaluator_fixture.h"

using ScriptFront::Testing::Script;

namespace {

TEST(EvaluatorValues, Smoke)
{
    Script s("f(0) = 1\nf(n) = n * f(n-1)\n");
    EXPECT_EQ(s.print("f(5)"), "120");
    EXPECT_EQ(s.print("{3, 1, 2, 1}"), "{1, 2, 3}");
}

} // namespace
