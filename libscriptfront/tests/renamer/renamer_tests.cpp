// Renamer tests over syntax trees built by hand (one declaration per line of a pretend file).
#include <gtest/gtest.h>

#include <memory>

#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/names/builtins.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/syntax/parser.h"

using namespace ScriptFront;

namespace {

const SourceFile* file()
{
    return internSourceFile("t.csp", "line1\nline2\nline3\nline4\nline5\n");
}

SourceSpan at(uint32_t line, uint32_t column, uint32_t width = 1)
{
    // Both ends of a span are inclusive, so the last column is column + width - 1: at(2, 5, 3)
    // covers columns 5 to 7. A width of 0 would put the end before the start.
    return SourceSpan{file(), line, column, line, column + width - 1};
}

Name name(const std::string& text, uint32_t line, uint32_t column)
{
    // The name starts unqualified and with no binding; renameFile fills the binding in, and the
    // tests read it back from the same node.
    return Name{text, {}, at(line, column, static_cast<uint32_t>(text.size())), nullptr};
}

ExprPtr var(const std::string& text, uint32_t line = 1, uint32_t column = 1)
{
    return makeExpr(at(line, column), Expr::Var{name(text, line, column)});
}
ExprPtr integer(int64_t value)
{
    return makeExpr(at(1, 1), Expr::IntLiteral{value});
}
PatternPtr pvar(const std::string& text, uint32_t line = 1, uint32_t column = 1)
{
    return makePattern(at(line, column), Pattern::Variable{name(text, line, column)});
}
DeclPtr binding(const std::string& text, ExprPtr body, uint32_t line)
{
    return makeDecl(at(line, 1), Decl::PatternBinding{pvar(text, line, 1), std::move(body)});
}
DeclPtr function(const std::string& text, std::vector<PatternPtr> params, ExprPtr body, uint32_t line)
{
    FunctionClause clause{at(line, 1), {std::move(params)}, std::move(body)};
    return makeDecl(at(line, 1), Decl::Function{name(text, line, 1), {clause}});
}
const Name& varName(const ExprPtr& expr)
{
    // std::get throws when the expression is not a variable. The result refers into the tree, so
    // the expression must outlive it.
    return std::get<Expr::Var>(expr->form).name;
}

std::string renameError(const std::vector<DeclPtr>& decls)
{
    BasicCSPMMonad monad;
    try {
        renameFile(monad, decls);
    } catch (const FrontEndError& error) {
        return error.text();
    }
    return "";
}

} // namespace

TEST(Renamer, SuggestionsForLongNamesAreFound)
{
    // 40,000 characters: the suggestion compares only near the diagonal of the two names.
    std::string name(40000, 'a');
    std::string typo = name;
    typo[20000] = 'b';
    // Stays empty when nothing is raised, so the comparison at the end fails instead of passing
    // unnoticed.
    std::string text;
    try {
        // The temporary monad lives until the end of the full expression, so it outlasts the
        // renameFile call that uses it.
        renameFile(*std::make_unique<BasicCSPMMonad>(),
                   parseStringsAsFile("t.csp", {{"t.csp", name + " = 1\nP = " + typo}}));
    } catch (const FrontEndError& error) {
        text = error.messages().front().text;
    }
    EXPECT_EQ(text, typo + " is not in scope; did you mean " + name + "?");
}

