// Syntax errors: exact spans, messages naming what was found and expected, and one error per broken
// declaration.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <random>
#include <tuple>

#include "scriptfront/syntax/large_stack.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/syntax/source.h"

using namespace ScriptFront;

namespace {

FrontEndError errorOf(const std::string& text)
{
    try {
        parseStringsAsFile("e.csp", {{"e.csp", text}});
    } catch (const FrontEndError& error) {
        return error;
    }
    ADD_FAILURE() << "no error for " << text;
    return FrontEndError::panic("no error");
}

TEST(SyntaxErrors, SpansAndMessages)
{
    struct Case {
        const char* text;
        const char* first; // the first message, as printed (without the source line)
    };
    for (const Case& c : std::vector<Case>{
             {"P = (a -> STOP\nQ = STOP", "e.csp:1:5-5: unclosed `(`: expected `)` but found `Q` at 2:1"},
             {"S = {1, 2", "e.csp:1:5-5: unclosed `{`: expected `}` but found end of file at 1:10"},
             {"P = a -> -> STOP", "e.csp:1:10-11: unexpected `->`: expected an expression"},
             {"P = a ->", "e.csp:1:9-9: unexpected end of file: expected an expression"},
             {"channel a\nP = a -> P\nassert not P\n\nassert P :[deadlock free]",
              "e.csp:3:12-12: the assertion ends after `P`: expected a refinement such as `[T=` or a property such as "
              "`:[deadlock free]`"},
             {"assert P [X= Q",
              "e.csp:1:10-12: `[X=` is not a refinement: expected [T=, [F=, [FD=, [R=, [RD=, [V= or [VD="},
             {"assert P :[deadlock free [Z]]",
              "e.csp:1:27-27: `Z` is not a semantic model: expected T, F, FD, R, RD, V or VD"},
             {"assert P :[deadlocks]", "e.csp:1:12-20: `deadlocks` is not a property: expected deadlock free, "
                                       "divergence free, livelock free, deterministic or has trace"},
             {"assert P :[deadlock free] :[tau]",
              "e.csp:1:29-31: `tau` is not an assertion option: expected tau priority or partial order reduce"},
             {"assert P", "e.csp:1:9-9: unexpected end of file: expected a refinement such as `[T=` or a property such "
                          "as `:[deadlock free]`"},
             {"P = a b", "e.csp:1:7-7: unexpected `b`: expected a line break after the declaration, or an operator"},
             {"x = a == b == c",
              "e.csp:1:12-13: comparison operators cannot be chained: add brackets around `==` or `==`"},
             {"x = _", "e.csp:1:5-5: the wildcard `_` can only be used in a pattern"},
             {"f(x + 1) = 2", "e.csp:1:3-7: this expression cannot be used as a pattern (patterns are names, `_`, "
                              "literals, tuples, sequences, `^`, dotted values, `{x}` and `@@`)"},
             {"x = \"abc", "e.csp:1:5-8: unterminated string literal"},
             {"x = 99999999999999999999", "e.csp:1:5-24: integer literal too large for 64 bits"},
             {"x = 1 ` 2", "e.csp:1:7-7: unexpected character ```"},
             {"{- open", "e.csp:1:1-2: unterminated comment: this `{-` has no matching `-}`"},
             {"P = [] x:S P", "e.csp:1:12-12: unexpected `P`: expected `@` after the replicated operator's generators"},
             {"P = c?x x -> STOP", "e.csp:1:9-9: unexpected `x`: expected `->` after the communication fields, or "
                                   "another field `?x`, `!e` or `$x`"},
             {"module M\nx = 1", "e.csp:2:6-6: unexpected end of file: expected `endmodule` closing the module M"},
             {"Timed(et) {\n  P = tock -> P\n}", "e.csp:1:1-9: timed sections (`Timed(f) { ... }`) are not supported: "
                                                 "write the passing of time as an event such as `tock`"},
         }) {
        SCOPED_TRACE(c.text);
        FrontEndError error = errorOf(c.text);
        ASSERT_FALSE(error.messages().empty());
        std::string first = error.messages()[0].toString();
        EXPECT_EQ(first.substr(0, first.find('\n')), c.first);
    }
}

// A long line is quoted as a window of 300 characters around the span, cut with an ellipsis, and the
// marker stays under the span; a short one is quoted whole.
TEST(SyntaxErrors, ALongLineIsQuotedAroundThePlace)
{
    const std::string ellipsis = "\xe2\x80\xa6";
    struct Case {
        const char* name;
        std::string before; // the text in front of the error on its line
        std::string after; // the text after it
        std::string shown; // the quoted line expected, the bad character shown as "`"
        size_t marker; // the marker's position under the quoted line, in characters
    };
    const std::string digits(400, 'y');
    const std::string wide(400, 'x');
    const std::string greek = "\u03b1\u03b2"; // two characters of two bytes each
    std::vector<Case> const cases{
        {"short", "x = 1 ", " 2", "x = 1 ` 2", 6},
        {"at the start of a long line", "x = ", "+" + digits, "x = `+" + digits.substr(0, 294) + ellipsis, 4},
        {"in the middle", "x = " + digits + "+", "+" + digits,
         ellipsis + digits.substr(0, 99) + "+`+" + digits.substr(0, 198) + ellipsis, 101},
        {"at the end", "x = " + digits + "+", "", ellipsis + digits.substr(102) + "+`", 300},
        {"after characters of several bytes", "x = \"" + greek + wide + "\" ", " 2",
         ellipsis + wide.substr(105) + "\" ` 2", 298},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontEndError error = errorOf(c.before + "`" + c.after);
        ASSERT_FALSE(error.messages().empty());
        std::string const message = error.messages()[0].toString();
        size_t const quoted = message.find("\n    ");
        ASSERT_NE(quoted, std::string::npos);
        size_t const marked = message.find("\n    ", quoted + 1);
        ASSERT_NE(marked, std::string::npos);
        std::string line = message.substr(quoted + 5, marked - quoted - 5);
        std::string const marker = message.substr(marked + 5);
        EXPECT_EQ(line, c.shown);
        EXPECT_EQ(marker, std::string(c.marker, ' ') + "^");
        EXPECT_LT(message.size(), 1000u);
    }
}

// Errors are quoted through a source file's counts of the characters of a line and its byte offsets
// of characters, which for long lines start from anchors rather than from the line's start (so that a
// line of thousands of errors is not scanned once for each): both agree with a plain scan, on random
// lines of characters of one to four bytes, short and long, with either line ending.
TEST(SyntaxErrors, LineLookupsForQuotingAgreeWithAPlainScan)
{
    std::mt19937 random(11);
    const char* const characters[] = {"a", " ", "\t", "\u00e9", "\u03b1", "\u20ac", "\U0001f600"};
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> lines(1 + random() % 4);
        std::string text;
        for (std::string& line : lines) {
            size_t const length = random() % 3 == 0 ? random() % 2000 : random() % 300;
            for (size_t i = 0; i < length; ++i)
                line += characters[random() % std::size(characters)];
            text += line + (random() % 2 ? "\r\n" : "\n");
        }
        const SourceFile* file = internSourceFile("lines" + std::to_string(round) + ".csp", text);
        for (uint32_t number = 1; number <= lines.size(); ++number) {
            const std::string& line = lines[number - 1];
            std::vector<size_t> offsets; // the byte offset of each character
            for (size_t i = 0; i < line.size(); ++i)
                if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
                    offsets.push_back(i);
            ASSERT_EQ(file->lineCharacters(number), offsets.size()) << round << ":" << number;
            for (size_t index = 0; index <= offsets.size() + 1; ++index)
                ASSERT_EQ(file->lineByteOffset(number, index), index < offsets.size() ? offsets[index] : line.size())
                    << round << ":" << number << " character " << index;
        }
    }
}

