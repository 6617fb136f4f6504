// The runners: what the session cell receives on success and failure, the stored error and warnings,
// cancellation of long evaluations, and the fatal stop.
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <gmock/gmock.h>

#include "bridge_fixture.h"
#include "native/native_session.h"
#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/evaluation/environment.h"

namespace Corvane::CSPMBridge::Testing {
namespace {

using ScriptFront::FrontEndError;

// GoogleTest builds a new fixture object for each test, so session_ and whatever a test does to it
// never reach the next one.
class Runners : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandIns::instance().reset();
        // spin(0) counts upwards from 0, so k < 0 does not stop it early. A load that does not
        // return 0 is a fatal failure here, and the test body is then skipped.
        ASSERT_EQ(session_.loadString("n = 100000000\nspin(k) = if k < 0 then 0 else spin(k + 1)\n"), 0u)
            << session_.error();
    }
    // Returned by value, so a test can hold the record from before a run and compare it with a
    // later one.
    NativeSession record() { return sessionCell(session_.handle())->read(); }
    // An evaluation that never ends unless cancelled (or out of stack).
    void longEvaluation(SessionAction& action, const ScriptFront::CancellationFlag* flag, std::string* out)
    {
        // The flag is handed only to the printing, not to the making of the value. The string is
        // assigned after printEvaluated returns, so an evaluation left by an exception leaves the
        // caller's string as it was.
        ScriptFront::Value value = session_.value("spin(0)");
        *out = ScriptFront::printEvaluated(action.getSession().evaluator, value, flag);
    }

    BridgeSession session_;
};

// The action replaces the session and adds a warning before it throws, so there are two changes
// that must not reach the stored record.
TEST_F(Runners, AFailedActionLeavesTheRecordAsItWasApartFromTheError)
{
    ScriptFront::Session before = record().cspmSession;
    cspm_status status = runSession(session_.handle(), [](SessionAction& action) {
        // Without this replacement the evaluator comparison below would hold trivially.
        action.setSession(ScriptFront::newCSPMSession());
        action.handleWarnings({ScriptFront::ErrorMessage{std::nullopt, "dropped"}});
        throw FrontEndError::panic("failed on purpose");
    });
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(record().cspmSession.evaluator, before.evaluator);
    EXPECT_TRUE(record().warnings.empty());
    // Only the end of the message is matched, because other text precedes the panic's own words.
    EXPECT_THAT(session_.error(), ::testing::EndsWith(": failed on purpose"));
}

TEST_F(Runners, OtherFailuresBecomeFrontEndPanics)
{
    // A std::runtime_error is not the front end's error type, yet it must give the same status 1
    // and keep its text at the end of the stored error.
    EXPECT_EQ(runSession(session_.handle(), [](SessionAction&) { throw std::runtime_error("not ours"); }), 1u);
    EXPECT_THAT(session_.error(), ::testing::EndsWith(": not ours"));
}

TEST_F(Runners, OnlyTheLastWarningsAreHandedOut)
{
    // The second call must replace the first one's list, not append to it: one warning is left,
    // and it is the later one.
    runSession(session_.handle(), [](SessionAction& action) {
        action.handleWarnings({ScriptFront::ErrorMessage{std::nullopt, "first"}});
        action.handleWarnings({ScriptFront::ErrorMessage{std::nullopt, "second"}});
    });
    std::vector<std::string> warnings = session_.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("second"), std::string::npos);
}

TEST_F(Runners, WithoutACancellerTheActionRunsToItsEnd)
{
    std::string out;
    EXPECT_EQ(runSession(session_.handle(),
                         [&](SessionAction& action) {
                             // The null canceller still goes through allowCancellation, and the
                             // work passes on whatever flag it is given. Both the printed value
                             // and the warning set through the inner action must survive.
                             allowCancellation(
                                 action, nullptr, [&](SessionAction& work, const ScriptFront::CancellationFlag* flag) {
                                     out = ScriptFront::printEvaluated(work.getSession().evaluator,
                                                                       session_.value("n + 1"), flag);
                                     work.handleWarnings({ScriptFront::ErrorMessage{std::nullopt, "kept"}});
                                 });
                         }),
              0u);
    // n is 100000000, so n + 1 prints as 100000001.
    EXPECT_EQ(out, "100000001");
    EXPECT_EQ(session_.warnings().size(), 1u);
}

