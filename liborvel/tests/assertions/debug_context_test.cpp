// Debug contexts: division of a counterexample into the behaviours of the
// component processes, the rules on which behaviours a context accepts, its
// task, and counterexamples that outlive their assertion and session.

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "../support/scripts.h"
#include "api/precondition.h"
#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/assertions/counterexample/property_counterexample.h"
#include "orvel/assertions/counterexample/refinement_counterexample.h"
#include "orvel/assertions/debug_context.h"
#include "orvel/evaluator/event.h"
#include "orvel/evaluator/process_name.h"
#include "orvel/lts/machine.h"

namespace Orvel::Assertions {
namespace {

using Testing::precondition_text;
using Testing::Thrown;
using Testing::thrown_by;

// Two processes that meet on a and each go on alone, one of them hidden: the
// system deadlocks after a, b (hidden) and c.
std::string const parallel_script = "channel a, b, c\n"
                                    "P = a -> b -> STOP\n"
                                    "Q = a -> c -> STOP\n"
                                    "SYSTEM = (P [| {a} |] Q) \\ {b}\n"
                                    "assert SYSTEM :[deadlock free [F]]\n";

// Executes the session's first assertion and returns its first counterexample, or null if that is
// not a property counterexample. With no assertion or no counterexample, at throws
// std::out_of_range. The shared pointer lets the result outlive the session.
std::shared_ptr<PropertyCounterexample> deadlock_of(Session const& session)
{
    auto const& assertion = session.assertions().at(0);
    assertion->execute();
    return std::dynamic_pointer_cast<PropertyCounterexample>(assertion->counterexamples().at(0));
}

// The names of the machines of a context's tree, depth first, with their traces.
std::string tree(Session const& session, DebugContext const& context, Behaviour const& behaviour)
{
    std::string text;
    auto const name = session.machine_name(behaviour.machine());
    // A machine may have no name in the session, so a null name is written as "?".
    text += (name ? name->to_string() : "?") + "<";
    // INVALID_EVENT marks a step at which this behaviour has no event. It is written "-" and not
    // passed to uncompile_event, and it keeps the remaining events in step with the parent's.
    for (LTS::CompiledEvent event : behaviour.trace())
        text += event == LTS::INVALID_EVENT ? "-" : session.uncompile_event(event)->to_string();
    text += ">";
    // A behaviour without children ends the recursion and gets no brackets. A parent X with trace
    // a, b and two children might read "X<ab>(Y<a-> Z<-b> )", with a space after each child.
    auto const children = context.behaviour_children(behaviour);
    if (!children.empty()) {
        text += "(";
        for (auto const& child : children)
            text += tree(session, context, *child) + " ";
        text += ")";
    }
    return text;
}

// Dereferencing inside typeid gives the class of the object itself, not the declared Behaviour.
// The names differ between compilers, so they are fit only for comparison with each other within a
// run.
std::vector<std::string> class_names(std::vector<std::shared_ptr<Behaviour>> const& behaviours)
{
    std::vector<std::string> names;
    for (auto const& behaviour : behaviours)
        names.push_back(typeid(*behaviour).name());
    return names;
}

TEST(DebugContextTest, DividesTheCounterexampleDownToTheComponents)
{
    auto const session = Testing::loaded_text(parallel_script);
    auto const counterexample = deadlock_of(*session);
    ASSERT_NE(counterexample, nullptr);
    DebugContext context(*counterexample, false);
    context.initialise();
    auto const roots = context.root_behaviours();
    ASSERT_EQ(roots.size(), 1u);
    std::string const divided = tree(*session, context, *roots[0]);
    // Only the presence of the components is checked, as their depth and order in the text depend
    // on how the system was compiled.
    EXPECT_NE(divided.find("P<"), std::string::npos) << divided;
    EXPECT_NE(divided.find("Q<"), std::string::npos) << divided;
    // The hidden b is revealed where the root shows an internal move.
    std::vector<std::string> revealed;
    for (LTS::CompiledEvent event : context.reveal_taus_in_trace(*roots[0]))
        revealed.push_back(session->uncompile_event(event)->to_string());
    // After a, the hidden b and c are independent, so the counterexample may have them in either
    // order; sorting makes both acceptable.
    std::sort(revealed.begin(), revealed.end());
    EXPECT_EQ(revealed, (std::vector<std::string>{"a", "b", "c"})) << divided;
    std::vector<std::string> alphabet;
    // The context's alphabet includes b although SYSTEM hides it, because P, further down, still
    // performs it.
    for (LTS::CompiledEvent event : context.full_alphabet())
        alphabet.push_back(session->uncompile_event(event)->to_string());
    std::sort(alphabet.begin(), alphabet.end());
    EXPECT_EQ(alphabet, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DebugContextTest, AcceptsOnlyItsOwnBehavioursOnceInitialised)
{
    auto const session = Testing::loaded_fixture("t.csp");
    auto const& assertion = session->assertions()[0];
    assertion->execute();
    auto const counterexample = std::dynamic_pointer_cast<RefinementCounterexample>(assertion->counterexamples()[0]);
    ASSERT_NE(counterexample, nullptr);
    DebugContext context(*counterexample, true);
    // Asking too early throws but leaves the context usable, as the initialise call that follows
    // must succeed.
    EXPECT_EQ(thrown_by([&] { context.root_behaviours(); }),
              (Thrown{"PreconditionError",
                      precondition_text(FunctionText::debug_context_root_behaviours, "Must call initialise first")}));
    context.initialise();
    // The counterexample's own behaviour is refused even though the context was made from it: only
    // the objects the context hands out are accepted.
    EXPECT_EQ(thrown_by([&] { context.behaviour_children(*counterexample->implementation_behaviour()); }),
              (Thrown{"PreconditionError",
                      precondition_text(FunctionText::debug_context_behaviour_children,
                                        "The behaviour must be a behaviour obtained from a DebugContext.")}));
    // The refused second call must not disturb the first division, which the rest of the test goes
    // on to query.
    EXPECT_EQ(thrown_by([&] { context.initialise(); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::debug_context_initialise,
                                                             "initialise may only be called once")}));
    // The SPEC side's behaviour first, then the implementation's, which IMPL does not divide:
    // what it does at a step is its own, and nothing below it reveals more.
    auto const roots = context.root_behaviours();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_TRUE(context.behaviour_children(*roots[1]).empty());
    // With nothing below to reveal, the same pointer comes back, not a copy.
    EXPECT_EQ(context.reveal_tau(*roots[1], 0), roots[1]);
    // Comparing the vectors compares the shared pointers in them, so repeated calls must hand out
    // the same objects. Callers can therefore hold on to a root and pass it back later.
    EXPECT_EQ(context.root_behaviours(), roots);
}

TEST(DebugContextTest, AnElidingAndAFullContextAnswerApart)
{
    auto const session = Testing::loaded_text(parallel_script);
    auto const counterexample = deadlock_of(*session);
    // Both contexts are made from one counterexample and differ only in the flag; the order in
    // which they are initialised does not matter.
    DebugContext eliding(*counterexample, true);
    DebugContext full(*counterexample, false);
    full.initialise();
    eliding.initialise();
    auto const eliding_root = eliding.root_behaviours().at(0);
    auto const full_root = full.root_behaviours().at(0);
    // The pointers differ because each context makes behaviours of its own, which is why neither
    // accepts the other's below.
    EXPECT_NE(eliding_root, full_root);
    // The hiding only wraps the parallel composition: the eliding context leaves out that level.
    std::string const elided = tree(*session, eliding, *eliding_root);
    std::string const whole = tree(*session, full, *full_root);
    // Leaving out a level removes its name, trace and brackets, so the elided text must be the
    // shorter; both are printed on failure.
    EXPECT_LT(elided.size(), whole.size()) << elided << "\n" << whole;
    std::string const rejected = "The behaviour must be a behaviour obtained from a DebugContext.";
    EXPECT_EQ(thrown_by([&] { eliding.behaviour_children(*full_root); }).what,
              precondition_text(FunctionText::debug_context_behaviour_children, rejected));
    EXPECT_EQ(thrown_by([&] { full.reveal_taus_in_trace(*eliding_root); }).what,
              precondition_text(FunctionText::debug_context_reveal_taus_in_trace, rejected));
    // Children are bound to their context just as roots are. The eliding root must have at least
    // one, or at would throw std::out_of_range and the message would not match.
    EXPECT_EQ(thrown_by([&] { full.reveal_tau(*eliding.behaviour_children(*eliding_root).at(0), 0); }).what,
              precondition_text(FunctionText::debug_context_reveal_tau, rejected));
}

TEST(DebugContextTest, DividingIsATaskFromConstructionToInitialise)
{
    auto const session = Testing::loaded_text(parallel_script);
    auto const counterexample = deadlock_of(*session);
    // Declared before the reporter that writes to it, so that it is destroyed after it.
    Testing::Log log;
    Testing::RecordingReporter reporter(log, "");
    // The reporter must be active before the context is constructed, because the constructor
    // already starts the task.
    reporter.activate();
    DebugContext context(*counterexample, true);
    std::string const id = std::to_string(context.root_task_id());
    // A copy taken between construction and initialise: it must show the task as started but not
    // yet finished.
    std::vector<std::string> const constructed = log.lines();
    context.initialise();
    reporter.deactivate();
    EXPECT_NE(std::find(constructed.begin(), constructed.end(), "started " + id + " 0 Dividing counterexamples"),
              constructed.end());
    EXPECT_EQ(std::find(constructed.begin(), constructed.end(), "finished " + id), constructed.end());
    std::vector<std::string> const lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "finished " + id), lines.end());
}

