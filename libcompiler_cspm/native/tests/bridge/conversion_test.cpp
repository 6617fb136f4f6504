// The conversion of one node of a process value: every operator in its accepted form becomes the
// compiler object of its kind with its data and operand count; other forms, model_compress and values
// the compiler cannot take are refused before anything is made; every compression descriptor gives its
// compression; one event is one object wherever it occurs.
#include <gmock/gmock.h>

#include "bridge_fixture.h"
#include "native/marshalling.h"
#include "native/native_session.h"
#include "native/process_conversion.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/processes/process.h"

namespace Corvane::CSPMBridge::Testing {
namespace {

using ScriptFront::Value;
using ::testing::HasSubstr;

// Gives the tables below their operands P and Q, plain events for alphabets and hiding, and a
// channel with the three events d.0, d.1 and d.2 for mappings and event sets.
const char* const script = R"(
channel a, b, e
channel d : {0..2}
P = a -> STOP
Q = b -> STOP
)";

// Turns an expression into a process handle and converts only its top node on the session's
// per-thread handle. The three topLevel overloads end in the one that takes a handle, so status,
// error and handle are treated alike whether a test starts from text or from a value built by
// hand.
class Conversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandIns::instance().reset();
        ASSERT_EQ(session_.loadString(script), 0u) << session_.error();
    }
    void TearDown() override { StandIns::instance().reset(); }

    // The top node of an expression's process, converted alone; null (and `error` set) on failure.
    void* topLevel(cspm_handle process, std::string* error)
    {
        void* made = nullptr;
        cspm_status status =
            cspm_session_thread_construct_process_top_level(session_.thread(), nullptr, process, nullptr, &made);
        // The handle is used up on success and on failure alike, so a caller must not free it or
        // pass it again.
        cspm_free_stable_pointer(process);
        if (status != 0) {
            *error = session_.threadError();
            return nullptr;
        }
        return made;
    }
    void* topLevel(const std::string& expression, std::string* error)
    {
        cspm_handle process = session_.parseProcess(expression);
        EXPECT_NE(process, nullptr) << expression << ": " << session_.error();
        return process ? topLevel(process, error) : nullptr;
    }
    // A process value made directly, converted alone.
    void* topLevel(const Value& process, std::string* error) { return topLevel(valueHandle(process), error); }
    Value value(const std::string& expression)
    {
        // The session hands the value out unevaluated. Forcing it fully here means a later
        // conversion has no evaluation left to do on it, which the cancellation test relies on.
        Value v = session_.value(expression);
        ScriptFront::runEvaluation(sessionCell(session_.handle())->read().cspmSession.evaluator,
                                   [&] { v = ScriptFront::deepForce(v); });
        return v;
    }

    BridgeSession session_;
};

