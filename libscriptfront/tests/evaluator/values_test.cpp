// Expressions and the canonical text of their values, over one script that declares what they use.
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "evaluator_fixture.h"

using ScriptFront::Testing::Script;

namespace {

const char* const valuesScript = R"(
channel c : {0..2}.Bool
channel d : {0..1}
channel done
datatype Colour = Red | Green | Blue
datatype Tree = Leaf | Node.Tree.Tree
datatype Shape = Circle.{1..2} | Square.Colour
subtype Warm = Red | Green
nametype Small = {0..3}
nametype Pair = {0..1}.Bool
channel tg : Pair
datatype Hdr = H.{0..1}.Colour
datatype Msg = Data.Hdr.Shape | Ping
nametype Slot = (Small, Warm)

fact(0) = 1
fact(n) = n * fact(n - 1)
len(<>) = 0
len(<_>^xs) = 1 + len(xs)
last(xs^<x>) = x
middle(<_>^m^<_>) = m
add(x)(y) = x + y
twice(f, x) = f(f(x))
map(f, <>) = <>
map(f, <x>^xs) = <f(x)>^map(f, xs)
filter(p, <>) = <>
filter(p, <x>^xs) = if p(x) then <x>^filter(p, xs) else filter(p, xs)
take(0, _) = <>
take(n, <x>^xs) = <x>^take(n - 1, xs)
foldl(f, z, <>) = z
foldl(f, z, <x>^xs) = foldl(f, f(z, x), xs)
nats = <0..>
evens = < x | x <- nats, x % 2 == 0 >
ones = <1>^ones
(p, q) = (3, <4, 5>)
<h>^t = <7, 8, 9>
size(Leaf) = 0
size(Node.l.r) = 1 + size(l) + size(r)
colourOf(Square.x) = x
colourOf(_) = Red
squareOf(Data.h.Square.x) = (h, x)
headerOf(Data.H.n._._) = n
single({x}) = x
both(x@@(a, b)) = (x, a + b)
channelOf(c.x.y) = (x, y)
channelOf(d.x) = (x, false)
isEmpty({}) = true
isEmpty(_) = false
greeting = "hi"
firstChar(<'h'>^_) = true
firstChar(_) = false
local(n) = let sq(x) = x * x
               (a, b) = (n, n + 1)
           within sq(a) + b
)";

struct Case {
    const char* expression;
    const char* value;
};

class EvaluatorValues : public ::testing::Test {
protected:
    static Script& loaded()
    {
        static Script* s = new Script(valuesScript);
        return *s;
    }
};

