// Evaluation errors: the span of the failing expression and the message; loops, deep recursion,
// stack traces, and a failed load after a good one.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "evaluator_fixture.h"
#include "scriptfront/evaluation/stable_handle.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/syntax/error.h"
#include "scriptfront/syntax/large_stack.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

using ScriptFront::FrontEndError;
using ScriptFront::Testing::Script;

namespace {

const char* const errorsScript = R"(
channel d : {0..1}
channel big : {0..100000000}
datatype Tree = Leaf | Node.Tree.Tree
f(<x>) = x
x = x + 1
y = z
z = y + 1
inf(n) = 1 + inf(n + 1)
count(0) = 0
count(n) = 1 + count(n - 1)
sum(<>) = 0
sum(<v>^vs) = v + sum(vs)
)";

// A small evaluation stack, so that exhausting it is quick.
ScriptFront::EvaluatorOptions smallStack()
{
    ScriptFront::EvaluatorOptions options;
    options.evaluationStackSize = 16 << 20;
    return options;
}

// The span is file:line:first-last, with both columns included, so the eight characters of
// head(<>) give 1-8. The file part is <interactive> for a fault in the expression and <string> for
// one inside the loaded script.
struct ErrorCase {
    const char* expression;
    const char* span; // where the error points
    const char* message; // the start of the message
};

// The first message of the error `expression` raises, as (span, text).
std::pair<std::string, std::string> errorOf(Script& s, const std::string& expression)
{
    // Evaluation that succeeds yields "(no error)", which matches no expected message, so a
    // missing error fails the comparison instead of passing unnoticed. An error without messages
    // still gives its whole text, with an empty span.
    try {
        s.print(expression);
    } catch (const FrontEndError& e) {
        if (e.messages().empty())
            return {"", e.text()};
        const auto& m = e.messages().front();
        return {m.span ? m.span->toString() : "", m.text};
    }
    return {"", "(no error)"};
}

TEST(EvaluatorErrors, SpanAndMessage)
{
    // The span belongs to the innermost failing expression: in 2 * (1 / 0) it covers columns 6 to
    // 10, the division without its parentheses or the multiplication around it.
    const ErrorCase cases[] = {
        {"head(<>)", "<interactive>:1:1-8", "head applied to the empty sequence"},
        {"#tail(<>)", "<interactive>:1:2-9", "tail applied to the empty sequence"},
        {"2 * (1 / 0)", "<interactive>:1:6-10", "Division by zero"},
        {"5 % 0", "<interactive>:1:1-5", "Division by zero"},
        {"-5 % (3 - 3)", "<interactive>:1:1-12", "Division by zero"},
        {"(-9223372036854775807 - 1) / -1", "<interactive>:1:1-31",
         "Integer overflow: -9223372036854775808 / -1 does not fit in 64 bits"},
        {"9223372036854775807 + 1", "<interactive>:1:1-23", "Integer overflow: 9223372036854775807 + 1"},
        {"-9223372036854775807 * 2", "<interactive>:1:1-24", "Integer overflow"},
        {"error(\"boom\")", "<interactive>:1:1-13", "error: boom"},
        {"card({0..})", "<interactive>:1:1-11", "Cannot enumerate the infinite set {0..}"},
        {"card(Tree)", "<interactive>:1:1-10", "Cannot enumerate the infinite set Tree"},
        {"d.7", "<interactive>:1:1-3", "The value 7 is not in the set of values of field 1 of channel d: {0, 1}"},
        // A field's range is tested by its bounds, never listed.
        {"big.100000001", "<interactive>:1:1-13",
         "The value 100000001 is not in the set of values of field 1 of channel big: {0..100000000}"},
        {"f(<>)", "<interactive>:1:1-5", "Pattern match failure: no clause of f matches f(<>)"},
        {"f(<0..>)", "<interactive>:1:1-8",
         "Pattern match failure: no clause of f matches f(<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, "
         "17, 18, 19, ...>)"},
        {"mapLookup(emptyMap, 3)", "<interactive>:1:1-22", "mapLookup: the key 3 is not in the map"},
        // A function given something other than a channel to list the events of.
        {"(\\ ch @ {| ch.x | x <- {0} |})(3)", "<interactive>:1:12-15",
         "An enumerated event set lists events, channels and constructors, not 3.0"},
        {"(\\ ch @ {| ch |})(true)", "<interactive>:1:12-13",
         "An enumerated event set lists events, channels and constructors, not true"},
        {"x", "<string>:6:5-9", "This value depends on itself (an infinite loop)"},
        {"y", "<string>:7:5-5", "This value depends on itself (an infinite loop)"},
        {"inf(0)", "<string>:9:14-16", "Stack exhausted: the recursion is too deep"},
    };
    // All cases share one session, so each also shows that the failures before it did no lasting
    // harm. The small stack is for inf(0), which recurses until the stack runs out.
    Script s(errorsScript, smallStack());
    for (const ErrorCase& c : cases) {
        auto [span, message] = errorOf(s, c.expression);
        EXPECT_EQ(span, c.span) << c.expression;
        // Only the start is compared, so a case may give as much of the message as it cares about,
        // such as plain "Integer overflow" for the multiplication.
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.expression << ": " << message;
    }
}