TEST_F(Conversion, EveryOperatorInItsAcceptedFormBecomesItsCompilerObject)
{
    struct Case {
        const char* expression;
        const char* made; // kind(data;) as the stand-in describes it, operands not attached
        uint32_t arguments;
    };
    // The text before the semicolon is the node's own data, and the last column is the operand
    // count. For example, d?x -> STOP carries the set of its three events but has one operand, the
    // replicated internal choice over {0, 1, 2} has three operands and no data, and STOP is an
    // external choice of none. The plain BUFFER has null in both places where SIGNAL_BUFFER has
    // its events a and b.
    const Case cases[] = {
        {"P [{a} || {b}] Q", "alphabetised parallel({a} {b};)", 2},
        {"BUFFER(3, {(d.0, d.1)})", "lazy buffer(3 {d.0 <- d.1} null null;)", 0},
        {"WEAK_BUFFER(2, a, {(d.0, d.1)})", "lazy buffer(2 {d.0 <- d.1} a null;)", 0},
        {"SIGNAL_BUFFER(2, a, b, {(d.0, d.1)})", "lazy buffer(2 {d.0 <- d.1} a b;)", 0},
        {"CHAOS({a, b})", "chaos({a, b};)", 0},
        {"P [| {a} |> Q", "exception({a};)", 2},
        {"P [] Q", "external choice(;)", 2},
        {"|~| x : {0, 1, 2} @ d.x -> STOP", "internal choice(;)", 3},
        {"P [| {a} |] Q", "generalised parallel({a};)", 2},
        {"P \\ {a}", "hiding({a};)", 1},
        {"P |~| Q", "internal choice(;)", 2},
        {"P /\\ Q", "interrupt(;)", 2},
        {"P ||| Q", "interleave(;)", 2},
        {"P [a <-> b] Q", "linked parallel({a <- b};)", 2},
        {"normal(P)", "compressed(normalise;)", 1},
        {"a -> P", "prefix(a;)", 1},
        {"d?x -> STOP", "event-set prefix({d.0, d.1, d.2};)", 1},
        {"P |\\ {a}", "project({a};)", 1},
        {"P [[a <- b]]", "rename({a <- b};)", 1},
        {"RUN({a})", "run({a};)", 0},
        {"P ; Q", "sequential composition(;)", 2},
        {"P [> Q", "sliding choice(;)", 2},
        {"P [+ {a} +] Q", "synchronising external choice({a};)", 2},
        {"P /+ {a} +\\ Q", "synchronising interrupt({a};)", 2},
        {"STOP", "external choice(;)", 0},
    };
    for (const Case& c : cases) {
        std::string error;
        // The reference is dropped at the end of each round, which destroys the process; the count
        // of live processes after the loop depends on it.
        ProcessRef made(topLevel(c.expression, &error));
        ASSERT_TRUE(made.get()) << c.expression << ": " << error;
        EXPECT_EQ(made->describe(), c.made) << c.expression;
        EXPECT_EQ(made->arguments, c.arguments) << c.expression;
        EXPECT_FALSE(made->argumentsSet) << c.expression;
    }
    EXPECT_EQ(StandIns::instance().processesLive, 0); // named processes aside, nothing was kept
}

