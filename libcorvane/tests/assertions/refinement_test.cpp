#include <random>
#include <string>

#include <gtest/gtest.h>

#include "assertion_fixture.h"
#include "differential.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "refinement/refinement_assertion.h"

namespace Corvane::testing {
namespace {

// The main check: on thousands of random pairs per model, with one worker,
// the assertion's verdict equals the reference's and every counterexample is
// a real, shortest violation of the machines as supplied.
TEST(RefinementAssertion, AgreesWithTheReferenceOnRandomPairs)
{
    OptionSetting const workers("refinement.bfs.workers", "1");
    for (auto kind : {SemanticModel::traces, SemanticModel::failures, SemanticModel::failures_divergences}) {
        std::mt19937 random(31 + kind);
        for (int round = 0; round < 2000; ++round) {
            SCOPED_TRACE("model " + std::to_string(kind) + ", round " + std::to_string(round));
            run_differential_case(random, kind);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

} // namespace
} // namespace Corvane::testing