TEST(EvaluatorErrors, ErrorsAreMemoisedAndDoNotSpreadToOtherValues)
{
    Script s(errorsScript + std::string("bad = head(<>)\ngood = 3\npair = (bad, good)\n"));
    EXPECT_NE(s.error("bad"), "");
    // A second attempt must report the same failure, not succeed or mistake the first attempt for
    // a loop.
    EXPECT_EQ(s.error("bad"), s.error("bad"));
    EXPECT_EQ(s.print("good"), "3");
    EXPECT_NE(s.error("pair"), ""); // printing forces both parts
}

// Recursion this deep fits the default evaluation stack (not the small one).
constexpr int deepRecursion = 100000 / ScriptFront::stackDepthDivisor;

TEST(EvaluatorErrors, DeepButFiniteRecursionRuns)
{
    Script s(errorsScript);
    const std::string n = std::to_string(deepRecursion);
    // Each level leaves an addition pending until the inner call returns, so all n levels are on
    // the stack at once.
    EXPECT_EQ(s.print("count(" + n + ")"), n);
    EXPECT_EQ(s.print("let deep = <1.." + n + "> within #deep"), n);
    // The product is formed in 64 bits because it can exceed 32: for n = 100000 it is 10000100000,
    // halved to 5000050000.
    EXPECT_EQ(s.print("sum(<1.." + n + ">)"), std::to_string(std::int64_t{deepRecursion} * (deepRecursion + 1) / 2));
    // A stack exhaustion is not memoised: the value can still be computed from a shallower start.
    Script small(std::string(errorsScript) + "deep = count(" + n + ")\nshallow = count(10)\n", smallStack());
    // The order matters: shallow comes after two exhaustions in the same session, so its value
    // shows that evaluation recovers from them.
    EXPECT_NE(small.error("inf(0)"), "");
    EXPECT_NE(small.error("deep"), "");
    EXPECT_EQ(small.print("shallow"), "10");
}

TEST(EvaluatorErrors, WalkingAnInfiniteSequenceToItsEndIsAnError)
{
    Script s(errorsScript);
    for (const char* expression :
         {"#<1..>", "<1..> == <1..>", "set(<1..>)", "show(<1..>)", "<1..>", "member(0, set(<1..>))"}) {
        // Only the part naming the sequence is compared, since the rest of the wording may differ
        // between operations.
        auto [span, message] = errorOf(s, expression);
        EXPECT_NE(message.find("infinite sequence <1..>"), std::string::npos) << expression << ": " << message;
    }
    // The span covers the whole operation that walks the sequence, not just the sequence: all six
    // columns here.
    EXPECT_EQ(errorOf(s, "#<1..>").first, "<interactive>:1:1-6");
    EXPECT_EQ(errorOf(s, "set(<1..>)").first, "<interactive>:1:1-10");
    EXPECT_EQ(errorOf(s, "<1..> == <1..>").first, "<interactive>:1:1-14");
    EXPECT_EQ(errorOf(s, "show(<1..>)").first, "<interactive>:1:1-11");
    // So is walking what is made from one: a concatenation after it, a comprehension drawing from it.
    for (const char* expression : {"<1..> ^ <2>", "#(<0> ^ <1..> ^ <2>)", "< x | x <- <1..>, x < 3 >",
                                   "set(< (x, y) | x <- <1..>, y <- <0, 1> >)"}) {
        // These messages name no particular sequence, so the whole text can be compared. In the
        // third expression the filter x < 3 does not end the generator: after 1 and 2 it goes on
        // rejecting elements for ever.
        auto [span, message] = errorOf(s, expression);
        EXPECT_EQ(message, "Cannot walk an infinite sequence (one made from <n..>) to its end") << expression;
    }
    EXPECT_EQ(s.print("big.99999999"), "big.99999999");
    // What needs only a part of it still works.
    EXPECT_EQ(s.print("head(tail(<1..>))"), "2");
    // The search can stop at the fifth element, and the comparison below is settled by the first
    // pair, 1 against 2. Two equal infinite sequences, as above, never reach such a point.
    EXPECT_EQ(s.print("elem(5, <1..>)"), "true");
    EXPECT_EQ(s.print("<1..> == <2..>"), "false");
}

TEST(EvaluatorErrors, ALongLazySequenceIsReleasedWithoutRecursion)
{
    // Many cells of <1..> stay reachable from the value until the end, then go in one release.
    Script s(errorsScript + std::string("drop(0, xs) = xs\ndrop(n, <_>^xs) = drop(n - 1, xs)\n"
                                        "far = let all = <1..> within (all, head(drop(300000, all)))\n"));
    // Dropping 300000 elements from a sequence that starts at 1 leaves 300001 at its head. The
    // pair also holds the start of the sequence, which keeps the cells already passed alive.
    EXPECT_EQ(s.print("let (_, x) = far within x"), "300001");
}

