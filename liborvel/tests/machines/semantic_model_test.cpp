// The interface's semantic models against the process compiler's and the engine's.

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "api/precondition.h"
#include "api/semantic_model.h"
#include "lts/semantic_model.h"

namespace Orvel::LTS {
namespace {

TEST(SemanticModels, EveryModelSurvivesBothConversions)
{
    // 0 to 7 is the whole valid range; the tests of unknown models start at 8.
    for (unsigned int number = 0; number <= 7; ++number) {
        auto const model = static_cast<SemanticModel>(number);
        Corvane::ProcessCompiler::SemanticModel const compiler = to_compiler_semantic_model(model);
        // Both enumerations use the same numbers, so a model added or moved in only one of them
        // fails here.
        EXPECT_EQ(static_cast<unsigned int>(compiler), number);
        EXPECT_EQ(from_compiler_semantic_model(compiler), model);
        // For a valid model the checked conversion gives the same result; the FunctionText
        // argument only names the function in the error for an invalid one.
        EXPECT_EQ(checked_compiler_semantic_model(model, FunctionText::has_trace_assertion_constructor), compiler);
    }
    EXPECT_EQ(to_compiler_semantic_model(SemanticModel::FailuresDivergences), Corvane::ProcessCompiler::FD);
}

TEST(SemanticModels, TheEnginesModelsAreTheirInterfaceModels)
{
    EXPECT_EQ(from_corvane_semantic_model(Corvane::TracesModel::instance()), SemanticModel::Traces);
    EXPECT_EQ(from_corvane_semantic_model(Corvane::FailuresModel::instance()), SemanticModel::Failures);
    EXPECT_EQ(from_corvane_semantic_model(Corvane::FailuresDivergencesModel::instance()),
              SemanticModel::FailuresDivergences);
}

using SemanticModelsDeathTest = ::testing::Test;

// A model outside 0 to 7 from inside the library is its own fault: the process stops.
TEST_F(SemanticModelsDeathTest, AnUnknownModelInsideTheLibraryStopsTheProcess)
{
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 8 is the first number past the range. These conversions end the process, whereas
    // checked_compiler_semantic_model raises a PreconditionError that the caller can catch.
    EXPECT_DEATH(to_compiler_semantic_model(static_cast<SemanticModel>(8)),
                 "Unknown semantic model in to_compiler_semantic_model");
    EXPECT_DEATH(from_compiler_semantic_model(static_cast<Corvane::ProcessCompiler::SemanticModel>(9)),
                 "Unknown semantic model in from_compiler_semantic_model");
}

} // namespace
} // namespace Orvel::LTS
