// The evaluation entry points: types, parsing processes, interactive statements, printed values, events
// and event sets, the operands of a process, and cancellation of an evaluation.
#include <chrono>
#include <functional>

#include <gmock/gmock.h>

#include "bridge_fixture.h"
#include "native/marshalling.h"
#include "scriptfront/evaluation/value_printer.h"

namespace Corvane::CSPMBridge::Testing {
namespace {

using ::testing::HasSubstr;

// Types text as interactive statements and passes the resulting value handles to the evaluation
// calls on the per-thread handle. Statements go to the session, so their errors are in error(),
// while those of evaluation are in threadError().
class EntryPoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandIns::instance().reset();
        // P and Q only name the next process, which gives a chain of calls ending at R. spin
        // counts upwards, so spin(0) does not reach its k < 0 case and serves as an evaluation
        // without end.
        ASSERT_EQ(session_.loadString("channel c : {0..2}\nchannel a\nP = Q\nQ = R\nR = a -> STOP\n"
                                      "spin(k) = if k < 0 then 0 else spin(k + 1)\n"),
                  0u)
            << session_.error();
    }
    void TearDown() override { StandIns::instance().reset(); }

    // The defaults show which outputs a call left alone: a kind still at -1 means that no
    // statement was recognised.
    struct Statement {
        cspm_status status = 0;
        int32_t kind = -1;
        void* assertion = nullptr;
        cspm_handle value = nullptr;
    };
    // The caller owns what comes back and must free the value handle or the assertion.
    Statement statement(const std::string& text)
    {
        Statement s;
        s.status = cspm_session_process_interactive_statement(nullptr, session_.handle(), utf32(text).c_str(), &s.kind,
                                                              &s.assertion, &s.value);
        return s;
    }
    // The value of an expression typed as a statement, printed.
    std::string evaluate(const std::string& expression, void* canceller = nullptr, cspm_status* status = nullptr)
    {
        Statement s = statement(expression);
        EXPECT_EQ(s.status, 0u) << session_.error();
        cspm_char* text = nullptr;
        cspm_status result = cspm_session_thread_evaluate_value(session_.thread(), s.value, canceller, &text);
        cspm_free_stable_pointer(s.value);
        if (status)
            *status = result;
        // A null text, as after a cancelled evaluation, is kept apart from an empty one by
        // returning (none).
        return text ? takeText(text) : "(none)";
    }
    std::vector<void*> eventSet(const std::string& expression)
    {
        Statement s = statement(expression);
        void** events = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(cspm_session_evaluate_expression_to_event_set(session_.thread(), s.value, nullptr, &events, &count),
                  0u);
        cspm_free_stable_pointer(s.value);
        // The pointers are copied in the order given, and then only the array is freed, not the
        // events.
        std::vector<void*> out(events, events + count);
        std::free(events);
        return out;
    }

    BridgeSession session_;
};

TEST_F(EntryPoints, TypesOfExpressions)
{
    cspm_char* type = nullptr;
    ASSERT_EQ(cspm_session_expression_type(session_.handle(), U"{1}", &type), 0u) << session_.error();
    EXPECT_EQ(takeText(type), "{Int}");
    // Cleared after the first text was taken, so that a null below shows that the failing call
    // wrote nothing.
    type = nullptr;
    EXPECT_EQ(cspm_session_expression_type(session_.handle(), U"1 + true", &type), 1u);
    EXPECT_EQ(type, nullptr);
    EXPECT_FALSE(session_.error().empty());
}

