// Bad input to sessions, assertions, counterexamples and debug contexts: every
// broken rule raises an error of its class with its exact text, loses nothing
// and does not crash. The rows that need a process in which library_init never
// ran run in a process of their own.

#define ORVEL_TESTING_WITHOUT_LIBRARY_INIT

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "../support/scripts.h"
#include "api/precondition.h"
#include "orvel/assertions/behaviour/min_acceptance_behaviour.h"
#include "orvel/assertions/behaviour/trace_behaviour.h"
#include "orvel/assertions/counterexample/deadlock_counterexample.h"
#include "orvel/assertions/counterexample/min_acceptance_counterexample.h"
#include "orvel/assertions/counterexample/trace_counterexample.h"
#include "orvel/assertions/debug_context.h"
#include "orvel/assertions/has_trace_assertion.h"
#include "orvel/assertions/refinement_assertion.h"
#include "orvel/lts/machine.h"
#include "orvel/tasks/canceller.h"

namespace Orvel::Assertions {
namespace {

using Testing::precondition_text;
using Testing::Thrown;
using Testing::thrown_by;

// What the rows work on: two sessions of t.csp, machines of each, and the
// counterexamples of its first two assertions.
struct World {
    // Both sessions load the same script, but just the first two assertions of t are executed. The
    // third has to stay unexecuted, because the rows for passed() and counterexamples() "before
    // execute" take assertions()[2].
    World()
    {
        t->load_file(Testing::fixture_path("t.csp").string());
        other->load_file(Testing::fixture_path("t.csp").string());
        for (int i : {0, 1})
            t->assertions()[i]->execute();
        // at(0) throws if the assertion found no counterexample, and the cast gives null if it is
        // of another kind. The rows dereference trace and deadlock without a check, so t.csp must
        // fail its first assertion as a refinement and its second as a property.
        trace = std::dynamic_pointer_cast<RefinementCounterexample>(t->assertions()[0]->counterexamples().at(0));
        deadlock = std::dynamic_pointer_cast<PropertyCounterexample>(t->assertions()[1]->counterexamples().at(0));
    }

