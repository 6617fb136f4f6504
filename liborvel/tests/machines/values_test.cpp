// Events and process names of CSPM sessions: comparison within one session,
// refusal across sessions, hashing and the script's own notation.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/precondition.h"
#include "api/process_name.h"
#include "machines_fixture.h"

namespace Orvel::Evaluator {
namespace {

using Testing::precondition_text;
using Testing::Script;
using Testing::Thrown;
using Testing::thrown_by;

// c can carry 0 or 1 but P sends only 1, so the machine performs exactly two events, a and c.1.
char const* const script_text = "channel a\nchannel c : {0..1}\nP = a -> c!1 -> P\n";

// Goes from the machine to its name's number and from there to the name. The number has meaning
// only in the session that compiled the machine, so script must be the one that made it. Each call
// constructs a new object.
std::shared_ptr<ProcessName> name_of(Script const& script, boost::intrusive_ptr<Corvane::Machine> const& machine)
{
    unsigned int const number = script.session()->machine_name(machine);
    return ProcessNameImplementation::construct(script.session(), script.session()->uncompile_proc_name(number));
}

TEST(Values, EventsPrintAsTheScriptWritesThemAndCompareWithinTheirSession)
{
    Script const script(script_text);
    auto const events = script.events_of(*script.machine("P"));
    ASSERT_EQ(events.size(), 2u);
    std::shared_ptr<Event> const a = events.at("a");
    std::shared_ptr<Event> const c1 = events.at("c.1");
    EXPECT_EQ(a->to_string(), "a");
    EXPECT_EQ(c1->to_string(), "c.1");
    EXPECT_TRUE(*a == *a);
    EXPECT_FALSE(*a != *a);
    EXPECT_FALSE(*a == *c1);
    EXPECT_TRUE(*a != *c1);
    // A second object for the same event number.
    auto const& compiler_a = static_cast<EventImplementation const&>(*a).compiler_object();
    // A round trip through the number: the event's compiler object is compiled back to its number,
    // and a new interface object is built from that.
    std::shared_ptr<Event> const again = script.event(script.session()->compile_event(compiler_a));
    EXPECT_NE(again, a);
    EXPECT_TRUE(*again == *a);
    // Equal values must hash alike, or the two objects would be taken for different keys in a
    // hashed container.
    EXPECT_EQ(again->hash_code(), a->hash_code());
}

TEST(Values, ProcessNamesPrintAsTheScriptWritesThemAndCompareWithinTheirSession)
{
    Script const script(script_text);
    auto const machine = script.machine("P");
    std::shared_ptr<ProcessName> const name = name_of(script, machine);
    std::shared_ptr<ProcessName> const again = name_of(script, machine);
    EXPECT_EQ(name->to_string(), "P");
    // The two names were constructed separately, so this equality cannot come from both pointers
    // leading to one object.
    EXPECT_TRUE(*name == *again);
    EXPECT_FALSE(*name != *again);
    EXPECT_EQ(name->hash_code(), again->hash_code());
}

TEST(Values, ValuesOfTwoSessionsOfTheSameScriptCannotBeCompared)
{
    Script const first(script_text);
    Script const second(script_text);
    std::shared_ptr<Event> const mine = first.events_of(*first.machine("P")).at("a");
    std::shared_ptr<Event> const theirs = second.events_of(*second.machine("P")).at("a");
    // The texts agree, so the refusals below can only come from the sessions being different.
    ASSERT_EQ(mine->to_string(), theirs->to_string());
    std::string const events = "cannot compare events from different sessions.";
    // The comparison has to raise and not answer false, which would pass for a real difference
    // between the events. The cast to void only discards the unused result.
    EXPECT_EQ(thrown_by([&] { (void)(*mine == *theirs); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::event_equal, events)}));
    // Each operator reports its own signature, so != may not simply let the error of == through.
    EXPECT_EQ(thrown_by([&] { (void)(*mine != *theirs); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::event_not_equal, events)}));
    std::shared_ptr<ProcessName> const my_name = name_of(first, first.machine("P"));
    std::shared_ptr<ProcessName> const their_name = name_of(second, second.machine("P"));
    std::string const names = "cannot compare process_names from different sessions.";
    EXPECT_EQ(thrown_by([&] { (void)(*my_name == *their_name); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::process_name_equal, names)}));
    EXPECT_EQ(thrown_by([&] { (void)(*my_name != *their_name); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::process_name_not_equal, names)}));
}

TEST(Values, AValueKeepsItsSessionAlive)
{
    std::shared_ptr<Event> event;
    {
        // The script and its own share of the session go at the end of this block; only the event
        // is left.
        Script const script(script_text);
        event = script.events_of(*script.machine("P")).at("c.1");
    }
    // Printing still needs the session, so this works only because the event holds a share of it.
    EXPECT_EQ(event->to_string(), "c.1");
}

} // namespace
} // namespace Orvel::Evaluator
