// Sessions: loading one script (and only one), load errors, in-memory files,
// evaluation of typed expressions, processes and assertions, and the
// translation of events and machine names.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "../support/scripts.h"
#include "api/precondition.h"
#include "cspm/csp_session.h"
#include "errors/compiler_error.h"
#include "orvel/assertions/deadlock_free_assertion.h"
#include "orvel/assertions/refinement_assertion.h"
#include "orvel/evaluator/event.h"
#include "orvel/evaluator/process_name.h"
#include "orvel/lts/machine.h"

namespace Orvel {
namespace {

using Testing::precondition_text;
using Testing::Thrown;
using Testing::thrown_by;

// The tests name fixtures as a user in their folder does.
class SessionTest : public ::testing::Test {
protected:
    // The working folder belongs to the whole process and is set once before the suite's first
    // test, so plain names such as "t.csp" resolve and come back unchanged in error texts.
    static void SetUpTestSuite() { std::filesystem::current_path(ORVEL_FIXTURES); }

    // What the process compiler itself says of an interactive statement.
    static std::string compiler_text(std::string const& statement)
    {
        // Goes to the compiler directly, past Orvel::Session, so the tests can compare the
        // wrapper's error text with its source instead of a copied string.
        Corvane::ProcessCompiler::CSP::CSPSession session;
        // Loaded under the same name as in the tests, so that any mention of the script in the
        // text agrees.
        session.load_strings_as_file("t.csp", {{"t.csp", Testing::fixture_text("t.csp")}});
        try {
            session.process_interactive_statement(statement);
        } catch (Corvane::ProcessCompiler::CompilerError const& error) {
            return error.to_string(&session, false);
        }
        // No error text is expected to equal this, so a statement that the compiler accepts makes
        // the caller's comparison fail.
        return "nothing";
    }
};

TEST_F(SessionTest, LoadsOneScriptWithItsAssertionsAndPrintStatements)
{
    Session session;
    EXPECT_TRUE(session.assertions().empty());
    EXPECT_TRUE(session.load_file("t.csp").empty());
    auto const& assertions = session.assertions();
    // An ASSERT, because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(assertions.size(), 3u);
    EXPECT_NE(std::dynamic_pointer_cast<Assertions::RefinementAssertion>(assertions[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Assertions::DeadlockFreeAssertion>(assertions[1]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Assertions::DeadlockFreeAssertion>(assertions[2]), nullptr);
    EXPECT_EQ(assertions[0]->to_string(), "SPEC [T= IMPL");
    ASSERT_EQ(session.print_statements().size(), 1u);
    EXPECT_EQ(session.print_statements()[0].expression(), "1+1");
    EXPECT_NE(session.print_statements()[0].source_location().find("t.csp"), std::string::npos);
}

TEST_F(SessionTest, ASecondLoadIsRefusedAndTheFirstScriptStays)
{
    Session session;
    session.load_file("t.csp");
    // A copy, not a reference: the comparison below then sets the list from before the refused
    // loads against the current one. Its elements are shared pointers, so equality means the same
    // assertion objects, not just equal texts.
    auto const first = session.assertions();
    EXPECT_EQ(thrown_by([&] { session.load_file("big.csp"); }),
              (Thrown{"PreconditionError",
                      "liborvel precondition violated. Function std::vector<std::basic_string<char> > "
                      "Orvel::Session::load_file(const string&): only one file can be loaded into a session."}));
    // The in-memory load falls under the same rule as load_file: one script per session, whichever
    // way it came in.
    EXPECT_EQ(thrown_by([&] {
                  session.load_strings_as_file("x.csp", {{"x.csp", ""}});
              }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::session_load_strings_as_file,
                                                             "only one file can be loaded into a session.")}));
    EXPECT_EQ(session.assertions(), first);
    EXPECT_EQ(session.assertions()[0]->to_string(), "SPEC [T= IMPL");
}

TEST_F(SessionTest, AFailedLoadNamesTheFileAndPlaceAndLeavesTheSessionOpenForAnother)
{
    Session session;
    // Caught by hand and not through thrown_by, which keeps just the type and text, while this
    // test also needs file_name().
    try {
        session.load_file("bad.csp");
        FAIL() << "nothing thrown";
    } catch (FileLoadError const& error) {
        EXPECT_EQ(error.file_name(), "bad.csp");
        std::string const message = error.what();
        // Searching backwards from position 0 can match at the start alone, so this checks that
        // the message begins with file, line and column.
        EXPECT_EQ(message.rfind("bad.csp:3:10", 0), 0u) << message;
        EXPECT_NE(message.find("b is not in scope"), std::string::npos) << message;
        // The message must hold no escape character, and so no terminal colour codes.
        EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
    }
    EXPECT_TRUE(session.assertions().empty());
    try {
        session.load_file("missing.csp");
        FAIL() << "nothing thrown";
    } catch (FileLoadError const& error) {
        EXPECT_EQ(error.file_name(), "missing.csp");
        EXPECT_NE(std::string(error.what()).find("missing.csp"), std::string::npos) << error.what();
    }
    // The same session has now failed twice, and a third load still works: a failed load doesn't
    // use up the one script a session may hold.
    session.load_file("t.csp");
    EXPECT_EQ(session.assertions().size(), 3u);
}

TEST_F(SessionTest, LoadsFilesGivenInMemoryIncludedOnesToo)
{
    Session session;
    // The first argument picks the entry to load. P is defined in the other entry, so the
    // assertion can be resolved only if the include was followed. P offers c again after each c,
    // so it can't deadlock.
    session.load_strings_as_file("main.csp", {{"main.csp", "include \"defs.csp\"\nassert P :[deadlock free [F]]\n"},
                                              {"defs.csp", "channel c\nP = c -> P\n"}});
    ASSERT_EQ(session.assertions().size(), 1u);
    session.assertions()[0]->execute();
    EXPECT_TRUE(session.assertions()[0]->passed());
}

TEST_F(SessionTest, EvaluatesExpressionsAndRefusesOtherStatements)
{
    Session session;
    session.load_file("t.csp");
    EXPECT_EQ(session.evaluate_expression("1+1").result(), "2");
    EXPECT_EQ(session.evaluate_expression("<a, b>").result(), "<a, b>");
    // An assertion and a declaration are both statements but not expressions, and both get this
    // one fixed text.
    Thrown const malformed{"InputFileError", "A malformed expression was given."};
    EXPECT_EQ(thrown_by([&] { session.evaluate_expression("assert SPEC [T= IMPL"); }), malformed);
    EXPECT_EQ(thrown_by([&] { session.evaluate_expression("x = 1"); }), malformed);
    // An unknown name gets a different text, which comes with details, so just the type and the
    // mention of the name are checked.
    Thrown const unknown = thrown_by([&] { session.evaluate_expression("nothing_here + 1"); });
    EXPECT_EQ(unknown.type, "InputFileError");
    EXPECT_NE(unknown.what.find("nothing_here"), std::string::npos) << unknown.what;
}

TEST_F(SessionTest, ParsedAssertionsStayOutOfTheScriptsList)
{
    Session session;
    session.load_file("t.csp");
    // The statement is given without the keyword "assert". It reads the same as the script's first
    // assertion, yet the script's list must stay at three.
    auto const parsed = session.parse_assertion("SPEC [T= IMPL").result();
    EXPECT_EQ(parsed->to_string(), "SPEC [T= IMPL");
    EXPECT_EQ(session.assertions().size(), 3u);
    parsed->execute();
    EXPECT_FALSE(parsed->passed());
    // The expected text is the compiler's for the statement with "assert " in front, so
    // parse_assertion must report errors as if the user had typed the keyword.
    EXPECT_EQ(thrown_by([&] { session.parse_assertion("SPEC [T="); }),
              (Thrown{"InputFileError", compiler_text("assert SPEC [T=")}));
    EXPECT_EQ(thrown_by([&] { session.parse_assertion("1+1"); }),
              (Thrown{"InputFileError", compiler_text("assert 1+1")}));
}

TEST_F(SessionTest, EvaluatesProcessesIntoMachinesOfTheGivenModel)
{
    Session session;
    session.load_file("t.csp");
    // Default is refused here with a text of its own; the caller has to name a model.
    EXPECT_EQ(thrown_by([&] { session.evaluate_process("IMPL", LTS::SemanticModel::Default); }),
              (Thrown{"InputFileError", "Must specify a valid model"}));
    Thrown const refusals = thrown_by([&] { session.evaluate_process("IMPL", LTS::SemanticModel::Refusals); });
    EXPECT_EQ(refusals.type, "InputFileError");
    // Built from the compiler's own error for the model R, so the test follows any change of its
    // wording.
    EXPECT_EQ(
        refusals.what,
        Corvane::ProcessCompiler::UnsupportedSemanticModelError(Corvane::ProcessCompiler::R).to_string(nullptr, false));
    auto const machine = session.evaluate_process("IMPL", LTS::SemanticModel::Traces).result();
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(session.machine_name(machine)->to_string(), "IMPL");
    // a, a, then nothing: three states.
    auto const root = machine->root_node();
    // The root node carries the same name as the machine, since no event has happened yet.
    EXPECT_EQ(session.machine_node_name(machine, root)->to_string(), "IMPL");
    // In its first state the process offers a single event, though it performs a twice in a row.
    auto const events = session.uncompile_events(machine->initials(*root));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->to_string(), "a");
}

TEST_F(SessionTest, TranslatesEventsBothWays)
{
    Session session;
    session.load_file("t.csp");
    auto const machine = session.evaluate_process("SPEC", LTS::SemanticModel::Failures).result();
    std::vector<LTS::CompiledEvent> const alphabet = machine->alphabet(false);
    auto const events = session.uncompile_events(alphabet);
    ASSERT_EQ(events.size(), 2u);
    // Results come in the order of the input, so each event must compile back to the number at the
    // same index.
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(session.compile_event(events[i]), alphabet[i]);
    // Both sides are dereferenced: the events must be equal in value, while they may be separate
    // objects.
    EXPECT_EQ(*events[0], *session.uncompile_event(alphabet[0]));
    EXPECT_TRUE(session.uncompile_events({}).empty());
    EXPECT_EQ(thrown_by([&] {
                  // The first event is valid and the second isn't, so one bad entry fails the
                  // whole call. The expected text names the function for a single event, although
                  // the list form was called.
                  session.uncompile_events({alphabet[0], LTS::INVALID_EVENT});
              }),
              (Thrown{"PreconditionError",
                      precondition_text(FunctionText::session_uncompile_event, "cannot decompile INVALID_EVENT")}));
}

TEST_F(SessionTest, AMachineWithoutAProcessNameHasNone)
{
    Session session;
    session.load_file("t.csp");
    // The contrast to IMPL above: this expression is no named process, so machine_name gives a
    // null pointer and not an empty name.
    auto const machine = session.evaluate_process("a -> STOP", LTS::SemanticModel::Traces).result();
    EXPECT_EQ(session.machine_name(machine), nullptr);
}

} // namespace
} // namespace Orvel