    // The sessions are made by member initialisers, so they exist before the constructor's body
    // loads the files. Building a World therefore needs library_init to have run: a Session made
    // earlier raises a precondition error.
    std::shared_ptr<Session> t = std::make_shared<Session>();
    // It holds the same script as t, so its machines and events differ from those of t in nothing
    // but the session that owns them.
    std::shared_ptr<Session> other = std::make_shared<Session>();
    // Compiles IMPL in the session it is given, so the same call yields a good machine with t and
    // a foreign one with other.
    std::shared_ptr<LTS::Machine> machine(Session& session) const
    {
        return session.evaluate_process("IMPL", LTS::SemanticModel::Traces).result();
    }
    // A number the session really gave, for rows that need a valid event next to a bad one. at(0)
    // throws if the alphabet is empty.
    LTS::CompiledEvent a() const { return machine(*t)->alphabet(false).at(0); }
    std::shared_ptr<RefinementCounterexample> trace;
    std::shared_ptr<PropertyCounterexample> deadlock;
};

// A counterexample a program builds itself, over one behaviour with no machine.
std::shared_ptr<Behaviour> hand_built_behaviour()
{
    // The object is a plain Behaviour, neither a TraceBehaviour nor a MinAcceptanceBehaviour. The
    // rows for error_event and min_acceptance depend on that, as does the one that expects a
    // DebugContext to refuse a counterexample no assertion made.
    return std::make_shared<Behaviour>(nullptr, std::vector<std::shared_ptr<LTS::Node>>{},
                                       std::vector<LTS::CompiledEvent>{});
}

// A machine a program implements itself.
class OwnMachine : public LTS::Machine {
public:
    // The overrides answer null, empty or false, just enough to make the class concrete. The row
    // that uses it expects a refusal because of where the machine comes from, so these answers
    // carry no meaning.
    std::shared_ptr<LTS::Node> root_node() const override { return nullptr; }
    std::vector<LTS::CompiledEvent> initials(const LTS::Node&) const override { return {}; }
    std::vector<std::shared_ptr<LTS::Node>> afters(const LTS::Node&, LTS::CompiledEvent) const override { return {}; }
    std::vector<std::vector<LTS::CompiledEvent>> minimal_acceptances(const LTS::Node&) const override { return {}; }
    std::vector<LTS::Transition> transitions(const LTS::Node&) const override { return {}; }
    bool is_divergent(const LTS::Node&, Canceller*) const override { return false; }
    std::vector<LTS::CompiledEvent> alphabet(bool) const override { return {}; }
    bool is_explicitly_divergent(const LTS::Node&) const override { return false; }
    bool has_divergence_labellings() const override { return false; }
    bool has_minimal_acceptance_labellings() const override { return false; }
};

// Builds the expected error from a function text and a message. As the function's signature is
// part of the text, a row fails even when the right message is raised in the name of the wrong
// function.
Thrown precondition(char const* function, std::string const& message)
{
    return {"PreconditionError", precondition_text(function, message)};
}

// These two strings must stay above the table: objects of one source file are initialised in order
// of definition, and the table copies their text while it is being built.
std::string const not_from_context = "The behaviour must be a behaviour obtained from a DebugContext.";
std::string const not_initialised = "Must call initialise first";

// One row: a bad call and the error it must raise. The World is passed by plain reference and
// shared by the rows, so whatever a row changes in a session is still there for the rows after it.
struct Case {
    char const* name;
    // Takes the World as a parameter because the table is built before main, when neither the
    // library nor a World exists yet.
    std::function<Thrown(World&)> seen;
    Thrown expected;
};

// A case for a process in which library_init never ran.
struct EarlyCase {
    char const* name;
    // Has no World parameter, since a World could not be built here: its sessions need
    // library_init.
    std::function<Thrown()> seen;
    Thrown expected;
};

// The bad calls sit inside lambdas, so building the table touches no session. The rows run from
// top to bottom against one World.
std::vector<Case> const cases = {
    {"a second load_file", [](World& w) { return thrown_by([&] { w.t->load_file("t.csp"); }); },
     precondition(FunctionText::session_load_file, "only one file can be loaded into a session.")},
    {"a second load_strings_as_file",
     [](World& w) { return thrown_by([&] { w.t->load_strings_as_file("t.csp", {}); }); },
     precondition(FunctionText::session_load_strings_as_file, "only one file can be loaded into a session.")},
    {"uncompile_event of INVALID_EVENT",
     [](World& w) { return thrown_by([&] { w.t->uncompile_event(LTS::INVALID_EVENT); }); },
     precondition(FunctionText::session_uncompile_event, "cannot decompile INVALID_EVENT")},
    {"uncompile_event of a number the session never gave",
     [](World& w) { return thrown_by([&] { w.t->uncompile_event(100000); }); },
     precondition(FunctionText::session_uncompile_event, "no event of the session has the number 100000")},
    {"an empty trace",
     [](World& w) {
         // Session, machine and model are good here, so the empty trace is the one rule broken.
         return thrown_by([&] { HasTraceAssertion(w.t, w.machine(*w.t), LTS::SemanticModel::Traces, {}); });
     },
     precondition(FunctionText::has_trace_assertion_constructor,
                  "The trace for a HasTraceAssertion must not be empty.")},
    {"event 0 in a trace",
     [](World& w) {
         return thrown_by([&] {
             // The bad event comes second, after a valid one, so a check of the first event alone
             // would not be enough to pass this row.
             HasTraceAssertion(w.t, w.machine(*w.t), LTS::SemanticModel::Traces, {w.a(), LTS::INVALID_EVENT});
         });
     },
     precondition(FunctionText::has_trace_assertion_constructor, "a trace may not hold INVALID_EVENT")},
    {"an unknown event number in a trace",
     [](World& w) {
         // 77777 is not INVALID_EVENT, so it has to be refused by looking the number up in the
         // session, and the text names the number.
         return thrown_by([&] { HasTraceAssertion(w.t, w.machine(*w.t), LTS::SemanticModel::Traces, {77777}); });
     },
     precondition(FunctionText::has_trace_assertion_constructor, "no event of the session has the number 77777")},
    {"passed before execute", [](World& w) { return thrown_by([&] { w.t->assertions()[2]->passed(); }); },
     precondition(FunctionText::assertion_passed, "execute() must be called first.")},
    {"counterexamples before execute",
     [](World& w) { return thrown_by([&] { w.t->assertions()[2]->counterexamples(); }); },
     precondition(FunctionText::assertion_counterexamples, "execute() must be called first.")},
    {"a second initialise",
     [](World& w) {
         DebugContext context(*w.trace, true);
         // The first call stands outside thrown_by: if it failed, its error would escape the row
         // and fail the test, and could not be mistaken for the refusal of the second call.
         context.initialise();
         return thrown_by([&] { context.initialise(); });
     },
     precondition(FunctionText::debug_context_initialise, "initialise may only be called once")},
    {"root_behaviours before initialise",
     [](World& w) { return thrown_by([&] { DebugContext(*w.trace, true).root_behaviours(); }); },
     precondition(FunctionText::debug_context_root_behaviours, not_initialised)},
    {"behaviour_children before initialise",
     [](World& w) {
         // This breaks two rules at once, as the behaviour does not come from the context either.
         // The row expects the text about initialise, so that check has to come before the one on
         // the behaviour's origin.
         return thrown_by([&] { DebugContext(*w.deadlock, false).behaviour_children(*w.deadlock->behaviour()); });
     },
     precondition(FunctionText::debug_context_behaviour_children, not_initialised)},
    {"behaviour_children of a counterexample's own behaviour",
     [](World& w) {
         DebugContext context(*w.deadlock, false);
         context.initialise();
         // The context was made from this very counterexample, yet its behaviour is still refused:
         // what counts is that the context itself handed the behaviour out.
         return thrown_by([&] { context.behaviour_children(*w.deadlock->behaviour()); });
     },
     precondition(FunctionText::debug_context_behaviour_children, not_from_context)},
    {"reveal_tau before initialise",
     [](World& w) {
         // As with behaviour_children, the behaviour is foreign too, and the missing initialise
         // has to be reported first.
         return thrown_by([&] { DebugContext(*w.trace, true).reveal_tau(*w.trace->implementation_behaviour(), 0); });
     },
     precondition(FunctionText::debug_context_reveal_tau, not_initialised)},
    {"reveal_tau of a counterexample's own behaviour",
     [](World& w) {
         DebugContext context(*w.trace, true);
         context.initialise();
         // The same arguments as in the row before, now after initialise: the first check passes,
         // and the error becomes the one about the behaviour's origin.
         return thrown_by([&] { context.reveal_tau(*w.trace->implementation_behaviour(), 0); });
     },
     precondition(FunctionText::debug_context_reveal_tau, not_from_context)},
    {"reveal_taus_in_trace before initialise",
     [](World& w) {
         // Uses the specification's behaviour where the reveal_tau rows use the implementation's,
         // so both sides of the refinement counterexample are tried.
         return thrown_by(
             [&] { DebugContext(*w.trace, true).reveal_taus_in_trace(*w.trace->specification_behaviour()); });
     },
     precondition(FunctionText::debug_context_reveal_taus_in_trace, not_initialised)},
    {"reveal_taus_in_trace of a counterexample's own behaviour",
     [](World& w) {
         DebugContext context(*w.trace, true);
         context.initialise();
         return thrown_by([&] { context.reveal_taus_in_trace(*w.trace->specification_behaviour()); });
     },
     precondition(FunctionText::debug_context_reveal_taus_in_trace, not_from_context)},
    {"full_alphabet before initialise",
     [](World& w) { return thrown_by([&] { DebugContext(*w.trace, true).full_alphabet(); }); },
     precondition(FunctionText::debug_context_full_alphabet, not_initialised)},
    {"initialise after a cancelled initialise",
     [](World& w) {
         DebugContext context(*w.deadlock, true);
         Canceller canceller;
         // Cancelled before initialise begins, so the outcome does not depend on how fast the work
         // runs.
         canceller.cancel();
         // If the first call ends in any way but CancelledError, the row returns a value that
         // cannot equal the expected one, and the failure output then says which step went wrong.
         if (thrown_by([&] { context.initialise(&canceller); }).type != "CancelledError")
             return Thrown{"first initialise", "not cancelled"};
         // The expected text differs from that of a plain second call, so the context has to
         // remember that it was cancelled and not merely that initialise was entered.
         return thrown_by([&] { context.initialise(); });
     },
     precondition(FunctionText::debug_context_initialise,
                  "initialise was cancelled before; a new DebugContext must be made")},
    {"a debug context over a hand-built counterexample",
     [](World&) { return thrown_by([] { DebugContext(DeadlockCounterexample(hand_built_behaviour()), true); }); },
     precondition(FunctionText::debug_context_property_constructor, "the counterexample was not made by an assertion")},
    {"error_event of a trace counterexample over another behaviour",
     [](World&) {
         // The expected text names error_event, so building the counterexample over plain
         // behaviours has to succeed; the kind of behaviour is checked when the error event is
         // asked for.
         return thrown_by([] { TraceCounterexample(hand_built_behaviour(), hand_built_behaviour()).error_event(); });
     },
     precondition(FunctionText::trace_counterexample_error_event,
                  "the implementation behaviour is not a TraceBehaviour")},
    {"min_acceptance of a failure counterexample over another behaviour",
     [](World&) {
         // As above, construction is accepted and the refusal comes from min_acceptance().
         return thrown_by(
             [] { MinAcceptanceCounterexample(hand_built_behaviour(), hand_built_behaviour()).min_acceptance(); });
     },
     precondition(FunctionText::min_acceptance_counterexample_min_acceptance,
                  "the implementation behaviour is not a MinAcceptanceBehaviour")},
    {"evaluate_process with a model value of 9",
     [](World& w) { return thrown_by([&] { w.t->evaluate_process("IMPL", static_cast<LTS::SemanticModel>(9)); }); },
     precondition(FunctionText::session_evaluate_process, "unknown semantic model 9")},
    {"an assertion over machines with a model value of 9",
     [](World& w) {
         // Compiled outside thrown_by, so that an error while compiling is not taken for the
         // refusal under test.
         auto const machine = w.machine(*w.t);
         return thrown_by([&] { RefinementAssertion(w.t, machine, static_cast<LTS::SemanticModel>(9), machine); });
     },
     precondition(FunctionText::refinement_assertion_constructor, "unknown semantic model 9")},
    {"an assertion over a machine of another session",
     [](World& w) {
         // Both machines are IMPL compiled from the same script in the same model; the second
         // one's session is the single difference.
         return thrown_by(
             [&] { RefinementAssertion(w.t, w.machine(*w.t), LTS::SemanticModel::Traces, w.machine(*w.other)); });
     },
     precondition(FunctionText::refinement_assertion_constructor, "the machine belongs to another session")},
    {"an assertion over a machine liborvel did not make",
     [](World& w) {
         return thrown_by([&] {
             RefinementAssertion(w.t, w.machine(*w.t), LTS::SemanticModel::Traces, std::make_shared<OwnMachine>());
         });
     },
     precondition(FunctionText::refinement_assertion_constructor, "the machine was not made by liborvel")},
    {"an assertion over a machine the session did not compile from a process",
     [](World& w) {
         // A trace check explores the process run beside the trace: a machine the check made.
         auto const check =
             std::dynamic_pointer_cast<PropertyAssertion>(w.t->parse_assertion("IMPL :[has trace]: <a>").result());
         // The check runs before machine() is asked for, because the machine this row wants is the
         // one the check makes. The parsed assertion must stay out of the session's own list,
         // which the test still expects to hold 3 at the end.
         check->execute();
         auto const machine = w.machine(*w.t);
         // This machine was made by the library, so the error must differ from the one for
         // OwnMachine in the row before.
         return thrown_by([&] { RefinementAssertion(w.t, machine, LTS::SemanticModel::Traces, check->machine()); });
     },
     precondition(FunctionText::refinement_assertion_constructor,
                  "the machine was not compiled from a process of the session")},
    {"an assertion without a session",
     [](World& w) {
         auto const machine = w.machine(*w.t);
         // The machine is valid, which leaves the null session as the one broken rule.
         return thrown_by([&] { RefinementAssertion(nullptr, machine, LTS::SemanticModel::Traces, machine); });
     },
     precondition(FunctionText::refinement_assertion_constructor, "no session was given")},
    {"machine_name of a machine of another session",
     [](World& w) { return thrown_by([&] { w.t->machine_name(w.machine(*w.other)); }); },
     precondition(FunctionText::session_machine_name, "the machine belongs to another session")},
    {"machine_name without a machine", [](World& w) { return thrown_by([&] { w.t->machine_name(nullptr); }); },
     precondition(FunctionText::session_machine_name, "no machine was given")},
    {"machine_node_name with a node of another machine",
     [](World& w) {
         auto const machine = w.machine(*w.t);
         // SPEC is compiled in the same session as IMPL, so comparing sessions would not catch
         // this: the node has to be matched against the machine itself.
         auto const node = w.t->evaluate_process("SPEC", LTS::SemanticModel::Traces).result()->root_node();
         return thrown_by([&] { w.t->machine_node_name(machine, node); });
     },
     precondition(FunctionText::session_machine_node_name, "the node belongs to another machine")},
    {"compile_event of an event of another session",
     [](World& w) { return thrown_by([&] { w.t->compile_event(w.other->uncompile_event(2)); }); },
     precondition(FunctionText::session_compile_event, "the event belongs to another session")},
    {"an extension that no session kind serves",
     [](World&) {
         // A fresh session, since those of the World already hold a file and would refuse with
         // "only one file can be loaded into a session." before the extension mattered.
         Session session;
         Thrown const seen = thrown_by([&] { session.load_strings_as_file("x.txt", {{"x.txt", "P = STOP"}}); });
         // Nothing was loaded: the session takes a script afterwards.
         if (!session.assertions().empty() || !session.load_file(Testing::fixture_path("t.csp").string()).empty() ||
             session.assertions().size() != 3)
             return Thrown{"session", "not left empty"};
         // Reached only when the failed load left the session empty and a real script then loaded
         // with nothing returned and its 3 assertions present.
         return seen;
     },
     {"FileLoadError", "No session type is registered for the file extension \".txt\"."}},
};

// The second row makes the same call as the hand-built row of the other table but expects another
// text: the check that the library was started has to come before the check of the counterexample.
std::vector<EarlyCase> const early_cases = {
    {"a session before library_init", [] { return thrown_by([] { Session(); }); },
     precondition(FunctionText::session_constructor, "library_init must be called first")},
    {"a debug context before library_init",
     [] { return thrown_by([] { DebugContext(DeadlockCounterexample(hand_built_behaviour()), true); }); },
     precondition(FunctionText::debug_context_property_constructor, "library_init must be called first")},
};

using BadInputDeathTest = ::testing::Test;

// The order is fixed: the early rows first, while the library is not started, then library_init,
// then the World, then the other rows. The checks at the end show that the sessions which took the
// bad calls still work.
TEST_F(BadInputDeathTest, EachCaseRaisesItsErrorAndTheProcessGoesOn)
{
    // In this style a death test runs the program again from its start instead of merely forking,
    // so its process has state of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (EarlyCase const& c : early_cases) {
        SCOPED_TRACE(c.name);
        // Has to stay above library_init below, or these rows would find the library started.
        Testing::expect_thrown_in_own_process(c.seen, c.expected);
    }
    library_init();
    // One World for the whole loop, on purpose: a bad call that damaged a session would show up in
    // a later row or in the checks after the loop.
    World world;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so a failing row is reported under its name and the remaining
        // rows still run.
        EXPECT_EQ(c.seen(world), c.expected);
    }
    // The sessions lost nothing.
    EXPECT_EQ(world.t->assertions().size(), 3u);
    // passed() must answer without an error, which shows that the assertion still counts as
    // executed, and false agrees with the counterexample taken from it earlier.
    EXPECT_FALSE(world.t->assertions()[0]->passed());
    EXPECT_EQ(world.t->evaluate_expression("1+1").result(), "2");
}

} // namespace
} // namespace Orvel::Assertions
