// Printing then parsing gives the same tree, for every example and fixture, at the default width and at
// a narrow one that forces line breaks.
#include <gtest/gtest.h>

#include <filesystem>

#include "scriptfront/syntax/parser.h"
#include "scriptfront/syntax/printer.h"

using namespace ScriptFront;

namespace {

// Gathers the scripts below both directories. Anything under a directory called "includes" is left
// out, so these files are not parsed as scripts in their own right.
std::vector<std::string> scripts()
{
    std::vector<std::string> files;
    for (const char* dir : {SCRIPTFRONT_EXAMPLES_DIR, SCRIPTFRONT_FIXTURES_DIR})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            if (entry.path().extension() == ".csp" && entry.path().string().find("/includes/") == std::string::npos)
                files.push_back(entry.path().string());
    // Directory iteration has no specified order; sorting makes the order of the failures
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Stands in for comparing trees node by node: two trees count as equal when their fully bracketed
// texts match. Spans take no part, which matters because reprinting moves the nodes.
std::string tree(const std::vector<DeclPtr>& decls)
{
    PrintOptions options;
    options.fullyBracketed = true;
    return prettyDecls(decls, options).renderFlat();
}

TEST(RoundTrip, EveryExampleAndFixture)
{
    std::vector<std::string> files = scripts();
    // Without a least count, an empty list would let the loop below pass with nothing checked.
    ASSERT_GE(files.size(), 9u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        try {
            ParsedScript script = parseFile(file);
            std::string original = tree(script.decls);
            // At 24 columns even ordinary definitions have to break, so the parser's rules for
            // continued lines are tested as well.
            for (int width : {Doc::defaultLineLength, 24}) {
                std::string printed = prettyDecls(script.decls).render(width);
                ParsedScript reparsed = parseStringAsFile(printed);
                EXPECT_EQ(tree(reparsed.decls), original) << "printed at width " << width << ":\n" << printed;
                // The canonical text is a fixed point.
                EXPECT_EQ(prettyDecls(reparsed.decls).render(width), printed);
            }
        } catch (const FrontEndError& error) {
            ADD_FAILURE() << error.text();
        }
    }
}

TEST(RoundTrip, ExpressionsPrintWithOnlyTheNeededBrackets)
{
    struct Case {
        const char* text;
        const char* printed;
    };
    for (const Case& c : std::vector<Case>{
             {"((a -> P) [] (b -> Q)) ||| R", "a -> P [] b -> Q ||| R"},
             {"a -> (P [] Q)", "a -> (P [] Q)"},
             {"(P \\ A) ||| Q", "(P \\ A) ||| Q"},
             {"P \\ (A ||| Q)", "P \\ (A ||| Q)"},
             {"(P \\ {a}) |~| Q", "(P \\ {a}) |~| Q"},
             {"((P [| X |] P) \\ {c}) [| A |] Q", "(P [| X |] P \\ {c}) [| A |] Q"},
             {"(P [] Q) \\ A", "P [] Q \\ A"},
             {"P [| {| |} |] Q", "P [| {| |} |] Q"},
             {"(if b then P else Q) [] R", "(if b then P else Q) [] R"},
             {"R [] (if b then P else Q)", "R [] if b then P else Q"},
             {"c.(x + 1)", "c.x + 1"},
             {"(c.x) + 1", "(c.x) + 1"},
             {"(a.b).c", "(a.b).c"},
             {"(a - b) - (c - d)", "a - b - (c - d)"},
             {"-(-x)", "-(-x)"},
             {"#(s ^ t)", "#(s ^ t)"},
             {"(\\ x @ x)(1)", "(\\ x @ x)(1)"},
             {"<(a > b), c>", "<(a > b), c>"},
             {"<x | x <- s, (x > -1)>", "<x | x <- s, (x > -1)>"},
             {"<-1, 2>", "<-1, 2>"},
             {"f((a, b))", "f((a, b))"},
             {"{(x, y) | (x, y) <- S}", "{(x, y) | (x, y) <- S}"},
             {"(P [| A |] Q) [| B |] R", "P [| A |] Q [| B |] R"},
             {"P [| A |] (Q [| B |] R)", "P [| A |] (Q [| B |] R)"},
             {"(a -> P)[[a <- b]]", "(a -> P)[[a <- b]]"},
             {"(let x = 1 within x) + 1", "(let x = 1 within x) + 1"},
         }) {
        SCOPED_TRACE(c.text);
        ExprPtr expr = parseExpression(c.text);
        std::string printed = printExpr(*expr);
        EXPECT_EQ(printed, c.printed);
        PrintOptions full;
        full.fullyBracketed = true;
        // Checks the pairs themselves: the shorter text, parsed again and fully bracketed, must
        // match the original, so a wrongly dropped bracket fails even if the table expects it.
        EXPECT_EQ(printExpr(*parseExpression(printed), full), printExpr(*expr, full));
    }
}

TEST(RoundTrip, LongDefinitionsBreakWithinTheLineLength)
{
    ParsedScript script =
        parseStringAsFile("SYSTEM = PHILOSOPHER(0) [| {| picks, putsdown |} |] FORK(0) [| {| picks, putsdown |} |] "
                          "PHILOSOPHER(1) [| {| picks, putsdown |} |] FORK(1)\n");
    std::string printed = prettyDecls(script.decls).render(60);
    // Walks the lines without counting the newline. The last line may have none, in which case its
    // end is the end of the text and the loop stops after it.
    for (size_t start = 0, end; start < printed.size(); start = end + 1) {
        end = printed.find('\n', start);
        if (end == std::string::npos)
            end = printed.size();
        EXPECT_LE(end - start, 60u) << printed;
    }
    // An empty result would skip the loop entirely; this check would still fail.
    EXPECT_NE(printed.find('\n'), std::string::npos);
}

} // namespace