// P and Q are bodies that only name another process, so the chain P, Q, R is followed to R, the
// first whose body is an operator. The object is named after R, and converting R directly gives
// the same pointer.
TEST_F(Conversion, ACallBecomesTheNamedProcessOfTheLastNameOfItsChain)
{
    ASSERT_EQ(session_.loadString("channel a\nP = Q\nQ = R\nR = a -> STOP\n"), 0u) << session_.error();
    std::string error;
    void* p = topLevel("P", &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(static_cast<StandInProcess*>(p)->describe(), "named R");
    EXPECT_EQ(topLevel("R", &error), p); // one named process per name
}

TEST_F(Conversion, FormsTheCompilerDoesNotTakeAreRefusedAndNothingIsMade)
{
    Value p = value("P"), q = value("Q");
    // The operators themselves are accepted in the table above; what is refused is the pairing
    // with the form. Interleave comes here as a two-operand and as a one-operand node, and the
    // prefix has two operands where a -> P has one.
    const Value cases[] = {
        ScriptFront::makeProcess(ScriptFront::ProcessOperatorKind::Interleave, ScriptFront::ProcessForm::TwoOperand,
                                 {p, q}),
        ScriptFront::makeProcess(ScriptFront::ProcessOperatorKind::Prefix, ScriptFront::ProcessForm::TwoOperand, {p, q},
                                 {value("a")}),
        ScriptFront::makeProcess(ScriptFront::ProcessOperatorKind::Interleave, ScriptFront::ProcessForm::OneOperand,
                                 {p}),
    };
    // Read after the values are built, so that only objects made by the refused conversions could
    // change the count.
    int made = StandIns::instance().objectsMade;
    for (const Value& process : cases) {
        std::string error;
        EXPECT_EQ(topLevel(process, &error), nullptr);
        EXPECT_THAT(error, HasSubstr("Unsupported process " + ScriptFront::printValue(process)));
    }
    EXPECT_EQ(StandIns::instance().processesLive, 0);
    EXPECT_EQ(StandIns::instance().objectsMade, made); // not even an event
}

TEST_F(Conversion, EveryCompressionDescriptorGivesItsCompression)
{
    struct Case {
        const char* expression;
        std::vector<std::string> calls;
        const char* compression;
    };
    // The calls are listed in the order the compiler receives them. Most descriptors need a single
    // call, but prioritise first opens a sequence, then adds one set at a time, {a} before {b, e},
    // and only then makes the compression. Some names differ between the two sides: deter becomes
    // determinise, and explicate becomes enumerate.
    const Case cases[] = {
        {"chase(P)", {"chase"}, "chase"},
        {"dbisim(P)", {"dbisim"}, "dbisim"},
        {"deter(P)", {"determinise"}, "determinise"},
        {"diamond(P)", {"diamond"}, "diamond"},
        {"explicate(P)", {"enumerate"}, "enumerate"},
        {"lazyenumerate(P)", {"lazy enumerate"}, "lazy enumerate"},
        {"failure_watchdog(P, {a, b}, e)", {"failure watchdog"}, "failure watchdog {a, b} e"},
        {"normal(P)", {"normalise"}, "normalise"},
        {"prioritise(P, <{a}, {b, e}>)",
         {"new set sequence", "set {a}", "set {b, e}", "prioritise"},
         "prioritise {a} {b, e}"},
        // (b, a): b lies below a, so a goes first to the compiler, which takes (higher, lower).
        {"prioritisepo(P, {(b, a), (e, a)})",
         {"new pair sequence", "pair a b", "pair a e", "prioritisepo"},
         "prioritisepo (a, b) (a, e)"},
        {"sbisim(P)", {"sbisim"}, "sbisim"},
        {"tau_loop_factor(P)", {"tau loop factor"}, "tau loop factor"},
        {"trace_watchdog(P, {a}, e)", {"trace watchdog"}, "trace watchdog {a} e"},
        {"wbisim(P)", {"wbisim"}, "wbisim"},
    };
    for (const Case& c : cases) {
        // The log grows across conversions, so it is emptied for each case to hold that case's
        // calls alone.
        StandIns::instance().compressionCalls.clear();
        std::string error;
        ProcessRef made(topLevel(c.expression, &error));
        ASSERT_TRUE(made.get()) << c.expression << ": " << error;
        EXPECT_EQ(made->kind, "compressed") << c.expression;
        EXPECT_EQ(made->compression, c.compression) << c.expression;
        EXPECT_EQ(StandIns::instance().compressionCalls, c.calls) << c.expression;
    }
}

TEST_F(Conversion, ModelCompressAndValuesTheCompilerCannotTakeAreRefusedBeforeAnyCallback)
{
    using K = ScriptFront::ProcessOperatorKind;
    using F = ScriptFront::ProcessForm;
    // The values are evaluated up front, so the cases below fail in the conversion's own checks
    // and not while an operand is being evaluated.
    Value p = value("P"), q = value("Q"), events = value("{a}");
    struct Case {
        Value process;
        const char* error;
    };
    // The capacity is 1 shifted left by 32, which is 4294967296; its low 32 bits are all zero, so
    // narrowing it would give a buffer of capacity 0. The parallel has two processes but one
    // alphabet, and the prioritise has an empty sequence. Each message must name the offending
    // detail, which shows that the intended check refused the value.
    const Case cases[] = {
        {value("model_compress(P)"), "model_compress is not a supported compression."},
        // A capacity beyond 32 bits would wrap.
        {ScriptFront::makeProcess(K::LazyBuffer, F::NOperand, {},
                                  {Value::integer(int64_t(1) << 32), value("{(d.0, d.1)}")}),
         "has the capacity 4294967296"},
        // Alphabets and processes must pair up.
        {ScriptFront::makeProcess(K::AlphabetisedParallel, F::NOperand, {p, q}, {events}),
         "of 2 processes has 1 alphabets ({a})"},
        // A prioritise with no sets of events.
        {ScriptFront::makeCompressed(ScriptFront::CompressionKind::Prioritise, {ScriptFront::emptySeq()}, p),
         "has no sets of events to order"},
    };
    for (const Case& c : cases) {
        StandIns::instance().compressionCalls.clear();
        std::string error;
        EXPECT_EQ(topLevel(c.process, &error), nullptr) << c.error;
        EXPECT_THAT(error, HasSubstr(c.error));
        // An empty log shows that the refusal came before the first compression call, not after a
        // sequence had been started.
        EXPECT_TRUE(StandIns::instance().compressionCalls.empty()) << c.error;
        EXPECT_EQ(StandIns::instance().processesLive, 0) << c.error;
    }
}

TEST_F(Conversion, OneEventIsOneObjectWhereverItOccurs)
{
    // The order matters: a -> P comes first because it needs the event a alone, and the count is
    // read right after it. The other three use a again and add only b.
    std::vector<std::string> expressions{"a -> P", "P \\ {a, b}", "P [a <-> b] Q", "CHAOS({a})"};
    int events = 0;
    for (const std::string& expression : expressions) {
        std::string error;
        ProcessRef made(topLevel(expression, &error));
        ASSERT_TRUE(made.get()) << error;
        if (expression == "a -> P")
            events = StandIns::instance().eventsMade;
    }
    EXPECT_EQ(events, 1);
    // The processes are released at the end of each round, yet the total stays at two, so an event
    // is not made again for a later process.
    EXPECT_EQ(StandIns::instance().eventsMade, 2); // a and b, each made once
}

// The events of a large set are looked up with cancellation heard: with the set already evaluated, the
// lookups are what is cancelled, and nothing is made.
TEST_F(Conversion, ACancelledConversionOfALargeEventSetStopsWithNothingMade)
{
    // The range 0..99999 gives 100000 events, enough that a cancelled run can be told from a
    // finished one by the number of events made.
    ASSERT_EQ(session_.loadString("channel big : {0..99999}\n"), 0u) << session_.error();
    Value run = value("RUN({|big|})");
    // The conversion is called directly on the session's record and not through the flat
    // interface, so the cancellation reaches the test as an exception.
    NativeSession record = sessionCell(session_.handle())->read();
    ScriptFront::CancellationFlag cancelled;
    // Set before the run starts, so the first check that looks at the flag ends the work.
    cancelled.cancel();
    void* made = nullptr;
    EXPECT_THROW(ScriptFront::runEvaluation(
                     record.cspmSession.evaluator,
                     [&] { constructProcessTopLevel(nullptr, run, [&](void* p) { made = p; }, record); }, &cancelled),
                 ScriptFront::EvaluationCancelled);
    EXPECT_EQ(made, nullptr);
    // The bound is the full size of the set, not zero: some events may be made before the flag is
    // first looked at, but not all of them.
    EXPECT_LT(StandIns::instance().eventsMade, 100000);
    EXPECT_EQ(StandIns::instance().processesLive, 0);
}

TEST_F(Conversion, AnEventThatFailsToEvaluateEndsTheConversionWithNothingMade)
{
    ASSERT_EQ(session_.loadString("channel d : {0..2}\nP(n) = d.n -> STOP\n"), 0u) << session_.error();
    std::string error;
    cspm_handle body = nullptr;
    // The sum is 5, outside the channel's range 0..2. The expression is well typed, so parsing
    // succeeds and the failure appears only when the conversion evaluates the event. topLevel then
    // frees the handle.
    ASSERT_EQ(cspm_session_parse_process(session_.handle(), U"d.(1 + 4) -> STOP", &body), 0u) << session_.error();
    EXPECT_EQ(topLevel(body, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(StandIns::instance().processesLive, 0);
}

} // namespace
} // namespace Corvane::CSPMBridge::Testing