TEST_F(EntryPoints, ParsingAProcess)
{
    cspm_handle process = nullptr;
    // The expression is well typed but is an Int and not a process, so it is refused at parsing,
    // before any evaluation.
    EXPECT_EQ(cspm_session_parse_process(session_.handle(), U"1 + 1", &process), 1u);
    EXPECT_EQ(process, nullptr);
    EXPECT_THAT(session_.error(), HasSubstr("Int"));
    // A process whose evaluation fails parses; the failure comes when the process is first needed.
    process = session_.parseProcess("if head(<>) == 1 then STOP else SKIP");
    ASSERT_NE(process, nullptr) << session_.error();
    cspm_handle* operands = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(cspm_session_thread_process_get_arguments(session_.thread(), process, nullptr, &operands, &count), 1u);
    EXPECT_EQ(operands, nullptr);
    EXPECT_FALSE(session_.threadError().empty());
    cspm_free_stable_pointer(process);
}

TEST_F(EntryPoints, InteractiveStatementsOfTheThreeKinds)
{
    // The kind tells which output is filled: 0 for an expression with a value, 1 for an assertion,
    // and 2 for a declaration, which gives no value.
    Statement expression = statement("1 + 1");
    EXPECT_EQ(expression.status, 0u);
    EXPECT_EQ(expression.kind, 0);
    EXPECT_NE(expression.value, nullptr);
    EXPECT_EQ(expression.assertion, nullptr);
    cspm_free_stable_pointer(expression.value);

    Statement assertion = statement("assert STOP :[deadlock free]");
    EXPECT_EQ(assertion.status, 0u) << session_.error();
    EXPECT_EQ(assertion.kind, 1);
    EXPECT_EQ(assertion.value, nullptr);
    ASSERT_NE(assertion.assertion, nullptr);
    EXPECT_EQ(static_cast<StandInAssertion*>(assertion.assertion)->kind, "deadlock free");
    // This assertion did not come through the session's assertions(), so the test has to free it.
    csp_assertion_free(assertion.assertion);

    Statement declaration = statement("f(x) = x + 40");
    EXPECT_EQ(declaration.kind, 2);
    EXPECT_EQ(declaration.value, nullptr);
    // The declaration has changed the session: a later statement sees f and gets 2 + 40.
    EXPECT_EQ(evaluate("f(2)"), "42");

    Statement broken = statement("1 + true");
    EXPECT_EQ(broken.status, 1u);
    EXPECT_EQ(broken.kind, -1);
    EXPECT_FALSE(session_.error().empty());
}

TEST_F(EntryPoints, PrintedValues)
{
    EXPECT_EQ(evaluate("{}"), "{}");
    EXPECT_EQ(evaluate("{3, 1, 2}"), "{1, 2, 3}");
    EXPECT_EQ(evaluate("<c.1>"), "<c.1>");
}

TEST_F(EntryPoints, EventsAndEventSetsAreTheAllocatorsObjects)
{
    // Both spellings must give the same pointers in the same order, c.0 before c.2. That is why
    // first[1] can stand for c.2 when the single event is compared with it below.
    std::vector<void*> first = eventSet("{c.2, c.0}"), second = eventSet("{c.0, c.2}");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(static_cast<StandInObject*>(first[0])->text, "c.0");

    Statement s = statement("c.2");
    void* event = nullptr;
    EXPECT_EQ(cspm_session_evaluate_expression_to_event(session_.thread(), s.value, nullptr, &event), 0u);
    EXPECT_EQ(event, first[1]);
    cspm_free_stable_pointer(s.value);

    s = statement("1");
    void** events = nullptr;
    uint32_t count = 0;
    // The number is a valid statement, so the failure belongs to the evaluation call and its
    // message is on the per-thread handle.
    EXPECT_EQ(cspm_session_evaluate_expression_to_event_set(session_.thread(), s.value, nullptr, &events, &count), 1u);
    EXPECT_THAT(session_.threadError(), HasSubstr("Expected a set"));
    cspm_free_stable_pointer(s.value);
}

