// Process texts print the same whatever numbers the session gave their events. The session numbers
// events as they are first compiled, and machines are compiled on several threads, so the numbers
// differ from run to run. Here the events are first compiled in a chosen order, which numbers them in
// that order; the processes compiled after must print alike for every order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "compiler/semantic_model.h"
#include "cspm/csp_session.h"
#include "expressions/process_expression.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

// The texts of the processes, in a session whose events were first compiled in the given order; the
// first text names the event numbered first.
std::vector<std::string> texts_numbering(std::vector<std::string> const& order,
                                         std::vector<std::string> const& processes)
{
    CSPSession session;
    session.load_string_as_file("numbering.csp", "channel a, b, c, d\nchannel e : {8..10}\nP = a -> b -> P\n");
    Compiler compiler(session, SemanticModel::T, nullptr, nullptr);
    for (std::string const& event : order)
        session.parse_process(event + " -> STOP").first->evaluate_to_process_strictly(compiler);
    unsigned int const first_visible_event = 3;
    std::vector<std::string> texts = {session.uncompile_event(first_visible_event)->to_string(&session, false)};
    for (std::string const& process : processes)
        texts.push_back(
            session.parse_process(process).first->evaluate_to_process_strictly(compiler)->to_string(&session, false));
    return texts;
}

TEST(PrintingOrder, ProcessTextsPrintAlikeWhateverOrderTheirEventsWereNumberedIn)
{
    std::vector<std::vector<std::string>> const orders = {{"a", "b", "c", "d", "e.8", "e.9", "e.10"},
                                                          {"e.10", "e.9", "e.8", "d", "c", "b", "a"},
                                                          {"c", "e.9", "a", "d", "e.10", "b", "e.8"}};
    // The expected texts: events in the script's order of values (tick first, then channels as declared,
    // fields by value), pairs by their first event then their second.
    struct Case {
        char const* process;
        char const* text;
    };
    std::vector<Case> const cases = {
        {"P [[e.10 <- e.8, b <- a, a <- d, e.9 <- e.8, a <- c]]",
         "P[[a <- c, a <- d, b <- a, e.9 <- e.8, e.10 <- e.8]]"},
        {"P \\ {e.10, c, e.9, a}", "P \\ {a, c, e.9, e.10}"},
        {"P [{e.10, b, a} || {d, a, e.9}] P", "P [{\u2713, a, b, e.10} || {\u2713, a, d, e.9}] P"},
        {"P [| {d, a, e.8} |> c -> STOP", "P [| {a, d, e.8} |> c -> STOP"},
        {"P [e.9 <-> d, b <-> a] P", "P [b <-> a, e.9 <-> d, \u2713 <-> \u2713] P"},
    };
    std::vector<std::string> processes;
    for (Case const& c : cases)
        processes.push_back(c.process);
    std::vector<std::vector<std::string>> printed;
    for (auto const& order : orders) {
        printed.push_back(texts_numbering(order, processes));
        EXPECT_EQ(printed.back()[0], order[0]) << "the events were numbered in another order";
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        for (std::size_t o = 0; o < orders.size(); ++o)
            EXPECT_EQ(printed[o][i + 1], cases[i].text) << cases[i].process << " numbered from " << orders[o][0];
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
