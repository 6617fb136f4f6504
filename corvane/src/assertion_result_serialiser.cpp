/*
 * Writes one result document as a stream of calls on the Serialiser, with nothing buffered except
 * what has to come last. The constructor opens the outer dictionary, the serialise overloads add
 * to it, and the destructor adds the closing entries and ends it. Event numbers go through
 * event(), which collects them in events_, so the destructor can write an event_map that covers
 * the numbers used. The session has to be set before the first event is written, because it maps
 * clones back and supplies the texts.
 */
#include "assertion_result_serialiser.h"

#include <map>
#include <sstream>

#include "assertions/assertion.h"
#include "counterexample_printing.h"
#include "report_debug_context.h"
#include "lts/machine.h"
#include "pretty_printer/session_printing.h"
#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "serialiser.h"
#include "sessions/session.h"

namespace Corvane {

namespace {

// A printable value as one line of plain text.
template <class Value>
std::string command_line_pretty_print(ProcessCompiler::Session const* session, Value const& value)
{
    // The inner scope destroys the printer before the text is read, so whatever it still writes on
    // destruction is part of the result.
    std::ostringstream text;
    {
        ProcessCompiler::SessionPrinter printer(text, session, true, false, -1);
        printer << value;
    }
    return text.str();
}

// Keyed by Counterexample::type(). A code not listed here makes serialise(Counterexample) return
// before it writes an entry, which leaves an empty dictionary in the "counterexamples" array.
std::map<unsigned int, char const*> const counterexample_types = {{2, "trace"},       {3, "failure"},
                                                                  {4, "determinism"}, {5, "refinement_divergence"},
                                                                  {9, "divergence"},  {10, "deadlock"}};

// Indexed by Behaviour::type(), so the order must follow those codes: 0 gives "trace" and 4 gives
// "segmented". A larger code leaves the "type" key out.
char const* const behaviour_types[] = {"trace", "min_acceptance", "divergence", "loop", "segmented"};

} // namespace

AssertionResultSerialiser::AssertionResultSerialiser(Serialiser& serialiser, std::string file_name,
                                                     CounterexampleMode mode)
    : serialiser_(serialiser), file_name_(std::move(file_name)), mode_(mode)
{
    // Stays open until the destructor ends it, so each array or dictionary opened in between must
    // be closed before the object is destroyed.
    serialiser_.start_dictionary();
}

AssertionResultSerialiser::~AssertionResultSerialiser()
{
    // Written at the end because the session is set only after construction. The name given to the
    // constructor serves when no session was set.
    serialiser_.add_key_value("file_name", session_ ? session_->loaded_files().first : file_name_);
    serialiser_.start_dictionary("event_map");
    // The set gives each number once, in ascending order. Number 0 is never looked up in the
    // session and gets the text "0": after writing 7, 0 and 7, the map has the keys 0 and 7.
    for (unsigned int const number : events_)
        serialiser_.add_key_value(
            number,
            number == 0 ? std::string("0") : command_line_pretty_print(session_, PrettyPrinter::detail::Event{number}));
    serialiser_.end_dictionary();
    // Both arrays are written even when empty, so a reader finds the two keys in every document.
    // An empty error_ counts as no error.
    serialiser_.start_array("warnings", "warning");
    for (std::string const& warning : warnings_)
        serialiser_.add_value(warning);
    serialiser_.end_array();
    serialiser_.start_array("errors", "error");
    if (!error_.empty())
        serialiser_.add_value(error_);
    if (cancelled_)
        serialiser_.add_value(std::string(cancelled_text));
    serialiser_.end_array();
    serialiser_.end_dictionary();
}

void AssertionResultSerialiser::start_assertions()
{
    // Each assertion serialised before end_assertions becomes an element of this array. It must be
    // ended before the print statements start, or their array would be nested inside it.
    serialiser_.start_array("results", "assertion");
}

void AssertionResultSerialiser::end_assertions()
{
    serialiser_.end_array();
}

void AssertionResultSerialiser::start_print_statements()
{
    serialiser_.start_array("print_statement_results", "print_statement");
}

void AssertionResultSerialiser::end_print_statements()
{
    serialiser_.end_array();
}

void AssertionResultSerialiser::serialise(ProcessCompiler::Assertion const& assertion,
                                          Corvane::Assertion const& engine_assertion)
{
    serialiser_.start_dictionary();
    serialiser_.add_key_value("assertion_string", assertion.to_string(PrettyPrinter::NullState{}, false));
    // Left empty so that a checked assertion has the same "errors" key as one written by the
    // overload that takes an error text.
    serialiser_.start_array("errors", "error");
    serialiser_.end_array();
    serialiser_.add_key_value("is_negated", std::uint64_t{engine_assertion.is_negated()});
    serialiser_.add_key_value("result", std::uint64_t{engine_assertion.passed()});
    std::unique_ptr<Progress> const progress = engine_assertion.progress();
    // The kind is tested before the unchecked cast to BFSProgress. With no progress, or progress
    // of another kind, the three statistics keys are absent rather than zero.
    if (progress && progress->kind() == 0) {
        auto const& bfs = static_cast<BFSProgress const&>(*progress);
        serialiser_.add_key_value("visited_states", std::uint64_t{bfs.visited_states()});
        serialiser_.add_key_value("visited_transitions", std::uint64_t{bfs.visited_transitions()});
        serialiser_.add_key_value("visited_plys", std::uint64_t{bfs.visited_plys().size()});
    }
    // In brief mode the key is missing altogether; in the other modes an assertion without
    // counterexamples gets an empty array.
    if (mode_ != brief) {
        serialiser_.start_array("counterexamples", "counterexample");
        for (auto const& counterexample : engine_assertion.counterexamples()) {
            // The dictionary is opened here because serialise(Counterexample) writes entries only.
            serialiser_.start_dictionary();
            serialise(*counterexample);
            serialiser_.end_dictionary();
        }
        serialiser_.end_array();
    }
    serialiser_.end_dictionary();
}

// Used when there is no engine result to report: the element has the assertion's text and the
// error, but neither "result" nor "is_negated".
void AssertionResultSerialiser::serialise(ProcessCompiler::Assertion const& assertion, std::string const& error)
{
    serialiser_.start_dictionary();
    serialiser_.add_key_value("assertion_string", assertion.to_string(PrettyPrinter::NullState{}, false));
    serialiser_.start_array("errors", "error");
    serialiser_.add_value(error);
    serialiser_.end_array();
    serialiser_.end_dictionary();
}

// The text is either the error or the value, depending on is_error. On an error it goes into
// "errors" and "result" is absent; otherwise "errors" is empty.
void AssertionResultSerialiser::serialise(std::string const& expression, std::string const& location,
                                          std::string const& text, bool is_error)
{
    serialiser_.start_dictionary();
    serialiser_.add_key_value("print_statement", expression);
    serialiser_.add_key_value("location", location);
    serialiser_.start_array("errors", "error");
    if (is_error)
        serialiser_.add_value(text);
    serialiser_.end_array();
    if (!is_error)
        serialiser_.add_key_value("result", text);
    serialiser_.end_dictionary();
}

void AssertionResultSerialiser::serialise(Counterexample const& counterexample)
{
    auto const code = static_cast<unsigned int>(counterexample.type());
    auto const type = counterexample_types.find(code);
    if (type == counterexample_types.end())
        return;
    bool const debugging = mode_ == reveal_taus || mode_ == divide;
    // The whole division is done before anything is written, since both the revealed trace and the
    // child behaviours are read from it. The new context replaces that of the previous
    // counterexample, so behaviours obtained from the old one must no longer be used.
    if (debugging) {
        debug_context_ = make_report_debug_context(counterexample);
        debug_context_->initialise(nullptr, nullptr);
        debug_context_->divide_all(nullptr, nullptr);
    }
    // With a debug context the behaviours written are its roots, which it knows the divisions of.
    auto root = [&](std::size_t index, Behaviour const& behaviour) -> Behaviour const& {
        // A context such as DividingDebugContext holds copies and finds divisions by address, so
        // passing the counterexample's own behaviour would find no children and reveal nothing.
        // The indices follow its order of roots: 0 is the specification and 1 the implementation,
        // or 0 is a property counterexample's single behaviour.
        return debugging ? *debug_context_->root_behaviours().at(index) : behaviour;
    };
    serialiser_.add_key_value("type", std::string(type->second));
    if (auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample)) {
        serialiser_.start_dictionary("specification_behaviour");
        Behaviour const& specification = root(0, violation->specification_behaviour());
        serialise(specification, true);
        if (debugging)
            serialise_specification_extras(specification, code);
        serialiser_.end_dictionary();
        serialiser_.start_dictionary("implementation_behaviour");
        serialise(root(1, violation->implementation_behaviour()), true);
        serialiser_.end_dictionary();
    } else if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample)) {
        serialiser_.start_dictionary("implementation_behaviour");
        serialise(root(0, property->behaviour()), true);
        serialiser_.end_dictionary();
    }
}

