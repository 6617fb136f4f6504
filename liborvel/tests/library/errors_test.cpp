// The error classes' texts, and the function texts that precondition errors
// name, which programs and bindings match character for character.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "api/precondition.h"
#include "orvel/error.h"

namespace Orvel {
namespace {

TEST(Errors, EachClassGivesItsText)
{
    struct Case {
        char const* name;
        // The throw sits in a lambda, so errors of different classes can share one table and one
        // handler while keeping their own types.
        std::function<void()> raise;
        std::string what;
    };
    // Two texts are easy to get wrong: FileLoadError gives its message without the file name, and
    // UnknownOptionError of an empty name keeps the space at the end, with no special wording.
    std::vector<Case> const cases = {
        {"Error", [] { throw Error("m"); }, "m"},
        {"CancelledError", [] { throw CancelledError(); }, "Cancelled"},
        {"InputFileError", [] { throw InputFileError("bad text"); }, "bad text"},
        {"FileLoadError", [] { throw FileLoadError("f", "m"); }, "m"},
        {"PreconditionError", [] { throw PreconditionError("void f()", "m"); },
         "liborvel precondition violated. Function void f(): m"},
        {"UnknownOptionError", [] { throw UnknownOptionError("x"); }, "Unknown option x"},
        {"UnknownOptionError of no name", [] { throw UnknownOptionError(""); }, "Unknown option "},
        {"DisallowedOptionValueError", [] { throw DisallowedOptionValueError("n", "v"); },
         "Option n does not allow the value v"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every one is caught as the interface's base, and as a standard runtime error.
        try {
            // An exception not derived from Error would pass the handler and end the test as a
            // failure. ADD_FAILURE does not return, so when nothing is thrown the remaining rows
            // still run.
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (Error const& error) {
            // One side is a std::string, so this compares characters and not pointers.
            EXPECT_EQ(error.what(), c.what);
            // The pointer form of dynamic_cast gives null instead of throwing, so a class that
            // lost its standard base shows up as an ordinary failed check.
            EXPECT_NE(dynamic_cast<std::runtime_error const*>(&error), nullptr);
        }
    }
}

TEST(Errors, FileLoadErrorKeepsTheFileName)
{
    // The name holds a slash and a space and must come back unchanged, while what() gives the
    // message alone; the name is reachable through file_name() and nowhere in the text.
    FileLoadError const error("scripts/a b.csp", "it failed");
    EXPECT_EQ(error.file_name(), "scripts/a b.csp");
    EXPECT_STREQ(error.what(), "it failed");
    // Exceptions may be copied when thrown or caught by value, so a copy has to carry the file
    // name too.
    FileLoadError const copy = error;
    EXPECT_EQ(copy.file_name(), "scripts/a b.csp");
}

// The expected signatures are written out by hand, so a change to a constant has to be made here
// as well and cannot slip through unseen.
TEST(Errors, PreconditionFunctionTextsAreTheFixedSignatures)
{
    struct Case {
        char const* text;
        char const* expected;
    };
    // The spellings are not uniform and must not be tidied: load_file takes "const string&" while
    // the map beside it spells out std::basic_string<char>, and event numbers appear as
    // CompiledEvent in one signature and as unsigned int in another. The space in "> >" counts as
    // well.
    std::vector<Case> const cases = {
        {FunctionText::session_load_file,
         "std::vector<std::basic_string<char> > Orvel::Session::load_file(const string&)"},
        {FunctionText::session_load_strings_as_file,
         "std::vector<std::basic_string<char> > Orvel::Session::load_strings_as_file(const string&, const "
         "std::map<std::basic_string<char>, std::basic_string<char> >&)"},
        {FunctionText::session_uncompile_event,
         "std::shared_ptr<Orvel::Evaluator::Event> Orvel::Session::uncompile_event(Orvel::LTS::CompiledEvent) const"},
        {FunctionText::has_trace_assertion_constructor,
         "Orvel::Assertions::HasTraceAssertion::HasTraceAssertion(const std::shared_ptr<Orvel::Session>&, const "
         "std::shared_ptr<Orvel::LTS::Machine>&, Orvel::LTS::SemanticModel, const std::vector<unsigned int>&)"},
        {FunctionText::assertion_passed, "bool Orvel::Assertions::Assertion::passed() const"},
        {FunctionText::assertion_counterexamples,
         "const std::vector<std::shared_ptr<Orvel::Assertions::Counterexample> >& "
         "Orvel::Assertions::Assertion::counterexamples() const"},
        {FunctionText::debug_context_initialise, "void Orvel::Assertions::DebugContext::initialise(Orvel::Canceller*)"},
        {FunctionText::debug_context_root_behaviours, "std::vector<std::shared_ptr<Orvel::Assertions::Behaviour> > "
                                                      "Orvel::Assertions::DebugContext::root_behaviours() const"},
        {FunctionText::debug_context_behaviour_children,
         "std::vector<std::shared_ptr<Orvel::Assertions::Behaviour> > "
         "Orvel::Assertions::DebugContext::behaviour_children(const Orvel::Assertions::Behaviour&) const"},
        {FunctionText::debug_context_reveal_tau,
         "std::shared_ptr<Orvel::Assertions::Behaviour> Orvel::Assertions::DebugContext::reveal_tau(const "
         "Orvel::Assertions::Behaviour&, unsigned int) const"},
        {FunctionText::debug_context_reveal_taus_in_trace,
         "std::vector<unsigned int> Orvel::Assertions::DebugContext::reveal_taus_in_trace(const "
         "Orvel::Assertions::Behaviour&) const"},
        {FunctionText::debug_context_full_alphabet,
         "std::vector<unsigned int> Orvel::Assertions::DebugContext::full_alphabet() const"},
        {FunctionText::machine_afters,
         "virtual std::vector<std::shared_ptr<Orvel::LTS::Node> > Orvel::LTS::MachineImplementation::afters(const "
         "Orvel::LTS::Node&, Orvel::LTS::CompiledEvent) const"},
        {FunctionText::event_equal,
         "virtual bool Orvel::Evaluator::EventImplementation::operator==(const Orvel::Evaluator::Event&) const"},
        {FunctionText::event_not_equal,
         "virtual bool Orvel::Evaluator::EventImplementation::operator!=(const Orvel::Evaluator::Event&) const"},
        {FunctionText::process_name_equal, "virtual bool Orvel::Evaluator::ProcessNameImplementation::operator==(const "
                                           "Orvel::Evaluator::ProcessName&) const"},
        {FunctionText::process_name_not_equal,
         "virtual bool Orvel::Evaluator::ProcessNameImplementation::operator!=(const "
         "Orvel::Evaluator::ProcessName&) const"},
    };
    // Guards against a row being dropped by accident; whoever adds a row must raise the number. It
    // counts the rows of this table and not the constants of FunctionText, of which other tests
    // use more, such as library_init.
    ASSERT_EQ(cases.size(), 17u);
    // Both sides are char pointers, so EXPECT_STREQ is needed to compare the characters; EXPECT_EQ
    // would compare addresses.
    for (Case const& c : cases)
        EXPECT_STREQ(c.text, c.expected);
}

} // namespace
} // namespace Orvel