TEST(DebugContextTest, CounterexamplesOutliveTheirAssertionAndSession)
{
    std::shared_ptr<PropertyCounterexample> counterexample;
    std::vector<std::string> before;
    std::string named;
    {
        // The session and the first context live only in this block. What must survive it is kept
        // outside: the counterexample, and plain strings to compare with.
        auto session = Testing::loaded_text(parallel_script);
        counterexample = deadlock_of(*session);
        DebugContext context(*counterexample, true);
        context.initialise();
        before = class_names(context.root_behaviours());
        for (auto const& child : context.behaviour_children(*context.root_behaviours()[0]))
            before.push_back(typeid(*child).name());
        // Names are looked up through the session, so this has to happen before the block ends.
        named = session->machine_name(counterexample->behaviour()->machine())->to_string();
    }
    EXPECT_EQ(named, "SYSTEM");
    auto const& behaviour = *counterexample->behaviour();
    auto const machine = behaviour.machine();
    // From here the counterexample alone must keep the machine and its nodes alive; comparing
    // nodes and asking for initials makes real use of them.
    EXPECT_EQ(*behaviour.node_path().at(0), *machine->root_node());
    EXPECT_FALSE(machine->initials(*behaviour.node_path().at(0)).empty());
    // A second context divides the counterexample afresh, so the machines of the components must
    // also still be there.
    DebugContext context(*counterexample, true);
    context.initialise();
    std::vector<std::string> after = class_names(context.root_behaviours());
    for (auto const& child : context.behaviour_children(*context.root_behaviours()[0]))
        after.push_back(typeid(*child).name());
    EXPECT_EQ(after, before);
    // Guards against an empty comparison: with more than the root in the list, at least one child
    // was divided out after the session had gone.
    EXPECT_GT(after.size(), 1u);
}

} // namespace
} // namespace Orvel::Assertions
