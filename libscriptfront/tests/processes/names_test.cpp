// Process names: calls of process-valued definitions and functions, their equality and hashing, alias
// chains and their cycles, let-bound definitions, and the names a loaded script binds to processes.
#include <gtest/gtest.h>

#include "process_fixture.h"
#include "scriptfront/processes/loaded_script.h"

using namespace ScriptFront;
using ScriptFront::Testing::describe;
using ScriptFront::Testing::describeError;
using ScriptFront::Testing::processOf;
using ScriptFront::Testing::Script;

namespace {

const char* const namesScript = R"(
channel a : {0..3}
P = Q
Q = R
R = a.0 -> STOP
C1 :: Proc
C1 = C2
C2 = C1
U1 = U2
U2 = U1
F(n) = a.n -> F(n)
G(x)(y) = a.(x + y) -> STOP
L(n) = let S = a.n -> S within S
N(n) = let S = a.0 -> S within S
M(n) = let H(k) = a.k -> H(k) within H(n)
id(x) = x
I = id(a.1 -> STOP)
(T1, T2) = (a.2 -> T1, a.3 -> T2)
module Mo
exports
  Pm = a.0 -> Pm
endmodule
module Param(k)
exports
  Pk = a.k -> Pk
endmodule
instance I1 = Param(1)
instance I2 = Param(2)
value = 3
f(x) = x + 1
)";

const ProcessName& nameOf(const Value& call)
{
    return call.as<ProcessValue>().name();
}

TEST(ProcessNames, CallsOfDefinitionsAndFunctions)
{
    Script s(namesScript);
    struct NameCase {
        const char* expression;
        const char* name;
    } cases[] = {
        {"P", "P"},   {"F(1)", "F(1)"},     {"G(1)(2)", "G(1)(2)"}, {"L(2)", "L(2)"},
        {"T1", "T1"}, {"Mo::Pm", "Mo::Pm"}, {"I1::Pk", "I1::Pk"},   {"DIV", "DIV"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.expression);
        Value v = processOf(s, c.expression);
        ASSERT_TRUE(v.as<ProcessValue>().isCall());
        EXPECT_EQ(nameOf(v).print(false), c.name);
    }
    // A polymorphic function that returns its process argument is no process definition.
    EXPECT_EQ(describe(s, "I"), "call I");
    EXPECT_EQ(describeProcess(processOperands(processOf(s, "I"))[0]), "prefix (one-operand) a.1 of STOP");
    // The body of a function's call is its clause for the arguments.
    EXPECT_EQ(printValue(processOf(s, "G(1)(2)").as<ProcessValue>().body()), "a.3 -> STOP");
}

TEST(ProcessNames, EqualNamesWithEqualArgumentsAreEqual)
{
    Script s(namesScript);
    Value f1 = processOf(s, "F(1)"), again = processOf(s, "F(0 + 1)"), f2 = processOf(s, "F(2)");
    EXPECT_NE(f1.heap(), again.heap());
    EXPECT_TRUE(valuesEqual(f1, again));
    EXPECT_EQ(hashValue(f1), hashValue(again));
    EXPECT_EQ(nameOf(f1).hash(), nameOf(again).hash());
    EXPECT_FALSE(valuesEqual(f1, f2));
    EXPECT_EQ(nameOf(f1).identity(), nameOf(f2).identity());
    EXPECT_NE(nameOf(f1).identity(), nameOf(processOf(s, "P")).identity());
    // Each instance of a module defines processes of its own.
    EXPECT_FALSE(valuesEqual(processOf(s, "I1::Pk"), processOf(s, "I2::Pk")));
    // Operator applications compare by their contents.
    EXPECT_TRUE(valuesEqual(processOf(s, "a.1 -> F(1) [] P"), processOf(s, "a.1 -> F(1) [] P")));
    EXPECT_FALSE(valuesEqual(processOf(s, "a.1 -> F(1)"), processOf(s, "a.1 -> F(2)")));
}