// Adds what the specification could do at the end of its trace: the initial events for types 2 and
// 3, and the minimal acceptances for type 3 alone. Nothing is added for other types, or when none
// of the path's nodes is known.
void AssertionResultSerialiser::serialise_specification_extras(Behaviour const& behaviour, unsigned int type)
{
    if (type != 2 && type != 3)
        return;
    Node const* const node = PrettyPrinter::final_node(behaviour);
    if (node == nullptr)
        return;
    std::vector<unsigned int> initials;
    for (unsigned int const event : behaviour.machine()->initials(*node))
        initials.push_back(event);
    write_events("initials", initials);
    if (type != 3)
        return;
    serialiser_.start_array("acceptances", "acceptance");
    for (auto const& acceptance : behaviour.machine()->minimal_acceptances(*node)) {
        // Each acceptance is an inner array without a key. Its numbers pass through event() so
        // that they reach the event map too.
        serialiser_.start_array("compiled_event");
        for (unsigned int const number : *acceptance)
            serialiser_.add_value(std::uint64_t{event(number)});
        serialiser_.end_array();
    }
    serialiser_.end_array();
}

// Writes the entries common to all behaviours, then those of the concrete kind, and calls itself
// for sections and children. The caller opens and ends the surrounding dictionary.
void AssertionResultSerialiser::serialise(Behaviour const& behaviour, bool top_level)
{
    if (session_) {
        // A name of 0 means that the session has none for this machine, so the key is left out.
        unsigned int const name = session_->machine_name(behaviour.machine());
        if (name != 0)
            serialiser_.add_key_value("machine_name",
                                      command_line_pretty_print(session_, PrettyPrinter::detail::ProcessName{name}));
    }
    auto const type = static_cast<unsigned int>(behaviour.type());
    if (type < std::size(behaviour_types))
        serialiser_.add_key_value("type", std::string(behaviour_types[type]));
    if (auto const* trace = dynamic_cast<TraceBehaviour const*>(&behaviour)) {
        serialiser_.add_key_value("error_event", std::uint64_t{event(trace->event())});
    } else if (auto const* acceptance = dynamic_cast<MinAcceptanceBehaviour const*>(&behaviour)) {
        std::vector<unsigned int> events;
        for (unsigned int const number : acceptance->min_acceptance())
            events.push_back(number);
        write_events("acceptance", events);
    } else if (auto const* loop = dynamic_cast<LoopBehaviour const*>(&behaviour)) {
        serialiser_.add_key_value("loop_start", std::uint64_t{loop->loop_start_index()});
    } else if (auto const* segmented = dynamic_cast<SegmentedBehaviour const*>(&behaviour)) {
        serialiser_.start_array("prior_sections", "section");
        for (auto const& section : segmented->prior_sections()) {
            serialiser_.start_dictionary();
            // Sections are passed as not top level, which keeps "child_behaviours" out of them;
            // only the behaviour that contains them lists its children.
            serialise(*section, false);
            serialiser_.end_dictionary();
        }
        serialiser_.end_array();
        serialiser_.start_dictionary("last_section");
        serialise(segmented->last_behaviour(), false);
        serialiser_.end_dictionary();
    }
    write_events("trace", behaviour.trace());
    // Node names need a session, and the array is written only for machines that offer the tabular
    // view. Each path entry yields one value, with a placeholder for an absent or unnamed node, so
    // positions still match the path.
    if (session_ && behaviour.machine()->view_as_tabular_enumerated_machine() != nullptr) {
        serialiser_.start_array("states", "state");
        for (auto const& node : behaviour.node_path()) {
            if (!node) {
                serialiser_.add_value(std::string("<unchanged>"));
                continue;
            }
            unsigned int const name = session_->name_for_node(behaviour.machine(), *node);
            serialiser_.add_value(name == 0 ?
                                      std::string("<unnamed>") :
                                      command_line_pretty_print(session_, PrettyPrinter::detail::ProcessName{name}));
        }
        serialiser_.end_array();
    }
    // The context is tested as well as the mode, because this method is public and can be called
    // before a counterexample has created one.
    if (mode_ == reveal_taus && debug_context_)
        write_events("revealed_trace", debug_context_->reveal_taus_in_trace(behaviour));
    if (mode_ == divide && top_level && debug_context_) {
        serialiser_.start_array("child_behaviours", "behaviour");
        for (Behaviour const* child : debug_context_->behaviour_children(behaviour)) {
            serialiser_.start_dictionary();
            // Children count as top level, so the recursion continues down the division until a
            // behaviour has no children.
            serialise(*child, true);
            serialiser_.end_dictionary();
        }
        serialiser_.end_array();
    }
}

void AssertionResultSerialiser::write_events(std::string const& name, std::vector<unsigned int> const& events)
{
    serialiser_.start_array(name, "compiled_event");
    for (unsigned int const number : events)
        serialiser_.add_value(std::uint64_t{event(number)});
    serialiser_.end_array();
}

unsigned int AssertionResultSerialiser::event(unsigned int number)
{
    // Number 0 is kept as it is and never passed to the session.
    if (session_ && number != 0)
        number = session_->unclone_event(number);
    // The number is recorded after the mapping, so the map's keys match what is written. If 12 is
    // a clone of 7, the document has 7 in both places and no 12.
    events_.insert(number);
    return number;
}

} // namespace Corvane