TEST_F(EvaluatorValues, OperatorsAndBuiltIns)
{
    const Case cases[] = {
        // Arithmetic, comparison, logic (division floors; % takes the divisor's sign).
        {"1 + 2 * 3 - 4", "3"},
        {"7 / 2", "3"},
        {"-7 / 2", "-4"},
        {"7 / -2", "-4"},
        {"-7 / -2", "3"},
        {"7 % 2", "1"},
        {"-7 % 2", "1"},
        {"7 % -2", "-1"},
        {"-7 % -2", "-1"},
        {"(0 - 1) % 3", "2"},
        {"-6 / 3", "-2"},
        {"-6 % 3", "0"},
        {"0 / -3", "0"},
        {"0 % -3", "0"},
        {"(-9223372036854775807 - 1) / 2", "-4611686018427387904"},
        {"(-9223372036854775807 - 1) % 3", "1"},
        {"(-9223372036854775807 - 1) % -1", "0"},
        {"(-9223372036854775807 - 1) / 3", "-3074457345618258603"},
        {"9223372036854775807 % -2", "-1"},
        {"9223372036854775807 / -2", "-4611686018427387904"},
        {"-(3)", "-3"},
        {"1 < 2 and not (2 <= 1) or false", "true"},
        {"3 == 3", "true"},
        {"'a' != 'b'", "true"},
        {"{1} < {1, 2}", "true"},
        {"{1, 2} <= {1}", "false"},
        {"<1> < <1, 2>", "true"},
        {"(1, 2) < (1, 3)", "true"},
        {"if 1 > 2 then 1 else 2", "2"},
        // Literals and structures.
        {"'a'", "'a'"},
        {"\"ab\"", "\"ab\""},
        {"(1, true)", "(1, true)"},
        {"<>", "<>"},
        {"{}", "{}"},
        {"<1, 2> ^ <3>", "<1, 2, 3>"},
        {"#<1, 2, 3>", "3"},
        {"(| 1 => 2, 0 => 3 |)", "(| 0 => 3, 1 => 2 |)"},
        // Sets and ranges.
        {"{3, 1, 2, 1}", "{1, 2, 3}"},
        {"{0..3}", "{0, 1, 2, 3}"},
        {"{3..0}", "{}"},
        {"<2..4>", "<2, 3, 4>"},
        {"{0..}", "{0..}"},
        {"member(5, {0..})", "true"},
        {"member(-1, {0..})", "false"},
        {"{ (x, y) | x <- {0..2}, y <- {x..2}, x + y < 3 }", "{(0, 0), (0, 1), (0, 2), (1, 1)}"},
        {"< x * y | x <- <1..3>, y <- <1, 10>, x != 2 >", "<1, 10, 3, 30>"},
        {"{ x | (x, true) <- {(1, true), (2, false)} }", "{1}"},
        {"union({1, 3}, {2})", "{1, 2, 3}"},
        {"inter({1, 2, 3}, {2, 3, 4})", "{2, 3}"},
        {"diff({1, 2, 3}, {2})", "{1, 3}"},
        {"Union({{1}, {2, 3}, {}})", "{1, 2, 3}"},
        {"Inter({{1, 2}, {2, 3}})", "{2}"},
        {"card({1, 2, 2})", "2"},
        {"empty({})", "true"},
        {"set(<3, 1, 3>)", "{1, 3}"},
        {"Set({1, 2})", "{{}, {1}, {1, 2}, {2}}"},
        {"seq({2, 1})", "<1, 2>"},
        {"member(<1, 1>, Seq({1}))", "true"},
        {"Seq({})", "{<>}"},
        {"inter({ -1, 0, 5}, Int)", "{-1, 0, 5}"},
        {"member((1, 2), {(1, 2)})", "true"},
        {"Bool", "{false, true}"},
        // Sequences.
        {"null(<>)", "true"},
        {"head(<4, 5>)", "4"},
        {"tail(<4, 5>)", "<5>"},
        {"length(<1, 2>)", "2"},
        {"concat(<<1>, <>, <2, 3>>)", "<1, 2, 3>"},
        {"elem(2, <1, 2>)", "true"},
        {"elem(9, <1, 2>)", "false"},
        // Maps.
        {"mapLookup(mapFromList(<(1, 10), (2, 20)>), 2)", "20"},
        {"mapMember(emptyMap, 1)", "false"},
        {"mapToList(mapUpdate(emptyMap, 1, true))", "<(1, true)>"},
        {"mapUpdateMultiple((| 1 => 1 |), <(1, 2), (3, 4)>)", "(| 1 => 2, 3 => 4 |)"},
        {"mapDelete((| 1 => 1, 2 => 2 |), 1)", "(| 2 => 2 |)"},
        {"emptyMap", "(| |)"},
        {"Map({1}, {true})", "{(| |), (| 1 => true |)}"},
        // show.
        {"show(<1, 2>)", "\"<1, 2>\""},
        {"show(c.1.true)", "\"c.1.true\""},
        // Events, channels, datatypes.
        {"c.1.true", "c.1.true"},
        {"c.1", "c.1"},
        {"done", "done"},
        {"{| d |}", "{d.0, d.1}"},
        {"{| c.1, d.0 |}", "{c.1.false, c.1.true, d.0}"},
        {"productions(c.2)", "{c.2.false, c.2.true}"},
        {"extensions(c.2)", "{false, true}"},
        {"extensions(c)", "{0.false, 0.true, 1.false, 1.true, 2.false, 2.true}"},
        // A complete event has no fields left to fill: no extensions, and it is its only production.
        {"extensions(c.1.true)", "{}"},
        {"productions(c.1.true)", "{c.1.true}"},
        {"{| c.x.true | x <- {0, 2} |}", "{c.0.true, c.2.true}"},
        {"card(Events)", "13"},
        {"Colour", "{Red, Green, Blue}"},
        {"Warm", "{Red, Green}"},
        {"Shape", "{Circle.1, Circle.2, Square.Red, Square.Green, Square.Blue}"},
        {"member(Node.Leaf.Leaf, Tree)", "true"},
        {"Small", "{0, 1, 2, 3}"},
        {"Pair", "{0.false, 0.true, 1.false, 1.true}"},
        {"Square.Green", "Square.Green"},
        // A set compares by its elements, whatever form holds them.
        {"Colour == {Red, Green, Blue} and {Blue, Green, Red} == Colour", "true"},
        {"Warm == {Green, Red} and Warm != Colour", "true"},
        {"Events == {| c, d, done, tg |}", "true"},
        {"Slot == { (n, x) | n <- {0..3}, x <- {Red, Green} }", "true"},
        {"card({Colour, {Red, Green, Blue}, Warm})", "2"},
        {"mapLookup((| {Red, Green, Blue} => 1 |), Colour)", "1"},
        {"Red < Blue", "true"},
        // A channel whose one field holds dotted values.
        {"{| tg.1 |}", "{tg.1.false, tg.1.true}"},
        {"extensions(tg.0)", "{false, true}"},
        // What is left after a prefix keeps constructor values whole, as the dot operator builds it.
        {"extensions(Data) == { h.s | h <- Hdr, s <- Shape }", "true"},
        {"extensions(Data.H.1) == { x.s | x <- Colour, s <- Shape }", "true"},
        {"member(Red.Square.Blue, extensions(Data.H.0))", "true"},
        {"tg.1.true", "tg.1.true"},
        // Functions: clauses, patterns, currying, lambdas, let, higher order.
        {"fact(10)", "3628800"},
        {"len(<1, 2, 3>)", "3"},
        {"last(<1, 2, 3>)", "3"},
        {"middle(<1, 2, 3, 4>)", "<2, 3>"},
        {"add(1)(2)", "3"},
        {"let f = add(10) within f(5)", "15"},
        {"twice(\\ x @ x * 2, 3)", "12"},
        {"(\\ x, y @ x - y)(5, 3)", "2"},
        {"map(\\ x @ x + 1, <1, 2>)", "<2, 3>"},
        {"foldl(\\ a, b @ a + b, 0, <1..100>)", "5050"},
        {"let t = Node.Leaf.Leaf within size(Node.t.t)", "3"},
        {"colourOf(Square.Blue)", "Blue"},
        {"colourOf(Circle.1)", "Red"},
        // A constructor named inside a dotted pattern takes its own fields; a variable takes a whole field.
        {"squareOf(Data.H.1.Red.Square.Blue)", "(H.1.Red, Blue)"},
        {"headerOf(Data.H.1.Red.Circle.2)", "1"},
        {"{ n | Data.H.n._.Square.Green <- Msg }", "{0, 1}"},
        {"single({4})", "4"},
        {"both((1, 2))", "((1, 2), 3)"},
        {"channelOf(c.2.false)", "(2, false)"},
        {"channelOf(d.1)", "(1, false)"},
        {"isEmpty({})", "true"},
        {"isEmpty({1})", "false"},
        {"(p, q, h, t)", "(3, <4, 5>, 7, <8, 9>)"},
        {"greeting ^ \"!\"", "\"hi!\""},
        {"firstChar(greeting)", "true"},
        {"local(3)", "13"},
        {"let x = 1\n y = x + 1 within y", "2"},
        // Laziness: infinite sequences consumed in part; unused errors raise nothing.
        {"take(3, nats)", "<0, 1, 2>"},
        {"take(3, evens)", "<0, 2, 4>"},
        {"take(2, ones)", "<1, 1>"},
        {"head(tail(<1..>))", "2"},
        {"take(2, <1..> ^ <0>)", "<1, 2>"},
        {"take(4, concat(<<1, 2>, <3..>>))", "<1, 2, 3, 4>"},
        {"let x = error(\"unused\") within 1", "1"},
        {"let f((a, _)) = a within f((1, head(<>)))", "1"},
        {"take(3, map(\\ x @ x * x, nats))", "<0, 1, 4>"},
    };
    Script& s = loaded();
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(s.print(c.expression), c.value) << c.expression;
        } catch (const ScriptFront::FrontEndError& e) {
            ADD_FAILURE() << c.expression << ": " << e.text();
        }
    }
}

