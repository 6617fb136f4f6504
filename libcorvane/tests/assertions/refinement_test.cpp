#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../support/random_cases.h"
#include "assertion_fixture.h"
#include "differential.h"
#include "lts/semantic_model.h"

namespace Corvane::Testing {
namespace {

// The sanitizer builds run every test again, many times slower: there the
// random tests check fewer cases.
constexpr int differential_rounds = random_cases(2000, 150);

// The main check: on thousands of random pairs per model, with one worker,
// the assertion's verdict equals the reference's and every counterexample is
// a real, shortest violation of the machines as supplied.
class Differential : public ::testing::TestWithParam<SemanticModel::Kind> {};

TEST_P(Differential, AgreesWithTheReferenceOnRandomPairs)
{
    OptionSetting const workers("refinement.bfs.workers", "1");
    std::mt19937 random(31 + GetParam());
    for (int round = 0; round < differential_rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        run_differential_case(random, GetParam());
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(RefinementAssertion, Differential,
                         ::testing::Values(SemanticModel::traces, SemanticModel::failures,
                                           SemanticModel::failures_divergences),
                         [](auto const& info) {
                             return std::string(info.param == SemanticModel::traces   ? "T" :
                                                info.param == SemanticModel::failures ? "F" :
                                                                                        "FD");
                         });

} // namespace
} // namespace Corvane::Testing