TEST(SyntaxErrors, LexicalErrorsAreReportedOnceAndInOrder)
{
    // Each message with its span, as the error prints them; a lexical error after a syntax error keeps
    // its text.
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"P = a -> -> STOP\nx = 1 ` 2\ny = \"open\nQ = (STOP\n",
         {"e.csp:1:10-11: unexpected `->`: expected an expression", "e.csp:2:7-7: unexpected character ```",
          "e.csp:3:5-9: unterminated string literal",
          "e.csp:4:5-5: unclosed `(`: expected `)` but found end of file at 4:10"}},
        {"P = a -> -> STOP\nx = \"open",
         {"e.csp:1:10-11: unexpected `->`: expected an expression", "e.csp:2:5-9: unterminated string literal"}},
        {"P = a -> -> STOP\nx = {- abc",
         {"e.csp:1:10-11: unexpected `->`: expected an expression",
          "e.csp:2:4-4: unexpected end of file: expected an expression",
          "e.csp:2:5-6: unterminated comment: this `{-` has no matching `-}`"}},
    };
    for (const Case& c : cases) {
        FrontEndError error = errorOf(c.text);
        std::vector<std::string> messages;
        for (const ErrorMessage& message : error.messages())
            messages.push_back(message.span->toString() + ": " + message.text);
        EXPECT_EQ(messages, c.messages) << c.text;
    }
}

