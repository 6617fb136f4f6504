// The assertions and print statements of a loaded script: every form with its kind, model and options,
// expressions desugared and unevaluated, and the error for an unknown partial-order-reduction mode.
#include <gtest/gtest.h>

#include "process_fixture.h"
#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/processes/loaded_script.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

using namespace ScriptFront;
using ScriptFront::Testing::Script;

namespace {

const char* const assertionsScript = R"(
channel a, b, tock
SPEC = a -> SPEC
IMPL = a -> IMPL
assert SPEC [T= IMPL
assert SPEC [F= IMPL
assert SPEC [FD= IMPL
assert SPEC [R= IMPL
assert SPEC [RD= IMPL
assert SPEC [V= IMPL
assert SPEC [VD= IMPL
assert IMPL :[deadlock free]
assert IMPL :[deadlock-free [F]]
assert IMPL :[deadlock free [FD]]
assert IMPL :[divergence free]
assert IMPL :[livelock free [FD]]
assert IMPL :[divergence-free [T]]
assert IMPL :[deterministic]
assert IMPL :[deterministic [F]]
assert IMPL :[has trace]: <a, a>
assert IMPL :[has trace [F]]: <>
assert not SPEC [T= IMPL :[tau priority]: {tock}
assert SPEC [T= IMPL :[tau priority over]: {tock, b}
assert IMPL :[deadlock free] :[partial order reduce]
assert IMPL :[deadlock free] :[partial order reduce [precise]] :[tau priority]: {b}
print 1 + 2
print "café"
print IMPL
)";

using Kind = CompiledAssertion::Kind;

struct AssertionCase {
    Kind kind;
    // The model as a number, from 1 to 7 in the order of the first seven rows, or 0 when the
    // assertion names no model.
    int model;
    Property property; // property checks
    const char* options; // "tau", "por", "por:mode", in order
    const char* text;
};

// Flattens the options into one string in source order, so that a single comparison covers their
// kinds, modes and order. A partial-order option followed by a tau priority becomes "por:precise
// tau"; an assertion without options gives an empty string.
std::string optionsOf(const CompiledAssertion& a)
{
    std::string out;
    for (const AssertionOption& o : a.options()) {
        if (!out.empty())
            out += " ";
        if (o.kind == AssertionOption::Kind::TauPriority)
            out += "tau";
        else
            out += o.mode ? "por:" + *o.mode : "por";
    }
    return out;
}

TEST(Assertions, EveryFormWithItsModelAndOptions)
{
    Script s(assertionsScript);
    const auto& assertions = allAssertionsInFile(s.monad().getSession());
    using P = Property;
    // One row per assertion, in script order. The property in the refinement rows is only a filler
    // and is not compared. The texts use the normalised spelling, so "livelock free [FD]" in the
    // script appears as "divergence free [FD]".
    const AssertionCase cases[] = {
        {Kind::Refinement, 1, P::DeadlockFree, "", "SPEC [T= IMPL"},
        {Kind::Refinement, 2, P::DeadlockFree, "", "SPEC [F= IMPL"},
        {Kind::Refinement, 3, P::DeadlockFree, "", "SPEC [FD= IMPL"},
        {Kind::Refinement, 4, P::DeadlockFree, "", "SPEC [R= IMPL"},
        {Kind::Refinement, 5, P::DeadlockFree, "", "SPEC [RD= IMPL"},
        {Kind::Refinement, 6, P::DeadlockFree, "", "SPEC [V= IMPL"},
        {Kind::Refinement, 7, P::DeadlockFree, "", "SPEC [VD= IMPL"},
        {Kind::PropertyCheck, 0, P::DeadlockFree, "", "IMPL :[deadlock free]"},
        {Kind::PropertyCheck, 2, P::DeadlockFree, "", "IMPL :[deadlock free [F]]"},
        {Kind::PropertyCheck, 3, P::DeadlockFree, "", "IMPL :[deadlock free [FD]]"},
        {Kind::PropertyCheck, 0, P::LivelockFree, "", "IMPL :[divergence free]"},
        {Kind::PropertyCheck, 3, P::LivelockFree, "", "IMPL :[divergence free [FD]]"},
        {Kind::PropertyCheck, 1, P::LivelockFree, "", "IMPL :[divergence free [T]]"},
        {Kind::PropertyCheck, 0, P::Deterministic, "", "IMPL :[deterministic]"},
        {Kind::PropertyCheck, 2, P::Deterministic, "", "IMPL :[deterministic [F]]"},
        {Kind::PropertyCheck, 0, P::HasTrace, "", "IMPL :[has trace]: <a, a>"},
        {Kind::PropertyCheck, 2, P::HasTrace, "", "IMPL :[has trace [F]]: <>"},
        {Kind::Negation, 0, P::DeadlockFree, "", "not SPEC [T= IMPL :[tau priority]: {tock}"},
        {Kind::Refinement, 1, P::DeadlockFree, "tau", "SPEC [T= IMPL :[tau priority]: {tock, b}"},
        {Kind::PropertyCheck, 0, P::DeadlockFree, "por", "IMPL :[deadlock free] :[partial order reduce]"},
        {Kind::PropertyCheck, 0, P::DeadlockFree, "por:precise tau",
         "IMPL :[deadlock free] :[partial order reduce [precise]] :[tau priority]: {b}"},
    };
    // The loop indexes both lists with the same i, so it must not start unless their lengths
    // agree.
    ASSERT_EQ(assertions.size(), std::size(cases));
    for (size_t i = 0; i < assertions.size(); ++i) {
        const CompiledAssertion& a = *assertions[i];
        const AssertionCase& c = cases[i];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(a.kind(), c.kind);
        EXPECT_EQ(assertionText(a), c.text);
        EXPECT_EQ(a.span().startLine, i + 5); // in file order, each on its own line
        // A negation's model and options belong to the assertion it holds, so the 0 and the empty
        // string in its row go unchecked; the inner assertion is examined after the loop.
        if (c.kind == Kind::Negation)
            continue;
        EXPECT_EQ(static_cast<int>(a.model()), c.model);
        if (c.kind == Kind::PropertyCheck) {
            EXPECT_EQ(a.property(), c.property);
        }
        EXPECT_EQ(optionsOf(a), c.options);
        // tauPriority runs parallel to the options, with one entry for each option whatever its
        // kind, so the same index serves both.
        EXPECT_EQ(a.tauPriority.size(), a.options().size());
    }
    // The negation holds its inner assertion with the inner's own location and options.
    const CompiledAssertion& negation = *assertions[17];
    ASSERT_TRUE(negation.inner);
    EXPECT_EQ(negation.inner->kind(), Kind::Refinement);
    EXPECT_EQ(optionsOf(*negation.inner), "tau");
    // The span of the negation starts at "not" in column 8, leaving out the word "assert", and the
    // inner one starts at SPEC in column 12. Both end at column 48, since the option belongs to
    // the inner assertion and lies within both.
    EXPECT_EQ(locationText(negation.span()), "<string>:22:8-48");
    EXPECT_EQ(locationText(negation.inner->span()), "<string>:22:12-48");
}

TEST(Assertions, ExpressionsAreDesugaredAndEvaluatedOnRequest)
{
    Script s(assertionsScript);
    const auto& assertions = allAssertionsInFile(s.monad().getSession());
    // The assertions hold code and not values; this evaluates one expression in the script's
    // environment and prints the result.
    auto valueOf = [&](const Core* code) {
        return printEvaluated(s.environment(), evaluateExp(s.environment(), code));
    };
    // The process prints under its name; its definition is not unfolded.
    EXPECT_EQ(valueOf(assertions[0]->specification), "SPEC");
    EXPECT_EQ(valueOf(assertions[0]->implementation), "IMPL");
    EXPECT_EQ(valueOf(assertions[7]->process), "IMPL");
    ASSERT_EQ(assertions[15]->trace.size(), 2u);
    EXPECT_EQ(valueOf(assertions[15]->trace[1]), "a");
    EXPECT_TRUE(assertions[16]->trace.empty());
    // The script writes {tock, b}. The evaluated set prints as "{b, tock}", whereas the
    // assertion's own text keeps the order in which it was written.
    EXPECT_EQ(valueOf(assertions[18]->tauPriority[0]), "{b, tock}");
    // The first option of this assertion is the partial-order one, so its entry is null; the tau
    // set is at index 1. Code that walks tauPriority has to check for null before evaluating.
    EXPECT_EQ(assertions[20]->tauPriority[0], nullptr);
    // An assertion typed on its own.
    BasicCSPMMonad& m = s.monad();
    InteractiveStmt stmt = parseInteractiveStmt("assert let X = a -> X within X [T= IMPL");
    // The stages must run in this order, each taking the statement the one before returned: names
    // are resolved before types are checked, and desugaring works on the typed form.
    stmt = renameInteractiveStmt(m, stmt);
    stmt = typeCheckInteractiveStmt(m, stmt);
    CompiledAssertionPtr interactive = desugarAssertion(m, std::get<AssertionPtr>(stmt.form));
    EXPECT_EQ(valueOf(interactive->specification), "X");
}

// However long, an assertion's text is one line: a long trace or refinement is not broken up.
TEST(Assertions, LongAssertionsKeepTheirTextOnOneLine)
{
    Script s(R"(
channel longeventname_alpha, longeventname_beta, longeventname_gamma : {0..3}
P = longeventname_alpha?x -> longeventname_beta!x -> longeventname_gamma!x -> P
assert P :[has trace]: <longeventname_alpha.0, longeventname_beta.0, longeventname_gamma.0, longeventname_alpha.1>
assert longeventname_alpha.0 -> longeventname_beta.0 -> STOP [T= longeventname_alpha.0 -> longeventname_beta.0 -> STOP
)");
    const auto& assertions = allAssertionsInFile(s.monad().getSession());
    ASSERT_EQ(assertions.size(), 2u);
    // Adjacent string literals join into one, so the expected text has no line break although it
    // is split across source lines here.
    EXPECT_EQ(assertionText(*assertions[0]), "P :[has trace]: <longeventname_alpha.0, longeventname_beta.0, "
                                             "longeventname_gamma.0, longeventname_alpha.1>");
    EXPECT_EQ(assertionText(*assertions[1]), "longeventname_alpha.0 -> longeventname_beta.0 -> STOP [T= "
                                             "longeventname_alpha.0 -> longeventname_beta.0 -> STOP");
}

TEST(Assertions, UnknownPartialOrderModeIsAnErrorAtTheOption)
{
    // The script loads even though "quick" is not a mode. The error comes only when
    // checkPartialOrderModes is called on the assertion concerned, so a bad mode does not stop the
    // others from being used.
    Script s(R"(
channel a
P = a -> P
assert P :[deadlock free] :[partial order reduce [fast]]
assert not P :[deadlock free] :[partial order reduce [quick]]
assert P :[deadlock free] :[partial order reduce]
)");
    const auto& assertions = allAssertionsInFile(s.monad().getSession());
    ASSERT_EQ(assertions.size(), 3u);
    EXPECT_NO_THROW(checkPartialOrderModes(*assertions[0]));
    EXPECT_NO_THROW(checkPartialOrderModes(*assertions[2]));
    for (const char* mode : {"default", "precise", "hybrid", "fast"})
        EXPECT_TRUE(isKnownPartialOrderMode(mode));
    try {
        // The option sits on the inner assertion of a negation, so the check has to look inside to
        // find it.
        checkPartialOrderModes(*assertions[1]);
        FAIL() << "no error";
    } catch (const FrontEndError& e) {
        ASSERT_EQ(e.messages().size(), 1u);
        EXPECT_EQ(e.messages()[0].text, "quick is not a known mode for partial order reduction.");
        // The span covers the whole option, from its colon in column 31 to the final bracket in
        // column 61, and not just the word "quick".
        EXPECT_EQ(e.messages()[0].span->toString(), "<string>:5:31-61");
    }
}

TEST(PrintStatements, InFileOrderWithTheirText)
{
    Script s(assertionsScript);
    const auto& prints = allPrintStatementsInFile(s.monad().getSession());
    ASSERT_EQ(prints.size(), 3u);
    EXPECT_EQ(prints[0].text, "1 + 2");
    // The text is the expression as source: a string keeps its quotes, and the accented letter
    // comes through unchanged.
    EXPECT_EQ(prints[1].text, "\"café\"");
    EXPECT_EQ(prints[2].text, "IMPL");
    // The span includes the keyword: "print 1 + 2" is 11 characters long and starts in column 1.
    EXPECT_EQ(locationText(prints[0].span), "<string>:26:1-11");
    EXPECT_EQ(printEvaluated(s.environment(), evaluateExp(s.environment(), prints[2].code)), "IMPL");
}

} // namespace
