// How texts group: each case gives a text and the tree it must parse to, printed with every compound
// operand bracketed.
#include <gtest/gtest.h>

#include "scriptfront/syntax/parser.h"
#include "scriptfront/syntax/printer.h"

using namespace ScriptFront;

namespace {

// Parses the text as one expression and prints it back on a flat layout with brackets round each
// compound operand, so the grouping the parser chose shows up as plain text. Bad input leaves
// through the parser's FrontEndError, which checkTable turns into a failure of that row.
std::string grouped(const std::string& text)
{
    PrintOptions options;
    options.fullyBracketed = true;
    return prettyExpr(*parseExpression(text), options).renderFlat();
}

// The same idea for whole declarations. Flat rendering still puts each declaration on its own
// line, which is why expected texts for several declarations contain \n.
std::string groupedScript(const std::string& text)
{
    PrintOptions options;
    options.fullyBracketed = true;
    return prettyDecls(parseStringAsFile(text).decls, options).renderFlat();
}

// Both strings are compared exactly, spacing included, so an expected text must follow the
// printer's own style, such as "x:{1}" for an input written "x : {1}".
struct Case {
    const char* text;
    const char* expected;
};

// The group argument picks the entry point: the default reads a single expression, while tables of
// declarations must pass groupedScript.
void checkTable(const std::vector<Case>& cases, std::string (*group)(const std::string&) = grouped)
{
    for (const Case& c : cases) {
        // The rows of a table share one EXPECT_EQ, so the trace is what tells a reader which row
        // failed.
        SCOPED_TRACE(c.text);
        // The try sits inside the loop so that a row that does not parse is reported with the
        // parser's message and the rows after it still run.
        try {
            EXPECT_EQ(group(c.text), c.expected);
        } catch (const FrontEndError& error) {
            ADD_FAILURE() << error.text();
        }
    }
}

TEST(Precedence, ValueOperators)
{
    // Neighbouring rows pin down relative strength. Unary minus binds tighter than * but looser
    // than ^, so "-x * y" gives "(-x) * y" while "-x ^ y" gives "-(x ^ y)". The dot is looser than
    // + and groups to the right: "c.x+1" is "c.(x + 1)" and "c.x.y" is "c.(x.y)". The bodies of
    // if, lambda and let run as far right as they can. Brackets in the source leave no trace of
    // their own, so "((a))" prints as "a".
    checkTable({
        {"f(x)(y)", "f(x)(y)"},
        {"M::N::x(1)", "M::N::x(1)"},
        {"#s ^ t", "(#s) ^ t"},
        {"#f(x)", "#f(x)"},
        {"a ^ b ^ c", "(a ^ b) ^ c"},
        {"-x * y", "(-x) * y"},
        {"-x ^ y", "-(x ^ y)"},
        {"a * b + c * d", "(a * b) + (c * d)"},
        {"a - b - c", "(a - b) - c"},
        {"a / b % c", "(a / b) % c"},
        {"c.x+1", "c.(x + 1)"},
        {"c.x.y", "c.(x.y)"},
        {"a + 1 == b", "(a + 1) == b"},
        {"a.b == c.d", "(a.b) == (c.d)"},
        {"not a == b", "not (a == b)"},
        {"not a and b", "(not a) and b"},
        {"a and b or c and d", "(a and b) or (c and d)"},
        {"a or b or c", "(a or b) or c"},
        {"if a then b else c + 1", "if a then b else (c + 1)"},
        {"1 + if a then b else c", "1 + (if a then b else c)"},
        {"\\ x, y @ x + y", "\\ x, y @ (x + y)"},
        {"let x = 1 within x + 1", "let x = 1 within (x + 1)"},
        {"(a, b)", "(a, b)"},
        {"((a))", "a"},
        {"-1", "-1"},
        {"a - -1", "a - (-1)"},
    });
}

TEST(Precedence, ProcessOperators)
{
    checkTable({
        {"a -> P [] b -> Q ||| R \\ A", "(((a -> P) [] (b -> Q)) ||| R) \\ A"},
        {"P [| A |] Q ||| R", "(P [| A |] Q) ||| R"},
        {"P[[a <- b]] [] Q", "P[[a <- b]] [] Q"},
        {"a -> P[[a <- b]]", "a -> P[[a <- b]]"},
        {"a -> b -> P", "a -> (b -> P)"},
        {"x > 0 & a -> P", "(x > 0) & (a -> P)"},
        {"a -> P ; Q", "(a -> P) ; Q"},
        {"P ; Q ; R", "(P ; Q) ; R"},
        {"P ; Q [> R", "(P ; Q) [> R"},
        {"P [> Q /\\ R", "(P [> Q) /\\ R"},
        {"P /\\ Q [] R", "(P /\\ Q) [] R"},
        {"P /+ A +\\ Q [] R", "(P /+ A +\\ Q) [] R"},
        {"P [] Q |~| R", "(P [] Q) |~| R"},
        {"P [+ A +] Q |~| R", "(P [+ A +] Q) |~| R"},
        {"P |~| Q [| A |] R", "(P |~| Q) [| A |] R"},
        {"P |~| Q [A || B] R", "(P |~| Q) [A || B] R"},
        {"P |~| Q [c <-> d, e <-> f] R", "(P |~| Q) [c <-> d, e <-> f] R"},
        {"P [| A |> Q ||| R", "(P [| A |> Q) ||| R"},
        {"P [| A |] Q [| B |] R", "(P [| A |] Q) [| B |] R"},
        {"P ||| Q \\ A", "(P ||| Q) \\ A"},
        {"P \\ A \\ B", "(P \\ A) \\ B"},
        {"P |\\ A", "P |\\ A"},
        // The event set of a hiding ends before the next process operator.
        {"P \\ A ||| Q", "(P \\ A) ||| Q"},
        {"P \\ {a} |~| Q", "(P \\ {a}) |~| Q"},
        {"(P [| X |] P) \\ {c} [| A |] Q", "((P [| X |] P) \\ {c}) [| A |] Q"},
        {"P [] Q \\ A", "(P [] Q) \\ A"},
        {"P |\\ A [] Q", "(P |\\ A) [] Q"},
        {"b & P [] Q", "(b & P) [] Q"},
        {"if b then P else Q [] R", "if b then P else (Q [] R)"},
        {"P [] [] x:S @ Q(x) [] R", "P [] ([] x:S @ (Q(x) [] R))"},
    });
}

TEST(Precedence, PrefixFields)
{
    // A field after ? ! or $ ends at the next such mark, so "!y.z$w" has the value y.z and then a
    // separate $w field. A dot before the first mark belongs to the channel expression: "c.1?x"
    // gives "(c.1)?x". With no mark at all, "c.x+1 -> P" has no fields and the whole event is one
    // compound operand, bracketed as "(c.(x + 1))".
    checkTable({
        {"c?x:S!y.z$w -> P", "c?x:S!(y.z)$w -> P"},
        {"c!x+1 -> P", "c!(x + 1) -> P"},
        {"c.1?x!f(x)?y:S -> P", "(c.1)?x!f(x)?y:S -> P"},
        {"c?(x, y) -> P", "c?(x, y) -> P"},
        {"c?A.x -> P", "c?(A.x) -> P"},
        {"c$x:S -> P", "c$x:S -> P"},
        {"c?_ -> P", "c?_ -> P"},
        {"c?(x@@<y>^ys) -> P", "c?(x @@ (<y> ^ ys)) -> P"},
        {"c.x+1 -> P", "(c.(x + 1)) -> P"},
    });
}

TEST(Precedence, ReplicatedOperators)
{
    // The body after @ extends to the right, so "||| x:S @ a -> P" gets brackets round "a -> P".
    // The rows in round and curly brackets guard the token choice: "(|~|" must be read as a
    // bracket and an operator, and "{|~| x : {1} @ ..." is a set holding one replicated process,
    // not the start of "{| ... |}". A condition among the generators is allowed too and prints
    // bracketed, as "(x < y)" does.
    checkTable({
        {"[] x:S @ P(x)", "[] x:S @ P(x)"},
        {"|~| x:S, y:T @ P(x, y)", "|~| x:S, y:T @ P(x, y)"},
        {"||| x:S @ a -> P", "||| x:S @ (a -> P)"},
        {"[| A |] x:S @ P(x)", "[| A |] x:S @ P(x)"},
        {"|| x:S @ [A(x)] P(x)", "|| x:S @ [A(x)] P(x)"},
        {"; x:<1, 2> @ P(x)", "; x:<1, 2> @ P(x)"},
        {"[c <-> d] x:<1, 2> @ P(x)", "[c <-> d] x:<1, 2> @ P(x)"},
        {"[+ A +] x:S @ P(x)", "[+ A +] x:S @ P(x)"},
        // In brackets: `(|` opens a map only when no `|~|`, `||` or `|||` follows.
        {"(|~| x : {1} @ a -> STOP)", "|~| x:{1} @ (a -> STOP)"},
        {"(||| x : {1} @ a -> STOP)", "||| x:{1} @ (a -> STOP)"},
        {"(|| x : {1} @ [A] a -> STOP)", "|| x:{1} @ [A] (a -> STOP)"},
        {"{|~| x : {1} @ a -> STOP}", "{|~| x:{1} @ (a -> STOP)}"},
        {"P [] (|~| x : S @ Q(x))", "P [] (|~| x:S @ Q(x))"},
        {"(| 1 => (||| x : S @ Q(x)) |)", "(| 1 => ||| x:S @ Q(x) |)"},
        {"[] (x, y):S, x < y @ P", "[] (x, y):S, (x < y) @ P"},
        {"[a.x <-> b.x | x <- S] y:<1> @ P", "[a.x <-> b.x | x <- S] y:<1> @ P"},
    });
}

TEST(Precedence, SetsSequencesAndMaps)
{
    // The sequence rows are the delicate ones, because > can close a sequence or compare. In "<a >
    // b, c>" the first > compares and the last one closes; in "<x> ^ <y>" each > closes. A set
    // generator written with a colon, "x:{0..2}", yields the same tree as one written with <- and
    // so prints as "x <- {0..2}". The string row checks that an escape is printed as an escape
    // again and not as a real line break.
    checkTable({
        {"{1, 2}", "{1, 2}"},
        {"{}", "{}"},
        {"{a..b}", "{a..b}"},
        {"{0..}", "{0..}"},
        {"{f(x) | x <- S, x > 2, (y, z) <- T}", "{f(x) | x <- S, (x > 2), (y, z) <- T}"},
        {"{| c, d.1 |}", "{| c, d.1 |}"},
        {"{| c.x | x <- S |}", "{| c.x | x <- S |}"},
        {"{ a.x | x:{0..2} }", "{a.x | x <- {0..2}}"},
        {"{| |}", "{| |}"},
        {"<>", "<>"},
        {"<1, 2>", "<1, 2>"},
        {"<a..b>", "<a..b>"},
        {"<a..>", "<a..>"},
        {"< x | x <- s, x > 2 >", "<x | x <- s, (x > 2)>"},
        {"<a > b, c>", "<(a > b), c>"},
        {"<x> ^ <y>", "<x> ^ <y>"},
        {"(| 1 => 2, 3 => 4 |)", "(| 1 => 2, 3 => 4 |)"},
        {"\"ab\\n\"", "\"ab\\n\""},
        {"'a'", "'a'"},
        {"'\\''", "'\\''"},
        {"P[[a <- b, c.x <- d.x | x <- S]]", "P[[a <- b, c.x <- d.x | x <- S]]"},
        {"<a -> STOP, b -> STOP>", "<a -> STOP, b -> STOP>"},
    });
}

TEST(Declarations, EveryForm)
{
    // Several rows show the printer settling on one spelling: a lone constraint "Eq a =>" gains
    // brackets, the map type gains inner spaces, and module bodies move from two spaces of indent
    // to four. The left side of "<x>^xs = s" is a pattern, and it is bracketed like any other
    // compound operand.
    std::vector<Case> cases = {
        {"f(0) = 1\nf(n) = n * f(n - 1)", "f(0) = 1\nf(n) = n * f(n - 1)"},
        {"f(x)(y) = x + y", "f(x)(y) = x + y"},
        {"(a, b) = (1, 2)", "(a, b) = (1, 2)"},
        {"<x>^xs = s", "(<x> ^ xs) = s"},
        {"f :: (Int, Int) -> Bool", "f :: (Int, Int) -> Bool"},
        {"x, y :: {Int}", "x, y :: {Int}"},
        {"g :: (Eq a, Set a) => (a, {a}) -> Bool", "g :: (Eq a, Set a) => (a, {a}) -> Bool"},
        {"h :: Eq a => a -> a -> <a>", "h :: (Eq a) => a -> a -> <a>"},
        {"c :: Int=>Bool=>Event", "c :: Int=>Bool=>Event"},
        {"m :: (|Int => Bool|)", "m :: (| Int => Bool |)"},
        {"channel a, b", "channel a, b"},
        {"channel c : T1.T2", "channel c : T1.T2"},
        {"channel d : {0..3}.Bool", "channel d : {0..3}.Bool"},
        {"datatype T = A | B.{0..2} | C.T.Bool", "datatype T = A | B.{0..2} | C.T.Bool"},
        {"subtype S = A | B.{0}", "subtype S = A | B.{0}"},
        {"nametype N = {0..3}.Bool", "nametype N = {0..3}.Bool"},
        {"transparent normal, sbisim", "transparent normal, sbisim"},
        {"external chase, prioritise", "external chase, prioritise"},
        {"module M\n  x = 1\nexports\n  y = x\nendmodule", "module M\n    x = 1\nexports\n    y = x\nendmodule"},
        {"module M(a, b)\nexports\n  y = a\nendmodule\ninstance I = M(1, 2)",
         "module M(a, b)\nexports\n    y = a\nendmodule\ninstance I = M(1, 2)"},
        {"print 1 + 2", "print 1 + 2"},
        {"P = let\n  x = 1\n  y = 2\nwithin x + y", "P = let\n        x = 1\n        y = 2\n    within (x + y)"},
    };
    checkTable(cases, groupedScript);
}

TEST(Declarations, AssertionsWithEveryModelAndOption)
{
    std::vector<Case> cases = {
        {"assert SPEC [T= IMPL", "assert SPEC [T= IMPL"},
        {"assert SPEC [F= IMPL", "assert SPEC [F= IMPL"},
        {"assert SPEC [FD= IMPL", "assert SPEC [FD= IMPL"},
        {"assert SPEC [R= IMPL", "assert SPEC [R= IMPL"},
        {"assert SPEC [RD= IMPL", "assert SPEC [RD= IMPL"},
        {"assert SPEC [V= IMPL", "assert SPEC [V= IMPL"},
        {"assert SPEC [VD= IMPL", "assert SPEC [VD= IMPL"},
        {"assert P :[deadlock free]", "assert P :[deadlock free]"},
        {"assert P :[deadlock-free [F]]", "assert P :[deadlock free [F]]"},
        {"assert P :[deadlock free [FD]]", "assert P :[deadlock free [FD]]"},
        {"assert P :[divergence free]", "assert P :[divergence free]"},
        {"assert P :[livelock free]", "assert P :[divergence free]"},
        {"assert P :[livelock-free [FD]]", "assert P :[divergence free [FD]]"},
        {"assert P :[divergence-free [FD]]", "assert P :[divergence free [FD]]"},
        {"assert P :[deterministic]", "assert P :[deterministic]"},
        {"assert P :[deterministic [F]]", "assert P :[deterministic [F]]"},
        {"assert P :[has trace]: <a, b>", "assert P :[has trace]: <a, b>"},
        {"assert P :[has trace [FD]]: <a.1>", "assert P :[has trace [FD]]: <a.1>"},
        {"assert not SPEC [T= IMPL", "assert not SPEC [T= IMPL"},
        {"assert SPEC [T= IMPL :[tau priority]: {tock}", "assert SPEC [T= IMPL :[tau priority]: {tock}"},
        {"assert SPEC [T= IMPL :[tau priority over]: {tock}", "assert SPEC [T= IMPL :[tau priority]: {tock}"},
        {"assert P :[deadlock free] :[partial order reduce]", "assert P :[deadlock free] :[partial order reduce]"},
        {"assert P :[deadlock free] :[partial order reduce [precise]]",
         "assert P :[deadlock free] :[partial order reduce [precise]]"},
        {"assert a -> P [] Q [T= P \\ A", "assert ((a -> P) [] Q) [T= (P \\ A)"},
    };
    checkTable(cases, groupedScript);
}

TEST(Declarations, AssertionDataForTheBridge)
{
    // The declarations are kept in a local because the references taken below point into their
    // nodes, which must stay alive until the last check.
    auto decls = parseStringAsFile("assert not P :[has trace [F]]: <a, b> :[partial order reduce [fast]]").decls;
    ASSERT_EQ(decls.size(), 1u);
    const Assertion& outer = *std::get<Decl::Assert>(decls[0]->form).assertion;
    // The negation wraps a complete assertion, so the property and the partial-order option are
    // found on the inner one.
    const Assertion& inner = *std::get<Assertion::Negation>(outer.form).inner;
    const auto& check = std::get<Assertion::PropertyCheck>(inner.form);
    EXPECT_EQ(check.property, Property::HasTrace);
    EXPECT_EQ(check.model, Model::Failures);
    EXPECT_EQ(check.trace.size(), 2u);
    ASSERT_EQ(inner.options.size(), 1u);
    // Comparing with an optional tells a missing mode apart from a named one: an option written
    // without brackets would not equal "fast".
    EXPECT_EQ(inner.options[0].mode, std::optional<std::string>("fast"));
    // Columns count from 1. In the text above, the colon that opens the option is the 39th
    // character, so the span starts at the mark and not at the word "partial".
    EXPECT_EQ(inner.options[0].span.startColumn, 39u);
    // Fixes the enumerator's number as well as its name, so a change to Model that shifts this
    // value fails here.
    EXPECT_EQ(static_cast<int>(Model::RevivalsDivergences), 7);
}

TEST(LineBreaks, DeclarationsContinueWhereUnfinished)
{
    // A declaration goes on when the line ends unfinished, as after "+", or when the next line
    // starts with an operator that can only continue it, such as "[]". An opening ( or < could
    // also begin a new pattern definition, so after a finished definition it does: "x = f" and
    // then "(a, b) = (1, 2)" are two declarations, not a call of f. Inside an open bracket nothing
    // is finished yet, so "(f" and then "(1))" is the call f(1).
    std::vector<Case> cases = {
        // A definition continued on the next line by [] or after ->.
        {"P = a -> P\n[] b -> STOP\nQ = c -> Q", "P = (a -> P) [] (b -> STOP)\nQ = c -> Q"},
        {"P = a ->\nb -> STOP", "P = a -> (b -> STOP)"},
        {"x = 1 +\n2", "x = 1 + 2"},
        {"x = 1\n+ 2", "x = 1 + 2"},
        {"x = f(1,\n2)", "x = f(1, 2)"},
        {"x = if a\nthen 1\nelse 2", "x = if a then 1 else 2"},
        // A line starting with ( or < after a finished definition starts a new one.
        {"x = f\n(a, b) = (1, 2)", "x = f\n(a, b) = (1, 2)"},
        {"s = <1>\n<y>^ys = s", "s = <1>\n(<y> ^ ys) = s"},
        {"x = (f\n(1))", "x = f(1)"},
        {"P = STOP\n  |~| SKIP", "P = STOP |~| SKIP"},
    };
    checkTable(cases, groupedScript);
}

TEST(Spans, EveryNodeKnowsWhereItIs)
{
    // The line break puts the choice's operands on different lines, which exercises both span
    // formats: "1:1-2:23" across lines and "1:5-13" within one. Columns count from 1 and the end
    // column is included, so the single character x is "2:8-8".
    auto decls = parseStringAsFile("P = a -> STOP\n  [] b?x:{0..2} -> Q(x)").decls;
    ASSERT_EQ(decls.size(), 1u);
    EXPECT_EQ(decls[0]->span.toString(), "<string>:1:1-2:23");
    // A name defined without arguments is a pattern binding. Each std::get below throws if the
    // node has another form, which ends the test there.
    const auto& binding = std::get<Decl::PatternBinding>(decls[0]->form);
    const auto& choice = std::get<Expr::ProcessBinary>(binding.body->form);
    EXPECT_EQ(choice.left->span.toString(), "<string>:1:5-13");
    const auto& prefix = std::get<Expr::Prefix>(choice.right->form);
    // The field's span begins at its ? in column 7 and runs to the closing brace of the set in
    // column 15, while its pattern covers x alone.
    EXPECT_EQ(prefix.fields[0].span.toString(), "<string>:2:7-15");
    EXPECT_EQ(prefix.fields[0].pattern->span.toString(), "<string>:2:8-8");
    EXPECT_EQ(prefix.body->span.toString(), "<string>:2:20-23");
}

} // namespace
