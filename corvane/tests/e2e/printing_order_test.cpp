// Counterexamples print the same text whatever numbers the session gave their events. The session
// numbers events as machines first use them, and machines are compiled on several threads, so the
// numbers differ from run to run. Here an assertion checked first uses the events in a chosen order,
// which numbers them in that order; the counterexamples after it must print alike for every order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace Corvane::Testing {
namespace {

std::string script_numbering(std::string const& order)
{
    return "channel a, b, c, d\n"
           "channel e : {8..10}\n"
           "FIRST = " +
           order +
           " -> STOP\n"
           "assert FIRST [T= FIRST\n"
           "SPEC = (a -> STOP [] c -> STOP) |~| (b -> STOP [] d -> STOP) |~| (c -> STOP [] b -> STOP)\n"
           "    |~| (e.10 -> STOP [] e.9 -> STOP)\n"
           "assert SPEC [F= STOP\n"
           "assert a -> STOP [] d -> STOP [] e.10 -> STOP [] e.9 -> STOP [T= c -> STOP\n"
           "assert [] x : {a, b, c, d, e.9, e.10} @ x -> STOP [F= [] x : {a, d, e.9, e.10} @ x -> STOP\n";
}

TEST(PrintingOrder, EventSetsAndListsOfThemPrintAlikeWhateverOrderTheirEventsWereNumberedIn)
{
    std::vector<std::string> const orders = {"a -> b -> c -> d -> e.8 -> e.9 -> e.10",
                                             "e.10 -> e.9 -> e.8 -> d -> c -> b -> a",
                                             "c -> e.9 -> a -> d -> e.10 -> b -> e.8"};
    std::vector<std::string> outputs;
    for (std::string const& order : orders) {
        ScratchFile const script("numbering.csp", script_numbering(order));
        ProgramResult const result = run_program({"--format", "plain", "--quiet", script.path()});
        ASSERT_EQ(result.status, 0) << result.err;
        outputs.push_back(result.out);
    }
    for (std::size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], outputs[0]) << orders[i];
    // Events in the script's order of values (channels as declared, fields by value); sets by their text.
    for (char const* line : {"Min Acceptances: {a, c}, {b, c}, {b, d}, {e.9, e.10}\n",
                             "Available Events: {a, d, e.9, e.10}\n", "Min Acceptance: {a, d, e.9, e.10}\n"})
        EXPECT_NE(outputs[0].find(line), std::string::npos) << line << outputs[0];
}

} // namespace
} // namespace Corvane::Testing