TEST(SyntaxErrors, NestingTooDeepIsAnErrorNotACrash)
{
    std::string deep = "P = " + std::string(50000, '(') + "STOP" + std::string(50000, ')');
    FrontEndError error = errorOf(deep);
    ASSERT_EQ(error.messages().size(), 1u);
    EXPECT_NE(error.messages()[0].text.find("nested too deeply"), std::string::npos);
    // Types nest as expressions do, in brackets and in chains of `.`.
    std::string dots = "Int";
    for (int i = 0; i < 20000; ++i)
        dots += ".Int";
    for (const std::string& type : {std::string(50000, '(') + "Int" + std::string(50000, ')'), dots}) {
        FrontEndError deepType = errorOf("f :: " + type + "\nf = 1");
        ASSERT_EQ(deepType.messages().size(), 1u);
        EXPECT_NE(deepType.messages()[0].text.find("nested too deeply"), std::string::npos);
    }
    // So do negated assertions.
    std::string negated = "assert";
    for (int i = 0; i < 200000; ++i)
        negated += " not";
    FrontEndError deepAssertion = errorOf(negated + " STOP [T= STOP");
    ASSERT_EQ(deepAssertion.messages().size(), 1u);
    EXPECT_NE(deepAssertion.messages()[0].text.find("nested too deeply"), std::string::npos);
    std::string chain = "P = ";
    for (int i = 0; i < ScriptFront::maxExpressionNesting * 3 / 4; ++i)
        chain += "a -> ";
    EXPECT_EQ(parseStringAsFile(chain + "STOP").decls.size(), 1u);
    // A call nests one level, as a bracket does: the first application of a chain is not a further level.
    std::string calls = "x = ";
    for (int i = 0; i < ScriptFront::maxExpressionNesting * 3 / 4; ++i)
        calls += "f(1, ";
    calls += "0" + std::string(ScriptFront::maxExpressionNesting * 3 / 4, ')');
    EXPECT_EQ(parseStringAsFile(calls).decls.size(), 1u);
    // Long chains of a left-associative operator, of applications and of renamings nest as deeply: they
    // count against the same limit.
    for (const auto& [first, link, count] :
         {std::tuple{"SKIP", " ; SKIP", 20000}, std::tuple{"1", "+1", 50000}, std::tuple{"f", "(1)", 20000},
          std::tuple{"STOP", "[[a <- b]]", 20000}}) {
        std::string text = "x = " + std::string(first);
        for (int i = 1; i < count; ++i)
            text += link;
        FrontEndError long_ = errorOf(text);
        ASSERT_EQ(long_.messages().size(), 1u);
        EXPECT_NE(long_.messages()[0].text.find("nested too deeply"), std::string::npos);
    }
}

// Runs `f` on a thread with a small stack.
void onSmallStack(const std::function<void()>& f)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
}

TEST(SyntaxErrors, TheNestingLimitHoldsOnTheCallersStack)
{
    size_t decls = 0;
    onSmallStack([&] {
        const size_t depth = ScriptFront::maxExpressionNesting - 1;
        std::string deep = "x = " + std::string(depth, '(') + "1" + std::string(depth, ')');
        decls = parseStringAsFile(deep).decls.size();
    });
    EXPECT_EQ(decls, 1u);
}

TEST(SyntaxErrors, PrintedWithTheOffendingLine)
{
    FrontEndError error = errorOf("P = a -> -> STOP");
    EXPECT_EQ(error.text(), "e.csp:1:10-11: unexpected `->`: expected an expression\n"
                            "    P = a -> -> STOP\n"
                            "             ^^");
}

TEST(SyntaxErrors, EveryBrokenDeclarationIsReported)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "P" + std::to_string(i) + " = a -> -> STOP\nGood" + std::to_string(i) + " = STOP\n";
    FrontEndError error = errorOf(text);
    ASSERT_EQ(error.messages().size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(error.messages()[i].span->startLine, static_cast<uint32_t>(2 * i + 1));
}

TEST(SyntaxErrors, RecoveryInsideModulesAndAfterUnclosedBrackets)
{
    FrontEndError error = errorOf("module M\n  x = (1\n  y = 2 +\nexports\n  z = ]\nendmodule\nw = [\n");
    std::vector<uint32_t> lines;
    for (const ErrorMessage& message : error.messages())
        lines.push_back(message.span->startLine);
    EXPECT_EQ(lines, (std::vector<uint32_t>{2, 4, 5, 7})) << error.text();
}

TEST(SyntaxErrors, InteractiveStatementsAndExpressions)
{
    EXPECT_TRUE(std::holds_alternative<ExprPtr>(parseInteractiveStmt("1 + 2").form));
    EXPECT_TRUE(std::holds_alternative<AssertionPtr>(parseInteractiveStmt("assert P [T= Q").form));
    auto decls = std::get<std::vector<DeclPtr>>(parseInteractiveStmt("f(x) = x + 1\ng = 2").form);
    EXPECT_EQ(decls.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<std::vector<DeclPtr>>(parseInteractiveStmt("channel c : {0..1}").form));
    EXPECT_TRUE(std::holds_alternative<ExprPtr>(parseInteractiveStmt("x == 1").form));
    // Module members are expressions; spaced, the same tokens are a type annotation.
    EXPECT_TRUE(std::holds_alternative<ExprPtr>(parseInteractiveStmt("Stack::top(<1>)").form));
    EXPECT_TRUE(std::holds_alternative<ExprPtr>(parseInteractiveStmt("M::x + 1").form));
    EXPECT_TRUE(std::holds_alternative<std::vector<DeclPtr>>(parseInteractiveStmt("x :: Int").form));
    try {
        parseExpression("1 +");
        ADD_FAILURE();
    } catch (const FrontEndError& error) {
        EXPECT_EQ(error.messages()[0].toString().substr(0, 56),
                  "<interactive>:1:4-4: unexpected end of file: expected an");
    }
}

} // namespace