TEST(Renamer, ScopeErrorsAndWarningsCarryTheirSpans)
{
    struct Case {
        const char* script;
        const char* expected; // the first error, or the only warning
        bool warning;
    };
    // In the suggestion rows, bcdea is two edits from abcde (drop the a in front, add it at the
    // end) and gets a suggestion, while edcba needs four substitutions and gets none. A double
    // definition is reported at its second occurrence and points back to the first: in "channel a,
    // a" that is column 12, then column 9.
    const Case cases[] = {
        {"count = 1\nP = cuont", "t.csp:2:5-9: cuont is not in scope; did you mean count?", false},
        {"counter = 1\nP = conuter", "t.csp:2:5-11: conuter is not in scope; did you mean counter?", false},
        {"abcde = 1\nP = bcdea", "t.csp:2:5-9: bcdea is not in scope; did you mean abcde?", false},
        {"abcde = 1\nP = edcba", "t.csp:2:5-9: edcba is not in scope", false},
        {"x = 1\nx = 2", "t.csp:2:1-1: x is defined more than once (also at t.csp:1:1-1)", false},
        {"channel a, a", "t.csp:1:12-12: a is defined more than once (also at t.csp:1:9-9)", false},
        {"datatype T = A | A", "t.csp:1:18-18: A is defined more than once (also at t.csp:1:14-14)", false},
        {"f(y, y) = y", "t.csp:1:6-6: y is bound more than once in this pattern (also at t.csp:1:3-3)", false},
        {"P = \\ x, x @ x", "t.csp:1:10-10: x is bound more than once in this pattern (also at t.csp:1:7-7)", false},
        {"S = {x | x <- {1}, y <- {x}, z}", "t.csp:1:30-30: z is not in scope", false},
        {"g :: Int\nh = 1", "t.csp:1:1-1: g has a type annotation but no definition here", false},
        {"f :: (Foo a) => a\nf = 1", "t.csp:1:7-9: Foo is not a type class", false},
        // Type variables are written in lower case: a capitalised name in an annotation must name a type.
        {"f :: Foo -> Int\nf(x) = 1", "t.csp:1:6-8: Foo is not in scope", false},
        {"f :: Int -> Boo\nf(x) = true", "t.csp:1:13-15: Boo is not in scope; did you mean Bool?", false},
        {"P = M::x", "t.csp:1:5-8: M::x is not in scope", false},
        {"x = 1\ninstance I = x(1)", "t.csp:2:14-14: x is not a module", false},
        {"module M(a)\nexports\n  v = a\nendmodule\ninstance I = M(1, 2)",
         "t.csp:5:1-20: M takes 1 parameter but is given 2", false},
        {"head = 1", "t.csp:1:1-4: head shadows the built-in head", true},
        {"f(n) = let n = 2 within n", "t.csp:1:12-12: n shadows the definition at t.csp:1:3-3", true},
        {"transparent foo", "t.csp:1:13-15: foo is not a built-in compression; ignored", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        BasicCSPMMonad monad;
        try {
            renameFile(monad, parseStringsAsFile("t.csp", {{"t.csp", c.script}}));
            // Reached only when renaming raised nothing, which is right for warning rows alone. An
            // ASSERT leaves the test body, so the rows after a failing one are not run.
            ASSERT_TRUE(c.warning) << "no error";
            ASSERT_EQ(monad.warnings().size(), 1u);
            const ErrorMessage& warning = monad.warnings()[0];
            EXPECT_EQ(warning.span->toString() + ": " + warning.text, c.expected);
        } catch (const FrontEndError& error) {
            EXPECT_FALSE(c.warning) << error.text();
            // Only the first line is compared, since one load can report several errors. With no
            // newline, find gives npos and substr returns the whole text.
            EXPECT_EQ(error.text().substr(0, error.text().find('\n')), c.expected);
        }
    }
}

TEST(Renamer, ReportsEveryErrorOfALoad)
{
    // The two errors sit in separate declarations, so finding both shows that the renamer goes on
    // after the first. The searches leave order and spans open.
    std::string text = renameError({binding("P", var("a", 1, 5), 1), binding("Q", var("b", 2, 5), 2)});
    EXPECT_NE(text.find("a is not in scope"), std::string::npos);
    EXPECT_NE(text.find("b is not in scope"), std::string::npos);
}

TEST(Renamer, ResolvesDefinitionsParametersConstructorsAndBuiltIns)
{
    // datatype T = A | B ; f(A) = x ; f(x) = union(x, x) -- but as two functions g and f to keep one clause each
    Constructor a{at(1, 14), name("A", 1, 14), {}};
    auto datatype = makeDecl(at(1, 1), Decl::DataType{name("T", 1, 10), {a}});
    // pvar builds a variable pattern for A as for any other name; only the renamer finds that A is
    // a constructor, and the node keeps its Variable form.
    auto patternA = pvar("A", 2, 3);
    auto useX = var("x", 2, 8);
    auto f = function("f", {patternA}, useX, 2);
    auto paramX = pvar("x", 3, 3);
    auto unionVar = var("union", 3, 8);
    auto bodyX = var("x", 3, 14);
    auto g = function("g", {paramX}, makeExpr(at(3, 8), Expr::App{unionVar, {bodyX, var("T", 3, 17)}}), 3);
    auto x = binding("x", var("g", 4, 5), 4);

    BasicCSPMMonad monad;
    // The tree shares its nodes with the local pointers above, so the bindings made here can be
    // read through useX, bodyX and the others.
    renameFile(monad, {datatype, f, g, x});
    const auto& constructorBinding = std::get<Decl::DataType>(datatype->form).constructors[0].name.binding;
    EXPECT_EQ(constructorBinding->kind, BindingKind::Constructor);
    EXPECT_EQ(std::get<Pattern::Variable>(patternA->form).name.binding, constructorBinding); // matches A
    auto xBinding = std::get<Pattern::Variable>(std::get<Decl::PatternBinding>(x->form).pattern->form).name.binding;
    EXPECT_EQ(varName(useX).binding, xBinding); // top-level x
    EXPECT_EQ(varName(bodyX).binding, std::get<Pattern::Variable>(paramX->form).name.binding); // parameter x
    EXPECT_EQ(varName(bodyX).binding->kind, BindingKind::Local);
    // The parameter x hides the top-level x inside g, so the same text must lead to two different
    // ids.
    EXPECT_NE(varName(bodyX).binding->id, xBinding->id);
    EXPECT_EQ(varName(unionVar).binding, findBuiltIn("union"));
    EXPECT_EQ(varName(unionVar).binding->kind, BindingKind::BuiltIn);
    EXPECT_GT(xBinding->id, builtInBindings().size());

    std::vector<std::string> bound;
    for (const BoundName& b : getBoundNames(monad.getSession()))
        bound.push_back(b.text);
    // Vector equality also checks the order: here capitals come before lower case. x is listed
    // once, for the top-level definition, and neither parameters nor built-ins such as union add
    // an entry.
    EXPECT_EQ(bound, (std::vector<std::string>{"A", "T", "f", "g", "x"}));
}

TEST(Renamer, ModulesAndInstances)
{
    // module M(k) exports v = k endmodule ; instance I = M(1) ; P = I::v ; module N exports w = 1 endmodule ; Q = N::w
    Decl::Module m{name("M", 1, 8), {pvar("k", 1, 10)}, true, {}, {binding("v", var("k", 1, 20), 1)}, true};
    auto moduleM = makeDecl(at(1, 1), m);
    auto instance = makeDecl(at(2, 1), Decl::Instance{name("I", 2, 10), name("M", 2, 14), {integer(1)}});
    Name iv = name("v", 3, 5);
    iv.qualifier = {"I"};
    auto useIv = makeExpr(at(3, 5), Expr::Var{iv});
    // N has no parameters, so N::w can be used directly, without an instance.
    Decl::Module n{name("N", 4, 8), {}, false, {}, {binding("w", integer(1), 4)}, true};
    auto moduleN = makeDecl(at(4, 1), n);
    Name nw = name("w", 5, 5);
    nw.qualifier = {"N"};
    auto useNw = makeExpr(at(5, 5), Expr::Var{nw});
    BasicCSPMMonad monad;
    renameFile(monad, {moduleM, instance, binding("P", useIv, 3), moduleN, binding("Q", useNw, 5)});
    const BindingPtr& member = varName(useIv).binding;
    ASSERT_TRUE(member);
    EXPECT_EQ(member->instance, std::get<Decl::Instance>(instance->form).name.binding);
    auto& exported = std::get<Decl::Module>(moduleM->form).exportedDecls[0];
    EXPECT_EQ(member->member,
              std::get<Pattern::Variable>(std::get<Decl::PatternBinding>(exported->form).pattern->form).name.binding);
    auto& exportedW = std::get<Decl::Module>(moduleN->form).exportedDecls[0];
    // Without an instance in between, N::w leads to the same binding as w's definition.
    EXPECT_EQ(varName(useNw).binding,
              std::get<Pattern::Variable>(std::get<Decl::PatternBinding>(exportedW->form).pattern->form).name.binding);
    // M's members are not visible as M::v (it takes parameters), nor unqualified.
    Name mv = name("v", 1, 1);
    mv.qualifier = {"M"};
    EXPECT_NE(renameError({moduleM, binding("R", makeExpr(at(1, 1), Expr::Var{mv}), 2)}).find("M::v is not in scope"),
              std::string::npos);
}

TEST(Renamer, InteractiveDeclarationsExtendTheSessionAndFailuresLeaveIt)
{
    BasicCSPMMonad monad;
    renameFile(monad, {binding("x", integer(1), 1)});
    monad.run([](CSPMMonad& m) {
        // y's body refers to x from the loaded file, so the statement must be resolved against the
        // session and not alone.
        return renameInteractiveStmt(m, InteractiveStmt{std::vector<DeclPtr>{binding("y", var("x"), 1)}});
    });
    auto use = var("y");
    renameExpression(monad, use);
    EXPECT_TRUE(varName(use).binding);
    // Redefining a name interactively replaces it without a shadowing warning; hiding a built-in warns.
    monad.run([](CSPMMonad& m) {
        return renameInteractiveStmt(m, InteractiveStmt{std::vector<DeclPtr>{binding("x", integer(2), 1)}});
    });
    // Also rules out warnings from the earlier steps, so the single warning expected below can
    // only come from card.
    EXPECT_TRUE(monad.warnings().empty());
    monad.run([](CSPMMonad& m) {
        return renameInteractiveStmt(m, InteractiveStmt{std::vector<DeclPtr>{binding("card", integer(2), 1)}});
    });
    ASSERT_EQ(monad.warnings().size(), 1u);
    EXPECT_EQ(monad.warnings()[0].text, "card shadows the built-in card");
    // A copy taken before the failing statement, to compare the session with afterwards. nope is
    // undefined, so the error comes while z is being added.
    Session before = monad.getSession();
    EXPECT_THROW(monad.run([](CSPMMonad& m) {
        return renameInteractiveStmt(m, InteractiveStmt{std::vector<DeclPtr>{binding("z", var("nope"), 1)}});
    }),
                 FrontEndError);
    EXPECT_EQ(monad.getSession().renamer, before.renamer);
    EXPECT_THROW(renameExpression(monad, var("z")), FrontEndError);
}
