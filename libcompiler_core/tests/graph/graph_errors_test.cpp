// The texts of the errors the process graph and the strategy generator raise
// beside a disallowed recursion.

#include <gtest/gtest.h>

#include "errors/graphing_errors.h"
#include "processes/compressed_process.h"
#include "support/compiler_fixtures.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

TEST(GraphingErrors, ADisallowedPrioritisePrintsTheBlockOfWhatItWasMadeFrom)
{
    CompilerFixture fixture;
    ProcessPtr const process = leaf("P");
    EXPECT_EQ(fixture.printed(DisallowedPrioritiseError(process, fixture.id("Q"))),
              "A disallowed application of prioritise was detected.\n"
              "In particular:\n"
              "    The prioritised process: P\n"
              "    calls the process: Q\n"
              "    that cannot be safely prioritised.");
    EXPECT_EQ(fixture.printed(DisallowedPrioritiseError(process, new CompressedProcess(Normalise(), leaf("X")))),
              "A disallowed application of prioritise was detected.\n"
              "In particular:\n"
              "    The prioritised process: P\n"
              "    contains a use of the compression function: normal\n"
              "    that cannot be applied inside prioritise.");
}

TEST(GraphingErrors, ALazyProcessIsNamedInItsError)
{
    CompilerFixture fixture;
    EXPECT_EQ(fixture.printed(LazyProcessCompilationError(leaf("L"))),
              "The lazily expanded process:\n"
              "    L\n"
              "cannot be compiled into a machine.");
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
