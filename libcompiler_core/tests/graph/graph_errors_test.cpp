// The texts of the errors the process graph and the strategy generator raise
// beside a disallowed recursion, and of the errors of assertion strategies.

#include <gtest/gtest.h>

#include "assertions/standard_assertion_strategy.h"
#include "errors/graphing_errors.h"
#include "errors/strategy_errors.h"
#include "processes/compressed_process.h"
#include "support/compiler_fixtures.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// The type of the second argument picks the closing lines: a name gives the "calls the process"
// form, a compressed process the "contains a use" form. The opening lines are the same in both.
TEST(GraphingErrors, ADisallowedPrioritisePrintsTheBlockOfWhatItWasMadeFrom)
{
    CompilerFixture fixture;
    ProcessPtr const process = leaf("P");
    EXPECT_EQ(fixture.printed(DisallowedPrioritiseError(process, fixture.id("Q"))),
              "A disallowed application of prioritise was detected.\n"
              "In particular:\n"
              "    The prioritised process: P\n"
              "    calls the process: Q\n"
              "    that cannot be safely prioritised.");
    // The text names the compression, normal, and not the process it is applied to, so X appears
    // nowhere in it.
    EXPECT_EQ(fixture.printed(DisallowedPrioritiseError(process, new CompressedProcess(Normalise(), leaf("X")))),
              "A disallowed application of prioritise was detected.\n"
              "In particular:\n"
              "    The prioritised process: P\n"
              "    contains a use of the compression function: normal\n"
              "    that cannot be applied inside prioritise.");
}

// Met while transitions were found: the check's text, under the place of the first name's definition
// when the session knows it.
TEST(GraphingErrors, AnUnguardedRecursionStandsAtTheFirstNamesDefinition)
{
    CompilerFixture fixture;
    // P is given a place here, while Q below is made without one. The last check of this test
    // relies on that difference.
    unsigned int const p = fixture.session().compile_proc_name(word_name("P", "script.csp:4:1-18"));
    unsigned int const q = fixture.id("Q");
    // P both opens and closes the list, since the chain ends at the name it began with. Under each
    // name stand the processes passed through on the way to the next one.
    std::string const chain = "A diallowed immediate recursion was detected. In particular, the process:\n"
                              "    P\n"
                              "can recurse through only on arguments of operators by the following chain of calls:\n"
                              "    P:\n"
                              "        X\n"
                              "    Q:\n"
                              "        Y\n"
                              "    P\n";
    UnguardedRecursionError const error({{p, {leaf("X")}}, {q, {leaf("Y")}}});
    std::string indented;
    // Puts four more spaces before each line, so the "    P" line ends up with eight. A pass ends
    // at a newline, so a last line without one would be dropped; chain has to end in a newline.
    for (std::size_t start = 0, end; (end = chain.find('\n', start)) != std::string::npos; start = end + 1)
        indented += "    " + chain.substr(start, end + 1 - start);
    EXPECT_EQ(fixture.printed(error), "script.csp:4:1-18\n" + indented);
    // With Q first there is no place to print, so the text is neither headed nor indented.
    // Searching back from position 0 tests the start of the text alone: 0 for a match, npos
    // otherwise.
    EXPECT_EQ(fixture.printed(UnguardedRecursionError({{q, {leaf("Y")}}, {p, {leaf("X")}}})).rfind("A diallowed", 0),
              0u);
}

TEST(GraphingErrors, ALazyProcessIsNamedInItsError)
{
    CompilerFixture fixture;
    EXPECT_EQ(fixture.printed(LazyProcessCompilationError(leaf("L"))), "The lazily expanded process:\n"
                                                                       "    L\n"
                                                                       "cannot be compiled into a machine.");
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing

namespace Corvane::ProcessCompiler::Testing {
namespace {

// The errors share a layout: the place at the margin, the message four spaces in, and the quoted
// assertion, machine or strategy eight spaces in. The semantic model is the exception and stays on
// the line of its sentence.
TEST(StrategyErrors, EachPrintsTheLocationThenItsOwnLinesIndented)
{
    CompilerFixture fixture;
    WordAssertion const assertion(fixture.session(), "file.csp:3:1-12", "P [T= Q");
    StandardAssertionStrategy const& strategy = *StandardAssertionStrategy::instance();
    EXPECT_EQ(fixture.printed(UnsupportedAssertionForStrategyError(strategy, assertion)),
              "file.csp:3:1-12\n"
              "    The assertion\n"
              "        P [T= Q\n"
              "    does not support the strategy\n"
              "        standard");
    // This machine was not registered under a name in the session, hence the placeholder.
    EXPECT_EQ(fixture.printed(UnsupportedMachineForStrategyError(strategy, assertion, chain_machine())),
              "file.csp:3:1-12\n"
              "    The compiled machine\n"
              "        (Unnamed)\n"
              "    produced when checking the assertion\n"
              "        P [T= Q\n"
              "    is not supported by the strategy\n"
              "        standard");
    EXPECT_EQ(fixture.printed(UnsupportedSemanticModelForAssertionWithStrategyError(strategy, assertion, FD)),
              "file.csp:3:1-12\n"
              "    The assertion strategy\n"
              "        standard\n"
              "    does not support the semantic model: FD");
}

TEST(StrategyErrors, ANamedMachineIsPrintedByItsName)
{
    CompilerFixture fixture;
    WordAssertion const assertion(fixture.session(), "here", "deadlock free P");
    StandardAssertionStrategy const& strategy = *StandardAssertionStrategy::instance();
    // Kept in a variable so that the machine registered under P and the machine handed to the
    // error are the same object.
    MachinePtr const machine = chain_machine();
    std::unique_ptr<Session::NodeNames> node_names;
    fixture.session().register_machine(nullptr, fixture.id("P"), Default, LowLevelMachine, machine, node_names, true,
                                       0);
    // The newline and eight spaces before P matter: the assertion's own text, "deadlock free P",
    // also ends in P and would satisfy a looser search.
    EXPECT_NE(fixture.printed(UnsupportedMachineForStrategyError(strategy, assertion, machine)).find("\n        P\n"),
              std::string::npos);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