// The Int written as CSPM source (the smallest has no literal of its own).
std::string literal(int64_t n)
{
    if (n == std::numeric_limits<int64_t>::min())
        return "(-9223372036854775807 - 1)";
    return n < 0 ? "(-" + std::to_string(-n) + ")" : std::to_string(n);
}

// Over random operands, small and near the ends of the range: the quotient and the modulus satisfy
// a == q * b + r with r zero or of b's sign and smaller than b, checked exactly in 128 bits. (A zero
// divisor and the one quotient that does not fit are errors, in the table above and in the errors' tests.)
TEST_F(EvaluatorValues, DivisionFloorsAndTheModulusTakesTheDivisorsSign)
{
    std::mt19937_64 random(59);
    const int64_t lowest = std::numeric_limits<int64_t>::min(), highest = std::numeric_limits<int64_t>::max();
    auto operand = [&] {
        switch (random() % 4) {
        case 0: return static_cast<int64_t>(random() % 21) - 10;
        case 1: return static_cast<int64_t>(random());
        case 2: return lowest + static_cast<int64_t>(random() % 4);
        default: return highest - static_cast<int64_t>(random() % 4);
        }
    };
    std::vector<std::pair<int64_t, int64_t>> operands;
    std::string pairs;
    while (operands.size() < 2000) {
        const int64_t a = operand(), b = operand();
        if (b == 0 || (a == lowest && b == -1))
            continue;
        operands.emplace_back(a, b);
        pairs += (pairs.empty() ? "" : ", ") + literal(a) + " / " + literal(b) + ", " + literal(a) + " % " + literal(b);
    }
    // One sequence of all the results, read back in order.
    std::istringstream results(loaded().print("<" + pairs + ">"));
    results.ignore(1);
    for (const auto& [a, b] : operands) {
        int64_t quotient, modulus;
        results >> quotient;
        results.ignore(1);
        results >> modulus;
        results.ignore(1);
        ASSERT_TRUE(results) << a << ", " << b;
        const __int128 q = quotient, r = modulus;
        const std::string both =
            literal(a) + " / " + literal(b) + " = " + std::to_string(quotient) + ", % = " + std::to_string(modulus);
        EXPECT_EQ(q * b + r, static_cast<__int128>(a)) << both;
        EXPECT_TRUE(r == 0 || (r < 0) == (b < 0)) << both;
        EXPECT_LT(r < 0 ? -r : r, b < 0 ? -static_cast<__int128>(b) : static_cast<__int128>(b)) << both;
    }
}

} // namespace

namespace {

TEST(EvaluatorValueLifetimes, AChainOfAMillionValuesIsFreedWithoutRecursion)
{
    // Freeing the head frees the whole chain; done recursively, this would exhaust the thread's stack.
    std::thread([] {
        ScriptFront::Value chain = ScriptFront::emptySeq();
        for (int i = 0; i < 1000000; ++i)
            chain = ScriptFront::makeCons(ScriptFront::Value::integer(i), chain);
        EXPECT_EQ(chain.as<ScriptFront::SeqValue>().head.asInt(), 999999);
    }).join();
}

} // namespace