TEST_F(EntryPoints, TheOperandOfACallIsTheBodyOfTheLastCallOfItsChain)
{
    cspm_handle process = session_.parseProcess("P");
    cspm_handle* operands = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(cspm_session_thread_process_get_arguments(session_.thread(), process, nullptr, &operands, &count), 0u);
    ASSERT_EQ(count, 1u);
    // The chain P, Q, R is followed to its end, and the one operand is the body of R, not the name
    // R.
    EXPECT_EQ(ScriptFront::printValue(readValueHandle(operands[0]).forced()), "a -> STOP");
    cspm_free_stable_pointer(operands[0]);
    // The operands are handles of their own, freed one by one; the array that held them is freed
    // separately.
    std::free(operands);
    cspm_free_stable_pointer(process);

    process = session_.parseProcess("R ; a -> STOP");
    ASSERT_EQ(cspm_session_thread_process_get_arguments(session_.thread(), process, nullptr, &operands, &count), 0u);
    ASSERT_EQ(count, 2u);
    // Under an operator the operand stays a call: the sequential composition lists R itself and
    // does not open it.
    EXPECT_EQ(ScriptFront::printValue(readValueHandle(operands[0]).forced()), "R");
    for (uint32_t i = 0; i < count; ++i)
        cspm_free_stable_pointer(operands[i]);
    std::free(operands);
    cspm_free_stable_pointer(process);
}

TEST_F(EntryPoints, ACyclicChainOfNamesIsAnErrorNotASpin)
{
    // A chain that comes back to itself ends with an error wherever it is followed: listing the operands,
    // converting the top node, building the whole graph.
    ASSERT_EQ(session_.loadString("X = Y\nY = X\n"), 0u) << session_.error();
    // Used by the third walk alone, which builds the whole graph.
    StandInCompiler compiler;
    StandInTask task;
    const std::function<cspm_status(cspm_handle)> walks[] = {
        [&](cspm_handle process) {
            cspm_handle* operands = nullptr;
            uint32_t count = 0;
            return cspm_session_thread_process_get_arguments(session_.thread(), process, nullptr, &operands, &count);
        },
        [&](cspm_handle process) {
            void* made = nullptr;
            return cspm_session_thread_construct_process_top_level(session_.thread(), nullptr, process, nullptr, &made);
        },
        [&](cspm_handle process) {
            void* made = nullptr;
            return cspm_session_thread_recursively_construct_process(session_.thread(), nullptr, &compiler, &task,
                                                                     cspm_clone_stable_pointer(process), nullptr,
                                                                     &made); // takes the handle over
        },
    };
    // Parsing X succeeds because the names are not followed there; the cycle X, Y, X shows only
    // when a walk runs. The handle stays with this loop, which is why the walk that takes its
    // handle over is given a clone.
    for (const auto& walk : walks) {
        cspm_handle process = session_.parseProcess("X");
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(walk(process), 1u);
        EXPECT_THAT(session_.threadError(), HasSubstr("itself"));
        cspm_free_stable_pointer(process);
    }
    EXPECT_EQ(StandIns::instance().processesLive, 0);
}

TEST_F(EntryPoints, ACancellerFiredDuringAnExpensiveEvaluationEndsItWithoutOutput)
{
    TestCanceller canceller;
    canceller.firesAtPoll = 2; // one poll interval into the evaluation
    // Starts as a failure, so the 0 expected below must have been written by the call: a cancelled
    // evaluation reports success and gives no text.
    cspm_status status = 1;
    std::string text = evaluate("spin(0)", &canceller, &status);
    // Taken at once on return, so the checks that follow do not count towards the delay.
    auto const returned = std::chrono::steady_clock::now();
    // Checked first because the firing time means something only if the canceller fired.
    ASSERT_TRUE(canceller.fired.load());
    auto elapsed = returned - canceller.firedAt;
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(text, "(none)");
    // The next 100 ms poll of the canceller, then the evaluator's next check: about 100 ms on an idle
    // machine. The bound only tells a hang (the evaluation has no end) from a loaded machine.
    EXPECT_LT(elapsed, std::chrono::seconds(60))
        << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    EXPECT_EQ(evaluate("1 + 2"), "3"); // the session goes on
}

} // namespace
} // namespace Corvane::CSPMBridge::Testing
