// Deadlock freedom agrees with refinement: a process that has terminated is not deadlocked. For each
// process of the table, `P :[deadlock free [M]]` gives the same verdict as `DF_TICK [M= P`, where
// DF_TICK may terminate at any moment but never refuses everything before it has, in F and in FD, with
// one worker and with eight, and with partial order reduction wherever the strategy takes the machine.
// A failing deadlock check names the deadlock's trace, which never ends in termination: in SKIP [] b ->
// STOP termination and b lead to the same STOP, which is a deadlock after b alone.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assertions/assertion.h"
#include "cspm/csp_session.h"
#include "errors/compiler_error.h"
#include "lts/events.h"
#include "pretty_printer/session_printing.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "runtime/options.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

struct TerminationCase {
    char const* process;
    bool free_in_f;
    bool free_in_fd;
    // The visible trace of the deadlock (or divergence) found, for a process that fails.
    char const* trace = "";
};

std::vector<TerminationCase> const termination_cases{
    {"SKIP", true, true},
    {"a -> SKIP", true, true},
    {"(a -> SKIP) \\ {a}", true, true},
    {"a -> SKIP ||| b -> SKIP", true, true},
    {"(a -> SKIP ||| b -> SKIP) \\ {a}", true, true},
    {"(a -> SKIP) ; (b -> SKIP)", true, true},
    {"(a -> SKIP) ; STOP", false, false, "<a>"},
    {"a -> SKIP [] b -> STOP", false, false, "<b>"},
    {"SKIP [] b -> STOP", false, false, "<b>"},
    {"SKIP |~| STOP", false, false, "<>"},
    {"((a -> SKIP ||| b -> SKIP) \\ {b}) ; STOP", false, false, "<a>"},
    // The interleaving terminates only once both sides can: the left one waits for ever.
    {"a -> SKIP ||| STOP", false, false, "<a>"},
    // No stable state refuses everything, but the process may diverge before it terminates.
    {"SKIP |~| DIV", true, false, "<>"},
};

std::string const df_tick_definitions = "channel a, b\n"
                                "DF_TICK = SKIP |~| (|~| x : Events @ x -> DF_TICK)\n";

// The visible events of the behaviour as the script writes them.
std::string visible_trace(Session const& session, Behaviour const& behaviour)
{
    std::vector<unsigned int> events;
    for (unsigned int event : behaviour.trace())
        if (event != TAU && event != INVALID_EVENT)
            events.push_back(session.unclone_event(event));
    std::ostringstream out;
    {
        SessionPrinter printer(out, &session, true, false, -1);
        printer << events;
    }
    return out.str();
}

// One case's assertions: in each model the deadlock check and the refinement, each also reduced.
std::vector<std::string> assertions_of(TerminationCase const& c)
{
    std::vector<std::string> texts;
    for (char const* model : {"F", "FD"})
        for (char const* reduction : {"", " :[partial order reduce]"}) {
            texts.push_back(std::string("assert ") + c.process + " :[deadlock free [" + model + "]]" + reduction);
            texts.push_back(std::string("assert DF_TICK [") + model + "= " + c.process + reduction);
        }
    return texts;
}

class TerminationAndDeadlock : public ::testing::TestWithParam<unsigned int> {
protected:
    void TearDown() override { Options::reset_value("refinement.bfs.workers"); }
};

TEST_P(TerminationAndDeadlock, DeadlockFreedomGivesTheVerdictOfRefiningDfTick)
{
    ASSERT_EQ(Options::set_value("refinement.bfs.workers", std::to_string(GetParam())), "");
    unsigned int reduced_deadlock_checks = 0;
    for (TerminationCase const& c : termination_cases) {
        SCOPED_TRACE(c.process);
        std::vector<std::string> const texts = assertions_of(c);
        std::string script = df_tick_definitions;
        for (std::string const& text : texts)
            script += text + "\n";
        CSPSession session;
        session.load_string_as_file("termination.csp", script);
        auto const [first, last] = session.assertions();
        ASSERT_EQ(last - first, static_cast<std::ptrdiff_t>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            bool const failures_divergences = i >= 4;
            bool const reduced = i % 4 >= 2;
            bool const deadlock_check = i % 2 == 0;
            boost::intrusive_ptr<Corvane::Assertion> assertion;
            try {
                assertion = first[static_cast<std::ptrdiff_t>(i)]->compile(nullptr, nullptr);
            } catch (CompilerError const& e) {
                // Partial order reduction declines the machines it cannot reduce.
                std::string const text = e.to_string(&session, false);
                EXPECT_TRUE(reduced && text.find("partial order reduce") != std::string::npos) << text;
                continue;
            }
            assertion->execute(nullptr, nullptr);
            reduced_deadlock_checks += reduced && deadlock_check;
            bool const expected = failures_divergences ? c.free_in_fd : c.free_in_f;
            EXPECT_EQ(assertion->passed(), expected);
            if (expected || !deadlock_check)
                continue;
            ASSERT_FALSE(assertion->counterexamples().empty());
            auto const* property = dynamic_cast<PropertyCounterexample const*>(assertion->counterexamples()[0].get());
            ASSERT_NE(property, nullptr);
            EXPECT_EQ(visible_trace(session, property->behaviour()), c.trace);
        }
    }
    // The reduction takes the compositions of the table.
    EXPECT_GE(reduced_deadlock_checks, 8u);
}

INSTANTIATE_TEST_SUITE_P(Workers, TerminationAndDeadlock, ::testing::Values(1u, 8u),
                         [](auto const& info) { return std::to_string(info.param) + "_workers"; });

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