TEST_F(Runners, ACancellerFiredDuringALongEvaluationAbandonsIt)
{
    TestCanceller canceller;
    std::string out;
    std::chrono::steady_clock::time_point fired;
    cspm_status status = runSession(session_.handle(), [&](SessionAction& action) {
        allowCancellation(action, &canceller, [&](SessionAction& work, const ScriptFront::CancellationFlag* flag) {
            work.handleWarnings({ScriptFront::ErrorMessage{std::nullopt, "not kept"}});
            // The time is taken just before firing, so the measured span covers the wait for the
            // cancellation to be noticed and the unwinding, not the set-up.
            fired = std::chrono::steady_clock::now();
            // Set before the evaluation starts, so every later poll of this canceller answers 1.
            canceller.fired = true;
            longEvaluation(work, flag, &out);
        });
    });
    auto elapsed = std::chrono::steady_clock::now() - fired;
    // Being cancelled is not a failure: the status is 0, while the output stays empty and the
    // warning set before the evaluation is dropped.
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(session_.warnings().empty());
    // A 100 ms poll and the evaluator's own checks on an idle machine (the uncancelled evaluation takes
    // seconds, and gives its result). The bound only tells a hang from a loaded machine.
    EXPECT_LT(elapsed, std::chrono::seconds(60))
        << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // The session must still be usable after an abandoned evaluation.
    EXPECT_EQ(session_.loadString("m = 1\n"), 0u);
}

TEST_F(Runners, ACancellerFiredAfterTheWorkFinishedKeepsTheResult)
{
    TestCanceller canceller;
    std::string out;
    cspm_status status = runSession(session_.handle(), [&](SessionAction& action) {
        allowCancellation(action, &canceller, [&](SessionAction& work, const ScriptFront::CancellationFlag* flag) {
            out = ScriptFront::printEvaluated(work.getSession().evaluator, session_.value("n"), flag);
            work.handleWarnings({ScriptFront::ErrorMessage{std::nullopt, "kept"}});
            // Fired as the last step of the work, when the value is printed and the warning set.
            // Nothing is left to abandon, so the result must be kept.
            canceller.fired = true;
        });
    });
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(out, "100000000");
    EXPECT_EQ(session_.warnings().size(), 1u);
}

TEST(FatalStop, AFailureWhereNoneIsAllowedEndsTheProcessOnStandardError)
{
    // This style runs the test binary again for the child instead of only forking, which matters
    // when other threads may exist at the time of the fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs only in the child, so the session is made there as well. The parentheses
    // are escaped because the expected text is a regular expression, and [^\n]* admits whatever
    // precedes the message on its line.
    EXPECT_DEATH(
        {
            cspm_handle session = cspm_new_session(0);
            runSessionNoErrors(session, [](SessionAction&) { throw FrontEndError::panic("broken on purpose"); });
        },
        "panic\\(noErrors\\): an unexpected error occurred: \n[^\n]*broken on purpose\nTerminating\n");
}

TEST(FatalStop, NoExceptionLeavesAnEntryPoint)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(cspm_session_new_threaded(nullptr), "cspm_session_new_threaded: .*\nTerminating");
    // A handle that is no session, given to entry points of each kind of runner, is the fatal stop too.
    struct Case {
        const char* entryPoint;
        std::function<void()> call;
    };
    // The output pointers are valid locals in each call, which leaves the null handle as the only
    // bad argument.
    const Case cases[] = {
        {"cspm_session_load_file_from_string",
         [] { cspm_session_load_file_from_string(nullptr, U"a.csp", U"x = 1\n"); }},
        {"cspm_file_get_print_statements",
         [] {
             cspm_char** texts = nullptr;
             uint32_t count = 0;
             cspm_file_get_print_statements(nullptr, &texts, &texts, &count);
         }},
        {"cspm_session_bound_names",
         [] {
             cspm_char** names = nullptr;
             uint32_t count = 0;
             cspm_session_bound_names(nullptr, &names, &count);
         }},
        {"cspm_get_tau", [] { cspm_get_tau(nullptr); }},
    };
    // Each case dies in a child of its own, so one abort does not stop the loop. EXPECT_DEATH
    // would accept any failing exit; this form insists on SIGABRT, and the entry point's name
    // labels a failure.
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), ::testing::KilledBySignal(SIGABRT), "\nTerminating\n") << c.entryPoint;
}

} // namespace
} // namespace Corvane::CSPMBridge::Testing