TEST(ProcessNames, LetBoundDefinitionsDependOnTheVariablesTheyUse)
{
    Script s(namesScript);
    auto letName = [&](const char* expression) {
        Value body = processOf(s, expression).as<ProcessValue>().body();
        return asProcess(body).name().print(false);
    };
    EXPECT_EQ(letName("L(1)"), "S[n=1]");
    EXPECT_EQ(letName("N(1)"), "S");
    EXPECT_EQ(letName("M(2)"), "H(2)");
    Value l1 = processOf(s, "L(1)").as<ProcessValue>().body();
    Value l1again = processOf(s, "L(1)").as<ProcessValue>().body();
    Value l2 = processOf(s, "L(2)").as<ProcessValue>().body();
    EXPECT_TRUE(valuesEqual(l1, l1again));
    EXPECT_FALSE(valuesEqual(l1, l2));
    EXPECT_TRUE(
        valuesEqual(processOf(s, "N(1)").as<ProcessValue>().body(), processOf(s, "N(2)").as<ProcessValue>().body()));
    // The recursion of a let-bound process goes through its name.
    Value s1 = processOperands(l1)[0];
    EXPECT_TRUE(valuesEqual(asProcess(s1).operands()[0], l1));
    // A let in an expression typed on its own.
    EXPECT_EQ(describe(s, "let X = a.1 -> X within X"), "call X");
}

TEST(ProcessNames, AliasChainsResolveToTheirLastName)
{
    Script s(namesScript);
    Value p = processOf(s, "P");
    Value resolved = resolveProcNames(p);
    EXPECT_EQ(nameOf(resolved).print(false), "R");
    EXPECT_EQ(printValue(resolved.as<ProcessValue>().body()), "a.0 -> STOP");
    std::vector<Value> operands = processOperands(p);
    ASSERT_EQ(operands.size(), 1u);
    EXPECT_EQ(printValue(operands[0]), "a.0 -> STOP");
    // A call whose body is no call, and an operator application, are their own resolution.
    Value r = processOf(s, "R");
    EXPECT_EQ(resolveProcNames(r).heap(), r.heap());
    Value op = processOf(s, "P ; R");
    EXPECT_EQ(resolveProcNames(op).heap(), op.heap());
    EXPECT_EQ(processOperands(op).size(), 2u);
    // A chain that comes back to itself is an error, not a hang.
    Value c1 = processOf(s, "C1");
    try {
        runEvaluation(s.environment(), [&] { resolveProcNames(c1); });
        FAIL() << "no error";
    } catch (const FrontEndError& e) {
        ASSERT_FALSE(e.messages().empty());
        EXPECT_EQ(e.messages()[0].text, "The process C1 is defined in terms of itself: its definition comes back to it "
                                        "through names alone, with no operator in between");
        EXPECT_EQ(e.messages()[0].span->toString(), "<string>:7:1-7");
    }
    // Without a type that says they are processes, the definitions are values that depend on themselves.
    EXPECT_NE(s.error("U1").find("This value depends on itself"), std::string::npos);
}

TEST(ProcessNames, ProcessOfAName)
{
    Script s(namesScript);
    Value f = processOf(s, "F(3)");
    Value name = Value::object(&nameOf(f));
    std::optional<Value> body = maybeProcessNameToProcess(name);
    ASSERT_TRUE(body);
    EXPECT_EQ(printValue(*body), "a.3 -> F(3)");
    EXPECT_FALSE(maybeProcessNameToProcess(f));
    EXPECT_FALSE(maybeProcessNameToProcess(Value::integer(1)));
}

TEST(ProcessNames, BoundProcessNames)
{
    Script s(namesScript);
    const Session& session = s.monad().getSession();
    EXPECT_EQ(boundProcessNames(session, false),
              (std::vector<std::string>{"C1", "C2", "I", "I1::Pk", "I2::Pk", "Mo::Pm", "P", "Q", "R", "T1", "T2"}));
    EXPECT_EQ(boundProcessNames(session, true),
              (std::vector<std::string>{"C1", "C2", "F", "G", "I", "I1::Pk", "I2::Pk", "L", "M", "Mo::Pm", "N", "P",
                                        "Q", "R", "T1", "T2"}));
}

} // namespace
