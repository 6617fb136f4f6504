// Type checker tests: printed types, type errors with their spans, fixtures that must check, interactive
// statements and the session snapshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/syntax/large_stack.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

using namespace ScriptFront;

namespace {

void load(BasicCSPMMonad& monad, const std::string& text)
{
    // Parsing, renaming and type checking run inside one monad.run, so an error in any of them
    // leaves the session as it was before the load. The order is fixed: each step works on what
    // the one before it gives back.
    monad.run([&](CSPMMonad& m) {
        ParsedScript script = parseStringsAsFile("t.csp", {{"t.csp", text}});
        RenamedFile renamed = renameFile(m, script);
        typeCheckFile(m, renamed);
        return 0;
    });
}

// The first line of the error a load reports, or "" when it loads.
std::string loadError(const std::string& text)
{
    BasicCSPMMonad monad;
    try {
        load(monad, text);
    } catch (const FrontEndError& error) {
        return error.text().substr(0, error.text().find('\n'));
    }
    return "";
}

std::string typeOf(BasicCSPMMonad& monad, const std::string& expression)
{
    ExprPtr expr = parseExpression(expression);
    // The renamer writes the bindings into the expression's own nodes, so it must run before
    // typeOfExp. A name the session does not know raises a FrontEndError.
    renameExpression(monad, expr);
    return typeToString(typeOfExp(monad, expr));
}

struct TypeCase {
    const char* expression;
    const char* type;
};

void expectTypes(BasicCSPMMonad& monad, std::initializer_list<TypeCase> cases)
{
    // A mismatch is reported and the loop goes on, but an expression that fails to parse, rename
    // or check throws and ends the test.
    for (const TypeCase& c : cases)
        EXPECT_EQ(typeOf(monad, c.expression), c.type) << c.expression;
}

InteractiveStmt interactive(CSPMMonad& monad, const std::string& text)
{
    InteractiveStmt stmt = parseInteractiveStmt(text);
    // The result of the rename is not used: the same stmt goes on to the type checker, its nodes
    // now carrying their bindings. Callers that need the session restored after a failure wrap
    // this function in monad.run.
    renameInteractiveStmt(monad, stmt);
    return typeCheckInteractiveStmt(monad, stmt);
}

// Shared by three of the tests. The channels have two, one and no fields, and C takes a T before
// its Bool, so partly given events and nested constructor values can both be asked about.
const char* const declarations = R"(
channel c : {0..3}.Bool
channel d : Int
channel e
datatype T = A | B.{0..2} | C.T.Bool
P = c?x?y -> STOP
)";

} // namespace

TEST(TypeChecker, PrintsTypesInCspmNotation)
{
    BasicCSPMMonad monad;
    load(monad, declarations);
    // A channel or constructor prints as its field types, each followed by =>, and then Event or
    // the datatype. Giving a field takes one off: c is Int=>Bool=>Event, c.1 is Bool=>Event and
    // c.1.true is Event. productions(c.1) yields complete events, but extensions(c) yields only
    // the missing fields, dotted as Int.Bool. Open types print as variables lettered from a, with
    // class constraints in front: x == y only asks for Eq, while x + 1 settles on Int.
    expectTypes(monad, {
                           {"{1}", "{Int}"},
                           {"<>", "<a>"},
                           {"\\ x @ x + 1", "(Int) -> Int"},
                           {"(1, true)", "(Int, Bool)"},
                           {"c", "Int=>Bool=>Event"},
                           {"c.1", "Bool=>Event"},
                           {"c.1.true", "Event"},
                           {"B", "Int=>T"},
                           {"C.A", "Bool=>T"},
                           {"T", "{T}"},
                           {"{| c |}", "{Event}"},
                           {"{| B |}", "{T}"},
                           {"P", "Proc"},
                           {"e -> P [] STOP", "Proc"},
                           {"union", "(Set a) => ({a}, {a}) -> {a}"},
                           {"\\ x, y @ x == y", "(Eq a) => (a, a) -> Bool"},
                           {"(| 1 => \"one\" |)", "(|Int => <Char>|)"},
                           {"{x.y | x <- {0..1}, y <- Bool}", "{Int.Bool}"},
                           {"<x | x <- <1, 2>, x > 1>", "<Int>"},
                           {"head", "(<a>) -> a"},
                           {"productions(c.1)", "{Event}"},
                           {"extensions(c)", "{Int.Bool}"},
                           {"extensions(B)", "{Int}"},
                       });
}

