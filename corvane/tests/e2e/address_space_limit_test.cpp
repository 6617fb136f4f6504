// The real program under an address-space limit (ulimit -v), as users on shared machines and under
// batch schedulers run it. A check that fits in the limit is not stopped by room the program reserves
// and never uses; one that does not fit ends with status 1 and an error that names the limit and the
// options that lower memory use, in a document that still parses, never with a signal.
//
// Sanitizer builds reserve terabytes of shadow memory, which no such limit leaves room for: there
// the tests are skipped.

#include <gtest/gtest.h>

#include <string>

#include "document_summary.h"
#include "support/program_runner.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_SANITIZED_PROGRAM 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_SANITIZED_PROGRAM 1
#endif

namespace Corvane::Testing {
namespace {

#ifdef CORVANE_SANITIZED_PROGRAM
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

constexpr std::uint64_t gigabyte = 1000000000;

// Seven philosophers and forks with a butler: 869,248 states, some 135 MB resident.
TEST(AddressSpaceLimit, TheButlerCollegeIsCheckedWithinAGigabyte)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit in an address-space limit";
    ProgramResult const result =
        run_program({{"--format", "json", "-q", fixture("butler_college.csp")}, {}, {}, {}, gigabyte});
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    DocumentSummary const summary = summarise_documents("json", result.out);
    ASSERT_TRUE(summary.parsed) << summary.problem << "\n" << result.out;
    std::vector<SummaryLine> const assertions = summary.of_kind("assertion");
    ASSERT_EQ(assertions.size(), 1u) << result.out;
    EXPECT_EQ(assertions[0][2], "Passed") << result.out;
    EXPECT_EQ(assertions[0][3], "869248") << result.out;
}

// 8^12 states do not fit in half a gigabyte: the check, not the start or the load, runs out.
TEST(AddressSpaceLimit, ACheckThatDoesNotFitEndsWithStatusOneAndTheLimitNamed)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit in an address-space limit";
    std::string const limit_named = "the address-space limit (ulimit -v) of 500MB";
    for (char const* format : {"plain", "json"}) {
        ProgramResult const result =
            run_program({{"--format", format, "-q", fixture("too_many_states.csp")}, {}, {}, {}, gigabyte / 2});
        EXPECT_EQ(result.signal, 0) << format << ": " << result.err;
        EXPECT_EQ(result.status, 1) << format << ": " << result.err;
        EXPECT_TRUE(result.err.starts_with("Out of memory")) << format << ": " << result.err;
        EXPECT_NE(result.err.find(limit_named), std::string::npos) << format << ": " << result.err;
        EXPECT_NE(result.err.find("--refinement-storage-file-path"), std::string::npos) << format << ": " << result.err;
        if (std::string(format) == "plain")
            continue;
        DocumentSummary const summary = summarise_documents(format, result.out);
        ASSERT_TRUE(summary.parsed) << summary.problem << "\n" << result.out;
        std::vector<std::string> const outcomes = summary.outcomes("assertion");
        ASSERT_EQ(outcomes.size(), 1u) << result.out;
        EXPECT_TRUE(outcomes[0].starts_with("error: Out of memory")) << outcomes[0];
        EXPECT_NE(outcomes[0].find(limit_named), std::string::npos) << outcomes[0];
    }
}

} // namespace
} // namespace Corvane::Testing
