// Assertions of a loaded script become the CSPM session's assertion objects: kinds, models, options,
// texts, locations and the refusal of unknown partial-order-reduction modes; print statements evaluated
// as the file holds them.
#include <gmock/gmock.h>

#include "bridge_fixture.h"

namespace Corvane::CSPMBridge::Testing {
namespace {

const char* const header = "channel a, b\nP = a -> P\nQ = b -> Q\n";

class Assertions : public ::testing::Test {
protected:
    void SetUp() override { StandIns::instance().reset(); }
};

// The calls the stand-ins logged for one assertion line after the header.
std::vector<std::string> callsFor(const std::string& assertion, size_t* traceLength = nullptr)
{
    // Repeated here because a test calls this function several times; without it the result would
    // also hold the calls of the cases before.
    StandIns::instance().reset();
    BridgeSession session;
    EXPECT_EQ(session.loadString(header + assertion + "\n"), 0u) << session.error();
    std::vector<StandInAssertion*> made = session.assertions();
    EXPECT_EQ(made.size(), 1u) << assertion;
    // The size check above does not stop the test, so an empty list must be kept from being
    // indexed.
    if (traceLength && !made.empty()) {
        *traceLength = made[0]->traceLength;
        EXPECT_EQ(made[0]->handles.size(), 1 + *traceLength) << assertion; // the process, then each event
    }
    // The log is copied while the lock is held and before the session, declared earlier, is
    // destroyed.
    std::lock_guard lock(StandIns::instance().mutex);
    return StandIns::instance().calls;
}

TEST_F(Assertions, EachFormMakesItsObjectWithItsModelAndOptions)
{
    struct Case {
        const char* assertion;
        std::vector<std::string> calls;
    };
    // The number after a kind is the model as logged: T is 1, F 2, FD 3, R 4, RD 5, V 6, VD 7, and
    // 0 where the assertion names none. An option is logged after its assertion and a negation
    // after both.
    const Case cases[] = {
        {"assert P :[deadlock free]", {"deadlock free 0"}},
        {"assert P :[deadlock free [F]]", {"deadlock free 2"}},
        {"assert P :[divergence free [FD]]", {"livelock free 3"}},
        {"assert P :[deterministic [VD]]", {"deterministic 7"}},
        {"assert P [T= Q", {"refinement 1"}},
        {"assert P [F= Q :[tau priority]: {a}", {"refinement 2", "tau priority"}},
        {"assert P [R= Q", {"refinement 4"}},
        {"assert P [RD= Q", {"refinement 5"}},
        {"assert P [V= Q", {"refinement 6"}},
        {"assert P [VD= Q", {"refinement 7"}},
        {"assert not P [FD= Q :[tau priority]: {b}", {"refinement 3", "tau priority", "not 0"}},
        {"assert P :[has trace]: <>", {"has trace 0"}},
        {"assert P :[has trace [T]]: <a, a>", {"has trace 1"}},
        {"assert P [T= Q :[partial order reduce]", {"refinement 1", "partial order default"}},
        {"assert P [T= Q :[partial order reduce [fast]]", {"refinement 1", "partial order fast"}},
    };
    // Compares whole lists, so a surplus call or a different order fails too.
    for (const Case& c : cases)
        EXPECT_EQ(callsFor(c.assertion), c.calls) << c.assertion;
}

TEST_F(Assertions, ANegationHasItsOwnTextAndLocationAndOwnsTheInnerAssertion)
{
    BridgeSession session;
    ASSERT_EQ(session.loadString(std::string(header) + "\n\nassert not P [T= Q :[tau priority]: {a}\n"), 0u);
    std::vector<StandInAssertion*> made = session.assertions();
    ASSERT_EQ(made.size(), 1u);
    StandInAssertion* negation = made[0];
    ASSERT_EQ(negation->kind, "not");
    // Must stop the test on failure, as the lines below dereference the inner assertion.
    ASSERT_NE(negation->inner, nullptr);
    // The option belongs to the refinement inside, and the negation around it carries none.
    EXPECT_EQ(negation->inner->options, std::vector<std::string>{"tau priority"});
    EXPECT_TRUE(negation->options.empty());
    EXPECT_NE(negation->text.find("not"), std::string::npos) << negation->text;
    EXPECT_EQ(negation->inner->text.find("not"), std::string::npos) << negation->inner->text;
    EXPECT_NE(negation->location.find("<string>:6:"), std::string::npos) << negation->location;
}

TEST_F(Assertions, HasTracePassesOneHandlePerEvent)
{
    // Starts at a value neither trace has, so the 0 expected for the empty trace must really have
    // been written.
    size_t length = 9;
    callsFor("assert P :[has trace]: <>", &length);
    EXPECT_EQ(length, 0u);
    callsFor("assert P :[has trace]: <a, b, a>", &length);
    EXPECT_EQ(length, 3u);
}

TEST_F(Assertions, AnUnknownModeRefusesTheWholeCallWithAnErrorAtTheOption)
{
    // The option starts in column 16; a non-ASCII mode comes back whole.
    for (std::string mode : {"bogus", "schnéll→"}) {
        BridgeSession session;
        ASSERT_EQ(session.loadString(std::string(header) +
                                     "assert P :[deadlock free]\nassert P [T= Q :[partial order reduce [" + mode +
                                     "]]\n"),
                  0u)
            << mode;
        cspm_status status = 0;
        EXPECT_TRUE(session.assertions(&status).empty());
        EXPECT_EQ(status, 1u);
        std::string error = session.error();
        EXPECT_EQ(error.rfind("<string>:5:16-", 0), 0u) << error;
        EXPECT_NE(error.find(": " + mode + " is not a known mode for partial order reduction."), std::string::npos)
            << error;
        EXPECT_EQ(StandIns::instance().assertionsLive, 0);
    }
}

TEST_F(Assertions, AssertionsMadeBeforeARefusedModeAreFreed)
{
    StandIns::instance().refusedMode = "fast";
    BridgeSession session;
    ASSERT_EQ(session.loadString(std::string(header) +
                                 "assert P :[deadlock free]\nassert not P [T= Q :[partial order reduce [fast]]\n"),
              0u);
    cspm_status status = 0;
    session.assertions(&status);
    EXPECT_EQ(status, 1u);
    EXPECT_NE(session.error().find("fast is not a known mode"), std::string::npos);
    EXPECT_EQ(StandIns::instance().assertionsLive, 0);
}

TEST_F(Assertions, BeforeAnyLoadThereAreNone)
{
    BridgeSession session;
    // Both outputs start with marker values, which shows that the count is set to 0 while the
    // array pointer is left alone.
    void** array = reinterpret_cast<void**>(0x1);
    uint32_t count = 7;
    EXPECT_EQ(cspm_session_file_get_assertions(session.handle(), nullptr, &array, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(array, reinterpret_cast<void**>(0x1));
    EXPECT_TRUE(session.printStatements().empty());
}

// A print statement is evaluated from the file's own expression: its value, or an error (when it is
// evaluated or printed) located at the statement's line of the file; an index beyond the file's
// statements fails.
TEST_F(Assertions, PrintStatementsAreEvaluatedAsTheFileHoldsThem)
{
    BridgeSession session;
    ASSERT_EQ(session.loadString("x = 1\nprint 1 + 2\n\nprint head(<>)\n"), 0u) << session.error();
    auto printed = [&](uint32_t index) {
        cspm_handle value = nullptr;
        // A failed evaluation leaves its error with the session, whereas a failed printing below
        // leaves it with the thread handle.
        if (cspm_session_evaluate_print_statement(session.handle(), index, &value) != 0)
            return "error " + session.error();
        cspm_char* text = nullptr;
        cspm_status const status = cspm_session_thread_evaluate_value(session.thread(), value, nullptr, &text);
        // Freed before the status is looked at, so the value is released on both paths.
        cspm_free_stable_pointer(value);
        return status != 0 ? "error " + session.threadError() : takeText(text);
    };
    EXPECT_EQ(printed(0), "3");
    std::string const error = printed(1);
    EXPECT_THAT(error, ::testing::StartsWith("error <string>:4:"));
    EXPECT_THAT(error, ::testing::Not(::testing::HasSubstr("<interactive>")));
    // The file has statements 0 and 1, so 2 is the first index beyond them.
    EXPECT_THAT(printed(2), ::testing::StartsWith("error "));
}

} // namespace
} // namespace Corvane::CSPMBridge::Testing