TEST(TypeChecker, ReportsTypeErrorsWithSpansNamingBothTypes)
{
    struct Case {
        const char* script;
        const char* error;
    };
    // Spans cover the part at fault: in x = 1 + true only true, columns 9 to 12, and in P = c!true
    // the field with its mark, columns 6 to 10. A wrong argument count covers the application, and
    // a clash with an annotation covers the definition. In the event set rows, d.B.0.1 gives too
    // much because B has no fields: B and 0 fill P.{0,1}, and 1 is left over. In d.A.0 the 0 goes
    // to A, so d still has a field to come.
    const Case cases[] = {
        {"x = 1 + true", "t.csp:1:9-12: Couldn't match the expected type Int with the actual type Bool"},
        {"s = union({1}, <1>)", "t.csp:1:16-18: Couldn't match the expected type {Int} with the actual type <Int>"},
        {"channel c : Int\nP = c!true -> STOP",
         "t.csp:2:6-10: Couldn't match the expected field type Int with the actual type Bool"},
        {"channel a\nP = 1\nQ = a -> P",
         "t.csp:3:10-10: Couldn't match the expected type Proc with the actual type Int"},
        {"f(x, y) = x + y\nz = f(1)",
         "t.csp:2:5-8: The function f of type (Int, Int) -> Int takes 2 arguments but is applied to 1"},
        {"h = head(1)", "t.csp:1:10-10: Couldn't match the expected type <a> with the actual type Int"},
        {"channel c : Int.Int\nP = c!1 -> STOP", "t.csp:2:5-7: Couldn't match the expected type Event with the actual "
                                                 "type Int=>Event (a prefix needs a complete "
                                                 "event)"},
        {"f :: (Int) -> Bool\nf(x) = x",
         "t.csp:2:1-8: The definition of f has type (Int) -> Int, which does not match the "
         "type (Int) -> Bool"},
        {"g :: (a) -> a\ng(x) = x + 1",
         "t.csp:2:1-12: The definition of g has type (Int) -> Int, which does not match the type (a) -> a"},
        {"b = (\\ x @ x) == (\\ x @ x)",
         "t.csp:1:6-12: the type (a) -> a cannot be compared for equality (it is not in "
         "class Eq)"},
        {"q = if 1 then 2 else 3", "t.csp:1:8-8: Couldn't match the expected type Bool with the actual type Int"},
        // Renaming and linking pairs are events of one type.
        {"channel a\nP = STOP [[ a <- 1 ]]",
         "t.csp:2:13-18: Couldn't match the expected type Event with the actual type Int (in a renaming or link)"},
        {"P = STOP [[1 <- 2]]",
         "t.csp:1:12-17: Couldn't match the expected type Event with the actual type Int (in a renaming or link)"},
        {"channel a\nP = STOP [a <-> 1] STOP",
         "t.csp:2:11-17: Couldn't match the expected type Event with the actual type Int (in a renaming or link)"},
        {"channel a : Int\nchannel b : Bool\nP = STOP [[ a <- b ]]",
         "t.csp:3:13-18: Couldn't match the expected type Int=>Event with the actual type Bool=>Event"},
        // A prefix in an enumerated event set that gives more fields than its channel or constructor takes.
        {"channel c : {0,1}.{0,1}\nS = {| c.0.0.1 |}",
         "t.csp:2:8-14: The channel c of type Int=>Int=>Event is given more fields than it takes (in an "
         "enumerated event set)"},
        {"channel a\nS = {| a.1 |}",
         "t.csp:2:8-10: The channel a of type Event is given more fields than it takes (in an enumerated event set)"},
        {"datatype P = A.{0,1} | B\nchannel d : P.{0,1}\nS = {| d.B.0.1, d.A.0 |}",
         "t.csp:3:8-14: The channel d of type P=>Int=>Event is given more fields than it takes (in an enumerated "
         "event set)"},
        {"datatype P = A.{0,1} | B\nS = {| A.0.1 |}",
         "t.csp:2:8-12: The constructor A of type Int=>P is given more fields than it takes (in an enumerated event "
         "set)"},
        {"channel c : {0,1}.{0,1}\nS = {| c.x.y.0 | x <- {0,1}, y <- {0} |}",
         "t.csp:2:8-14: The channel c of type Int=>Int=>Event is given more fields than it takes (in an "
         "enumerated event set)"},
        {"channel c : {0,1}.{0,1}\nx = c.0\nS = {| x.0.1 |}",
         "t.csp:3:8-12: The value x of type Int=>Event is given more fields than it takes (in an enumerated event "
         "set)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadError(c.script), c.error) << c.script;
}

TEST(TypeChecker, ReportsEveryFailingDefinition)
{
    BasicCSPMMonad monad;
    try {
        // The errors in x and y must both be reported, in the order of their lines; z is well
        // typed and adds none.
        load(monad, "x = 1 + true\ny = not 3\nz = 1");
        FAIL() << "expected type errors";
    } catch (const FrontEndError& error) {
        ASSERT_EQ(error.messages().size(), 2u);
        EXPECT_EQ(error.messages()[0].span->startLine, 1u);
        EXPECT_EQ(error.messages()[1].span->startLine, 2u);
    }
}

TEST(TypeChecker, EnsureExpressionIsOfTypeRefusesANonProcess)
{
    BasicCSPMMonad monad;
    load(monad, declarations);
    ExprPtr process = parseExpression("P ||| STOP");
    renameExpression(monad, process);
    EXPECT_NO_THROW(ensureExpressionIsOfType(monad, TProc(), process));
    ExprPtr number = parseExpression("1+1");
    renameExpression(monad, number);
    try {
        ensureExpressionIsOfType(monad, TProc(), number);
        FAIL() << "1+1 is not a process";
    } catch (const FrontEndError& error) {
        EXPECT_NE(error.text().find("expected type Proc with the actual type Int"), std::string::npos) << error.text();
    }
}

// Where the fields of a dotted value cannot be told apart, the checker accepts.
TEST(TypeChecker, AcceptsWhatItCannotDecide)
{
    // Inside a function, the number of fields an argument supplies is not known. In c.x?y with
    // P(1), x is one field and y the other; in c.x with P(1.2), x stands for both. Rejecting
    // either body on its own would refuse a valid script. In the last row C.A.0 fills the whole Q
    // part of d and 1 the field after it, while d.C and d.C.A stop at a constructor whose field is
    // still to come.
    const char* scripts[] = {
        "channel c : {0..3}.{0..3}\nP(x) = c.x?y -> STOP\nQ = P(1)",
        "channel c : {0..3}.{0..3}\nP(x) = c.x -> STOP\nQ = P(1.2)",
        "channel c : Int\napply(f, v) = f.v\nP = apply(c, 1) -> STOP",
        "datatype T = A.Int | B\nf(x, y) = x.y\nv = f(A, 1) == B",
        "module M(p)\nexports\n  id = p\nendmodule\ninstance I = M(1)\ninstance J = M(true)\nb = I::id + 1\nc = J::id "
        "and true",
        "channel c : {0..3}.{0..3}\nsome(ch, S) = {| ch.x | x <- S |}\nP = c.0.0 -> STOP [] ([] e : some(c, {1}) @ e -> STOP)",
        "channel c : {0..3}.{0..3}\nrow(ch, x) = {| ch.x, ch.x.0 |}\nP = [] e : row(c, 1) @ e -> STOP",
        // Over-applied only for some arguments: the type checker cannot tell, evaluation reports it.
        "channel c : {0..3}.{0..3}\nwide(ch) = {| ch.0.0.1 |}\nP = [] e : wide(c) @ e -> STOP",
        "datatype P = A.{0,1} | B\nchannel d : P.{0,1}\nthree(x, y) = {| d.x.y.0 |}\nS = three(A, 1)",
        // Fields given in full, or a constructor with fields still to come as the last part.
        "datatype P = A.{0,1} | B\ndatatype Q = C.P | D\nchannel d : Q.{0,1}\nS = {| d.C.A.0.1, d.C, d.C.A |}\n"
        "T = {| C.A.1, C.A, C, D |}",
    };
    for (const char* script : scripts)
        EXPECT_EQ(loadError(script), "") << script;
}

// Constructors with fields to come inside events, and dotted values built by functions.
TEST(TypeChecker, DecidesDottedFieldsThroughConstructorsAndFunctions)
{
    BasicCSPMMonad monad;
    load(monad, R"(
datatype Cmd = Put.{0..2} | Get
channel cmd : Cmd
channel mid : {0..1}.Cmd
ev(c, x) = c.x
send(c, v) = c!v -> SKIP
Srv = cmd.Put?x -> cmd?Put!1 -> cmd!Put.1 -> cmd?c -> (if c == Get then STOP else Srv)
)");
    // In mid.1.Put the 1 fills the first field and Put the second, but Put still needs its own
    // Int, hence Int=>Event. Get has no fields, so ev(mid, 1).Get is complete. In send(mid, 0.Get)
    // the one argument v supplies both fields.
    expectTypes(monad, {
                           {"cmd.Put", "Int=>Event"},
                           {"mid.1.Put", "Int=>Event"},
                           {"ev(mid, 1).Get", "Event"},
                           {"ev(mid, 1).Get -> STOP", "Proc"},
                           {"send(cmd, Get) ; send(mid, 0.Get)", "Proc"},
                           {"Srv", "Proc"},
                       });
    EXPECT_EQ(loadError("datatype Cmd = Put.{0..2} | Get\nchannel cmd : Cmd\nP = cmd.Put.true -> STOP"),
              "t.csp:3:9-16: Couldn't match the expected field type Int with the actual type Bool");
}

TEST(TypeChecker, BracketedConstructorsAndChannelsPassedToFunctions)
{
    BasicCSPMMonad monad;
    // The brackets in t make Node.Leaf.Leaf a single Tree field. ev and evs take the channel as a
    // parameter, so one definition must serve inp with one field and link with two.
    load(monad, R"(
datatype Tree = Leaf | Node.Tree.Tree
channel inp : {0..1}
channel link : {0..1}.Bool
size(Leaf) = 0
size(Node.l.r) = 1 + size(l) + size(r)
t = Node.(Node.Leaf.Leaf).Leaf
ev(ch, x) = ch.x
evs(ch, S) = { ch.x | x <- S }
e = ev(inp, 1)
half = ev(link, 1)
sets = { evs(inp, {0}), {| link |} }
)");
    // ev(inp, 1) is a full event, while ev(link, 1) has given only the first of link's fields and
    // keeps Bool=>Event. sets holds two sets of complete events, since inp.0 needs nothing more,
    // and so has type {{Event}}. A set may also hold incomplete events, as evs(link, {0}) shows.
    expectTypes(monad, {
                           {"t", "Tree"},
                           {"Node.Leaf.(Node.Leaf.Leaf)", "Tree"},
                           {"size(Node.(Node.Leaf.Leaf).(Node.Leaf.Leaf))", "Int"},
                           {"e", "Event"},
                           {"half", "Bool=>Event"},
                           {"sets", "{{Event}}"},
                           {"ev(link.0, true)", "Event"},
                           {"evs(link, {0})", "{Bool=>Event}"},
                       });
}

TEST(TypeChecker, InstancesSpecialiseTheirModulesMembers)
{
    BasicCSPMMonad monad;
    // Pool's own text leaves the element type of T open, while {1..size} makes size an Int. Each
    // instance settles T for itself: Key in Keys, Bool in Flags.
    load(monad, R"(
datatype Key = KA | KB
module Pool(T, size)
exports
  Slots = { (t, i) | t <- T, i <- {1..size} }
  pick(t) = member(t, T)
endmodule
instance Keys = Pool(Key, 2)
instance Flags = Pool({true}, 3)
)");
    expectTypes(monad, {
                           {"Keys::Slots", "{(Key, Int)}"},
                           {"Flags::Slots", "{(Bool, Int)}"},
                           {"Keys::pick", "(Key) -> Bool"},
                       });
    // x + 1 inside the module makes x an Int, but the error is placed at the argument true of the
    // instance, columns 16 to 19.
    EXPECT_EQ(loadError("module M(x)\nexports\n  y = x + 1\nendmodule\ninstance I = M(true)"),
              "t.csp:5:16-19: Couldn't match the expected type Int with the actual type Bool");
}

TEST(TypeChecker, ALongDottedValueTypeChecks)
{
    // 1,600 parts (fewer where the nesting limit is lower): the parts of a dotted type are gathered in
    // one pass, not once per level.
    const int parts = 1600 / stackDepthDivisor;
    std::string text = "x = 1";
    for (int i = 1; i < parts; ++i)
        text += ".1";
    BasicCSPMMonad monad;
    load(monad, text);
    std::string type = typeOf(monad, "x");
    // Each part prints as Int and a dot, four characters, and the last has no dot: 1600 parts give
    // 4 * 1600 - 1 = 6399.
    EXPECT_EQ(type.size(), static_cast<size_t>(parts * 4 - 1));
    EXPECT_EQ(type.substr(0, 8), "Int.Int.");
}

TEST(TypeChecker, ExamplesAndFixturesTypeCheck)
{
    // The parser's own fixtures include files that are meant not to parse: only those that parse count.
    std::vector<std::pair<std::filesystem::path, bool>> files; // path, must parse
    for (const char* directory :
         {SCRIPTFRONT_TYPE_FIXTURES_DIR, SCRIPTFRONT_EXAMPLES_DIR, SCRIPTFRONT_PARSER_FIXTURES_DIR}) {
        // An absent directory is passed over; the minimum of three files below keeps the test from
        // passing with nothing checked.
        if (!std::filesystem::is_directory(directory))
            continue;
        bool mustParse = std::string(directory) != SCRIPTFRONT_PARSER_FIXTURES_DIR;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
            if (entry.path().extension() == ".csp")
                files.emplace_back(entry.path(), mustParse);
    }
    ASSERT_GE(files.size(), 3u);
    for (const auto& [path, mustParse] : files) {
        SCOPED_TRACE(path.string());
        ParsedScript script;
        try {
            script = parseFile(path.string());
        } catch (const FrontEndError& error) {
            // For a parser fixture a parse error just skips the file, but once it parses it must
            // type check like the others.
            if (mustParse)
                ADD_FAILURE() << error.text();
            continue;
        }
        // A new monad for each file, so no script can lean on names from the one before.
        BasicCSPMMonad monad;
        try {
            monad.run([&](CSPMMonad& m) { return typeCheckFile(m, renameFile(m, script)); });
        } catch (const FrontEndError& error) {
            ADD_FAILURE() << error.text();
        }
    }
}

TEST(TypeChecker, PolymorphicScriptFunctionsAtSeveralTypes)
{
    BasicCSPMMonad monad;
    load(monad, R"(
map(f, <>) = <>
map(f, <x>^xs) = <f(x)>^map(f, xs)
filter(p, <>) = <>
filter(p, <x>^xs) = if p(x) then <x>^filter(p, xs) else filter(p, xs)
foldl(f, z, <>) = z
foldl(f, z, <x>^xs) = foldl(f, f(z, x), xs)
ints = map(\ x @ x + 1, <1, 2>)
bools = map(\ x @ x > 1, ints)
strings = filter(\ s @ #s > 1, <"a", "bc">)
count = foldl(\ n, b @ if b then n + 1 else n, 0, bools)
)");
    // The script uses map with Int and with Bool results, yet its own type keeps its variables: a
    // use does not narrow the definition.
    EXPECT_EQ(typeOf(monad, "map"), "((a) -> b, <a>) -> <b>");
    EXPECT_EQ(typeOf(monad, "filter"), "((a) -> Bool, <a>) -> <a>");
    EXPECT_EQ(typeOf(monad, "foldl"), "((a, b) -> a, a, <b>) -> a");
    EXPECT_EQ(typeOf(monad, "bools"), "<Bool>");
    EXPECT_EQ(typeOf(monad, "strings"), "<<Char>>");
    // Here foldl's accumulator is an Int and its elements are Bool, so its two type variables must
    // stay apart.
    EXPECT_EQ(typeOf(monad, "count"), "Int");
}

TEST(TypeChecker, InteractiveStatementsAndTheSessionSnapshot)
{
    BasicCSPMMonad monad;
    load(monad, declarations);
    interactive(monad, "f(n) = d!n -> STOP");
    EXPECT_EQ(typeOf(monad, "f"), "(Int) -> Proc");
    EXPECT_NO_THROW(interactive(monad, "assert f(1) [T= STOP"));
    EXPECT_NO_THROW(interactive(monad, "f(2) [] P"));

    // A failed statement leaves the session as it was: the old f stays.
    Session before = monad.getSession();
    // Renaming the new f succeeds and only type checking fails, so the renamer's part of the
    // session must be put back as well as the types.
    EXPECT_THROW(monad.run([](CSPMMonad& m) { return interactive(m, "f(n) = n + true"); }), FrontEndError);
    EXPECT_EQ(monad.getSession().types, before.types);
    EXPECT_EQ(monad.getSession().renamer, before.renamer);
    EXPECT_EQ(typeOf(monad, "f"), "(Int) -> Proc");
    EXPECT_THROW(monad.run([](CSPMMonad& m) { return interactive(m, "assert 1 [T= STOP"); }), FrontEndError);

    // A failed load leaves the previous script usable.
    EXPECT_THROW(load(monad, "channel z : Int\nQ = z!true -> STOP"), FrontEndError);
    // P comes from the first load and f from a statement; both must survive the failed load.
    EXPECT_EQ(typeOf(monad, "P"), "Proc");
    EXPECT_EQ(typeOf(monad, "f"), "(Int) -> Proc");

    // A new load replaces the environment.
    load(monad, "x = 1");
    EXPECT_THROW(typeOf(monad, "f"), FrontEndError);
    EXPECT_EQ(typeOf(monad, "x"), "Int");
}