TEST(EvaluatorErrors, StackTracesNameTheChainOfCalls)
{
    ScriptFront::EvaluatorOptions options;
    options.recordStackTraces = true;
    Script s("g(n) = if n == 0 then head(<>) else g(n - 1)\nh(n) = 1 + g(n)\n", options);
    // The chain is h(2), g(2), g(1), g(0), and the last call applies head to the empty sequence.
    // The checks below ask only that both names occur, not how often or in what order.
    std::string text = s.error("h(2)");
    EXPECT_NE(text.find("head applied to the empty sequence"), std::string::npos) << text;
    EXPECT_NE(text.find("Call stack"), std::string::npos) << text;
    EXPECT_NE(text.find("g at"), std::string::npos) << text;
    EXPECT_NE(text.find("h at"), std::string::npos) << text;
    // Off by default.
    Script plain("g(n) = if n == 0 then head(<>) else g(n - 1)\n");
    EXPECT_EQ(plain.error("g(2)").find("Call stack"), std::string::npos);
}

TEST(EvaluatorLoads, AFailedLoadLeavesTheGoodOneUsable)
{
    Script s("xs = <1, 2, 3>\nn = #xs\n");
    ScriptFront::Value held = s.value("xs");
    // The undefined name makes the load throw before evaluateFile is reached. The new xs has one
    // element, so the 3 printed next shows that the old definitions are still in force.
    EXPECT_THROW(s.load("xs = <1>\nbad = undefinedName + 1\n"), FrontEndError);
    EXPECT_EQ(s.print("n"), "3");
    EXPECT_EQ(s.print("xs ^ <4>"), "<1, 2, 3, 4>");
    // A successful load replaces the names; values taken before stay valid.
    s.load("xs = <9>\n");
    EXPECT_EQ(s.print("xs"), "<9>");
    // The name xs now means <9>, but held still refers to the value of the first script.
    EXPECT_EQ(ScriptFront::printEvaluated(s.environment(), held), "<1, 2, 3>");
    // A load replaces the earlier definitions instead of adding to them: the latest script has no
    // n, so the name is no longer known.
    EXPECT_THROW(s.print("n"), FrontEndError);
}

} // namespace

namespace {

TEST(EvaluatorInteractive, DeclarationsAreSeenByLaterStatements)
{
    using namespace ScriptFront;
    Script s("base = 10\n");
    // Takes one statement through all stages in a single run of the monad. Declarations are added
    // to the session and reported as "declared"; an expression is evaluated and its printed value
    // returned.
    auto run = [&](const std::string& text) -> std::string {
        return s.monad().run([&](CSPMMonad& m) {
            InteractiveStmt stmt = typeCheckInteractiveStmt(m, renameInteractiveStmt(m, parseInteractiveStmt(text)));
            DesugaredStmt d = desugarInteractiveStmt(m, stmt);
            if (auto* decls = std::get_if<std::vector<DeclPtr>>(&d.form)) {
                evaluateDecl(m, *decls);
                // Must be a std::string, not a literal: the lambda has no declared return type, so
                // both of its returns have to agree.
                return std::string("declared");
            }
            return printEvaluated(m.getSession().evaluator, evaluateExp(m, std::get<const Core*>(d.form)));
        });
    };
    EXPECT_EQ(run("f(x) = x + base"), "declared");
    EXPECT_EQ(run("f(5)"), "15");
    // The failed declaration must not disturb f, which the next statement uses again: 1 + 10 is
    // 11.
    EXPECT_THROW(run("g = nothere"), FrontEndError);
    EXPECT_EQ(run("f(1)"), "11");
    // Failures other than the front end's own become panics.
    EXPECT_THROW(convertExceptionsToPanics([] { throw std::runtime_error("boom"); }), FrontEndError);
    auto result = tryM([] { return 1; });
    EXPECT_EQ(std::get<int>(result), 1);
    // The return type is spelled out because a body that only throws would be deduced as void, and
    // the result could not be read as an int or an error.
    auto failed = tryM([]() -> int { throw FrontEndError::panic("no"); });
    EXPECT_TRUE(std::get<FrontEndError>(failed).isPanic());
}

} // namespace

namespace {

TEST(EvaluatorHandles, ClonedHandlesOutliveEachOtherAndTheSession)
{
    using namespace ScriptFront;
    StableHandle* handle = nullptr;
    {
        Script s("xs = <1, 2> ^ <3>\n");
        // The value is stored unevaluated, and its session is destroyed at the end of this block.
        // The handle alone must keep alive what the value needs.
        handle = makeStableHandle(s.value("xs"));
    }
    StableHandle* clone = cloneStableHandle(handle);
    releaseStableHandle(handle);
    // A new environment with no script loaded, hence the empty event set. The concatenation from
    // the destroyed session is then evaluated in it.
    auto environment = newEvaluatorEnvironment();
    EXPECT_EQ(printEvaluated(environment, environment->eventsSet), "{}");
    EXPECT_EQ(printEvaluated(environment, *readStableHandle<Value>(clone)), "<1, 2, 3>");
    // The handle holds a Value, so reading it as another type throws instead of reinterpreting the
    // object. The clone stays valid and still has to be released.
    EXPECT_THROW(readStableHandle<Expr>(clone), FrontEndError);
    releaseStableHandle(clone);
}

} // namespace
