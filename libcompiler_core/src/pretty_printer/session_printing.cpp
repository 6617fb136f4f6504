/*
 * Turns event ids, event sets, process names, behaviours and counterexamples into text by asking
 * the session, held as the printer's state, for the matching objects, which then print themselves.
 * A counterexample is dispatched on its type number to a routine that builds a list of entries,
 * alternating sentences with indented items, and runs them in order. Behaviours print as headed
 * blocks, and their components can be printed recursively below them. Indentation is state shared
 * by all these routines through the printer, so each raise needs a matching lowering, sometimes in
 * the caller.
 */
#include "pretty_printer/session_printing.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <utility>

#include "processes/event_set.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/behaviour_debug_context.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "sessions/session.h"

namespace Corvane::PrettyPrinter {

SessionPrinter& operator<<(SessionPrinter& printer, detail::Event const& event)
{
    ProcessCompiler::EventPtr const object = printer.state()->uncompile_event(event.event);
    // The allowance falls when waiting pieces are written, so this test skips the object once an
    // earlier flush has used it up. An id for which the session returns no object prints nothing.
    if (!printer.exhausted() && object)
        object->pretty_print(printer);
    return printer;
}

SessionPrinter& operator<<(SessionPrinter& printer, detail::EventSet const& events)
{
    std::unique_ptr<ProcessCompiler::EventSet> const set = printer.state()->uncompile_event_set(events.events);
    if (!printer.exhausted())
        set->pretty_print(printer);
    return printer;
}

SessionPrinter& operator<<(SessionPrinter& printer, detail::ProcessName const& name)
{
    ProcessCompiler::ProcessNamePtr const object = printer.state()->uncompile_proc_name(name.name);
    if (!printer.exhausted() && object)
        object->pretty_print(printer);
    return printer;
}

// Id 0 is skipped together with its separator: {0, 5, 0, 7} prints the texts of 5 and 7 with one
// comma between them, and a trace of zeros prints as "<>". The flag tracks whether an event has
// been printed, which the loop position could not tell.
SessionPrinter& operator<<(SessionPrinter& printer, std::vector<unsigned int> const& trace)
{
    printer << "<";
    bool first = true;
    for (unsigned int event : trace) {
        if (event == 0)
            continue;
        // The break point follows the comma, so a wrapped line starts with an event and not with a
        // separator.
        if (!first)
            printer << ", " << break_point;
        first = false;
        printer << detail::Event{event};
    }
    return printer << ">";
}

// No break point is put next to the brackets, so each stays in one piece with the text it touches.
SessionPrinter& operator<<(SessionPrinter& printer, detail::MaybeBracketed<ProcessCompiler::Process> const& process)
{
    if (process.bracketed)
        printer << "(";
    if (!printer.exhausted())
        process.process.pretty_print(printer);
    if (process.bracketed)
        printer << ")";
    return printer;
}

SessionPrinter& operator<<(SessionPrinter& printer, detail::ProcessOperator const& process)
{
    if (!printer.exhausted())
        process.process->pretty_print_operator(printer);
    return printer;
}

SessionPrinter& operator<<(SessionPrinter& printer, detail::ProcessOperatorDescription const& process)
{
    if (!printer.exhausted())
        process.process->pretty_print_operator_description(printer);
    return printer;
}

// Decides whether an argument needs brackets to be read back with the same structure. A larger
// precedence number binds more loosely: under an outer 5, an inner 3 stays bare and an inner 7 is
// bracketed. An argument with the same operator goes by associativity instead: for a
// left-associative operator, (P op Q) op R prints without brackets, while P op (Q op R) keeps
// them.
detail::MaybeBracketed<ProcessCompiler::Process> maybe_bracket(ProcessCompiler::CompilableProcess const& outer,
                                                               ProcessCompiler::Process const& inner,
                                                               Associativity side)
{
    auto const [outer_precedence, outer_associativity] = outer.pretty_print_information();
    bool bracketed;
    if (inner.pretty_print_is_same_operator(outer)) {
        // A non-associative operator matches neither side, so a nested use of it is bracketed on
        // both.
        if (side == Left)
            bracketed = outer_associativity != Left;
        else if (side == Right)
            bracketed = outer_associativity != Right;
        else
            bracketed = true;
    } else {
        // Equal precedence between two different operators also gets brackets, as associativity
        // says nothing about how they mix.
        bracketed = outer_precedence <= inner.pretty_print_information().first;
    }
    return {bracketed, inner};
}

// The text stands in for the whole process when there are no arguments, and is unused otherwise. A
// single argument prints without operator or brackets, since nothing stands beside it.
SessionPrinter& nary_operator(SessionPrinter& printer, std::string const& text,
                              ProcessCompiler::CompilableProcess const& process)
{
    unsigned int const n = process.argument_count();
    if (n == 0)
        return printer << text;
    if (n == 1) {
        if (!printer.exhausted())
            process.argument(0)->pretty_print(printer);
        return printer;
    }
    if (n == 2) {
        auto const left = maybe_bracket(process, *process.argument(0), Left);
        auto const right = maybe_bracket(process, *process.argument(1), Right);
        printer << left << break_point;
        process.pretty_print_operator(printer);
        return printer << break_point << right;
    }
    auto const [precedence, associativity] = process.pretty_print_information();
    // Applies the precedence rule of maybe_bracket, but leaves the same-operator case to the
    // caller, because with three or more arguments the answer depends on the position and not just
    // on left or right.
    auto const bracketed = [&](ProcessCompiler::Process const& argument, bool same_bracketed) {
        return argument.pretty_print_is_same_operator(process) ?
                   same_bracketed :
                   precedence <= argument.pretty_print_information().first;
    };
    ProcessCompiler::Process const& first = *process.argument(0);
    printer << detail::MaybeBracketed<ProcessCompiler::Process>{bracketed(first, associativity != Left), first}
            << break_point;
    // No break point is added between an operator and the argument after it, so lines tend to
    // break before operators. The test on the allowance ends a long list early once a flush has
    // used it up.
    for (unsigned int i = 1; i < n && !printer.exhausted(); ++i) {
        process.pretty_print_operator(printer);
        ProcessCompiler::Process const& argument = *process.argument(i);
        // A nested use of the same operator may stay bare only at the end towards which the
        // operator associates. With three arguments, a left-associative operator leaves the first
        // bare and brackets the second and third; a right-associative one brackets the first and
        // second and leaves the third bare.
        bool const same_bracketed = i < n - 1 || associativity != Right;
        printer << detail::MaybeBracketed<ProcessCompiler::Process>{bracketed(argument, same_bracketed), argument}
                << break_point;
    }
    return printer;
}

namespace {

// Copies the half-open range from "from" up to "to", with both ends clamped to the length: for
// three events, 1 to 5 gives the last two and 3 to 5 gives none. The caller must keep from no
// greater than to.
std::vector<unsigned int> trace_part(std::vector<unsigned int> const& trace, std::size_t from, std::size_t to)
{
    return std::vector<unsigned int>(trace.begin() + std::min(from, trace.size()),
                                     trace.begin() + std::min(to, trace.size()));
}

// A heading on its own line, with the indentation raised under it.
void heading(SessionPrinter& printer, char const* text)
{
    // The line is ended before the indentation is raised, so the new level applies to what follows
    // and not to the heading. The caller must call outdent when its block is done.
    printer << text << new_line;
    printer.indent();
}

void print_trace_line(SessionPrinter& printer, char const* label, std::vector<unsigned int> const& trace)
{
    printer << label << trace << new_line;
}

// Three headings raise the indentation but just two calls lower it; the last step is left to the
// outdent that ends pretty_print_behaviour. Starting from 0, the sections print at 8, "Last
// Behaviour:" at 4 and its content at 8, and the function returns at 4.
void print_segmented(SessionPrinter& printer, SegmentedBehaviour const& behaviour)
{
    heading(printer, "(Segmented Behaviour):");
    heading(printer, "Sections:");
    for (auto const& section : behaviour.prior_sections())
        pretty_print_behaviour(printer, *section);
    printer.outdent();
    heading(printer, "Last Behaviour:");
    pretty_print_behaviour(printer, behaviour.last_behaviour());
    printer.outdent();
}

// Alternating lines: a text at the current indentation, then an item indented
// by 4 under it, and so on; every entry but the last ends its line.
using Entry = std::function<void()>;

void print_explanation(SessionPrinter& printer, std::vector<Entry> const& entries)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool const item = i % 2 == 1;
        if (item)
            printer.indent();
        entries[i]();
        // The line is ended while the item's indentation is still in force, because ending it
        // writes the waiting pieces, and a line wrapped at that moment takes the current
        // indentation. If the entry has already ended its own line, this adds no blank one.
        if (i + 1 < entries.size())
            printer << new_line;
        if (item)
            printer.outdent();
    }
}

// The entry owns its line but refers to the printer, so it must run while the printer is alive.
Entry text(SessionPrinter& printer, std::string line)
{
    return [&printer, line = std::move(line)] { printer << line; };
}

// Takes the trace by value so that the entry can hold a temporary, such as the result of
// trace_part, until it runs.
Entry trace_item(SessionPrinter& printer, std::vector<unsigned int> trace)
{
    return [&printer, trace = std::move(trace)] { printer << trace; };
}

// A divergence or a loop of the behaviour; subject is "process" or "implementation".
void explain_divergence(SessionPrinter& printer, Behaviour const& behaviour, std::string const& subject)
{
    // The type test is what permits the unchecked cast. The loop start index splits one stored
    // trace in two: for events {3, 4, 5, 6} and index 2, the process performs 3 and 4 and then
    // repeats 5 and 6. Any other type gets the wording for a marked state and prints its trace
    // whole.
    if (behaviour.type() == Behaviour::Type::loop) {
        auto const& loop = static_cast<LoopBehaviour const&>(behaviour);
        std::size_t const start = loop.loop_start_index();
        print_explanation(printer, {text(printer, "After performing the trace:"),
                                    trace_item(printer, trace_part(loop.trace(), 0, start)),
                                    text(printer, "the " + subject + " diverges as it repeats the trace:"),
                                    trace_item(printer, trace_part(loop.trace(), start, loop.trace().size()))});
        return;
    }
    print_explanation(printer, {text(printer, "After performing the trace:"), trace_item(printer, behaviour.trace()),
                                text(printer, "the " + subject + " diverges (via an explicitly marked state).")});
}

// The caller must have checked the counterexample's type, since the cast to a trace behaviour is
// unchecked. The first node of the error pair is looked up in the specification's machine, and its
// initial events are what the specification accepts at that point. The lambdas refer to locals,
// which works because print_explanation runs them before it returns.
void explain_trace(SessionPrinter& printer, RefinementCounterexample const& counterexample)
{
    auto const& implementation = static_cast<TraceBehaviour const&>(counterexample.implementation_behaviour());
    Behaviour const& specification = counterexample.specification_behaviour();
    BitSet const accepted = specification.machine()->initials(*counterexample.error_node_pair().first);
    print_explanation(printer,
                      {text(printer, "After performing the trace:"), trace_item(printer, implementation.trace()),
                       text(printer, "the implementation is able to perform the event:"),
                       [&] { printer << detail::Event{implementation.event()}; },
                       text(printer, "which the SPEC side is unable to perform, as it only accepts:"),
                       [&] { printer << detail::EventSet{accepted}; }});
}

void explain_failure(SessionPrinter& printer, RefinementCounterexample const& counterexample)
{
    auto const& implementation = static_cast<MinAcceptanceBehaviour const&>(counterexample.implementation_behaviour());
    Behaviour const& specification = counterexample.specification_behaviour();
    // Sorted by text so that the printed order does not depend on the order in which the machine
    // lists its acceptances.
    auto const acceptances = sets_in_text_order(
        printer.state(), specification.machine()->minimal_acceptances(*counterexample.error_node_pair().first));
    print_explanation(printer,
                      {text(printer, "After performing the trace:"), trace_item(printer, implementation.trace()),
                       text(printer, "the implementation offers the set of events:"),
                       [&] { printer << detail::EventSet{implementation.min_acceptance()}; },
                       text(printer, "which is not a superset of one of the SPEC side's acceptances:"),
                       [&] {
                           // All acceptances form one item, separated by commas and wrapped at the
                           // break points if a width is set.
                           for (std::size_t i = 0; i < acceptances.size(); ++i) {
                               if (i > 0)
                                   printer << ", " << break_point;
                               printer << detail::EventSet{*acceptances[i]};
                           }
                       }});
}

void explain_determinism(SessionPrinter& printer, SpecificationViolationCounterexample const& counterexample)
{
    // Each behaviour prints as a block that ends its own line, so the line end added by
    // print_explanation after it has no effect and the next sentence follows directly.
    print_explanation(printer, {text(printer, "The process can both perform the behaviour:"),
                                [&] { pretty_print_behaviour(printer, counterexample.specification_behaviour()); },
                                text(printer, "and perform the behaviour:"),
                                [&] { pretty_print_behaviour(printer, counterexample.implementation_behaviour()); },
                                text(printer, "and is therefore non-deterministic.")});
    // The last entry leaves its line open, so this explanation ends it here, unlike the others,
    // which leave that to the caller.
    printer << new_line;
}

} // namespace

// Sorts by the text each set prints as, using a fresh printer without colour or limits, so the
// order does not depend on the settings of the caller's printer. The comparison is by character,
// so "a.10" comes before "a.2", and sets with equal text keep their given order. The pointers must
// not be null.
std::vector<boost::shared_ptr<BitSet>> sets_in_text_order(ProcessCompiler::Session const* session,
                                                          std::vector<boost::shared_ptr<BitSet>> sets)
{
    std::vector<std::pair<std::string, boost::shared_ptr<BitSet>>> texts;
    texts.reserve(sets.size());
    for (auto& set : sets) {
        std::ostringstream text;
        {
            // The inner scope matters: the printer writes its waiting pieces when destroyed, and
            // reading the stream before that would miss them.
            SessionPrinter printer(text, session);
            printer << detail::EventSet{*set};
        }
        texts.emplace_back(text.str(), std::move(set));
    }
    std::stable_sort(texts.begin(), texts.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < texts.size(); ++i)
        sets[i] = std::move(texts[i].second);
    return sets;
}

// Orders pairs by the session's order of event values, first element before second, rather than by
// id. For pairs (5, 7) and (7, 2) the sorted ids are {2, 5, 7}; if the session orders them 7, 2,
// 5, the places are 1, 2 and 0. The pairs then compare as (2, 0) and (0, 1), so (7, 2) comes
// first.
std::vector<std::pair<unsigned int, unsigned int>> pairs_in_value_order(
    ProcessCompiler::Session const* session, std::vector<std::pair<unsigned int, unsigned int>> pairs)
{
    std::vector<unsigned int> events;
    events.reserve(2 * pairs.size());
    for (auto const& [first, second] : pairs) {
        events.push_back(first);
        events.push_back(second);
    }
    // Sorting serves two purposes: it brings duplicates together for unique, and it lets the
    // binary searches below find an id's index.
    std::sort(events.begin(), events.end());
    events.erase(std::unique(events.begin(), events.end()), events.end());
    // Each event's place in the order of values, looked up by id in the list sorted by id.
    std::vector<std::size_t> places(events.size());
    // The lookup relies on getting back the same ids that were passed in; an id outside the list
    // would have no valid index in places.
    std::vector<unsigned int> const in_order = session->events_in_value_order(events);
    for (std::size_t place = 0; place < in_order.size(); ++place)
        places[std::lower_bound(events.begin(), events.end(), in_order[place]) - events.begin()] = place;
    auto const place_of = [&](unsigned int event) {
        return places[std::lower_bound(events.begin(), events.end(), event) - events.begin()];
    };
    std::stable_sort(pairs.begin(), pairs.end(), [&](auto const& a, auto const& b) {
        return std::pair(place_of(a.first), place_of(a.second)) < std::pair(place_of(b.first), place_of(b.second));
    });
    return pairs;
}

// Prints the machine's name and the heading on one line, then the details one step deeper, and
// ends its last line. Each case must leave the indentation exactly one step higher, because the
// single outdent at the end undoes it for all of them.
void pretty_print_behaviour(SessionPrinter& printer, Behaviour const& behaviour)
{
    unsigned int const name = printer.state()->machine_name(behaviour.machine());
    if (name != 0)
        printer << detail::ProcessName{name};
    else
        printer << "(Unnamed)";
    printer << " ";
    switch (behaviour.type()) {
    case Behaviour::Type::trace: {
        auto const& trace = static_cast<TraceBehaviour const&>(behaviour);
        heading(printer, "(Trace Behaviour):");
        print_trace_line(printer, "Trace: ", trace.trace());
        // Id 0 means that the behaviour has no error event, which gets a wording of its own since
        // the trace printer would skip such an id.
        if (trace.event() != 0)
            printer << "Error Event: " << detail::Event{trace.event()};
        else
            printer << "Does not contribute";
        printer << new_line;
        break;
    }
    case Behaviour::Type::min_acceptance:
        heading(printer, "(Failure Behaviour):");
        print_trace_line(printer, "Trace: ", behaviour.trace());
        printer << "Min Acceptance: "
                << detail::EventSet{static_cast<MinAcceptanceBehaviour const&>(behaviour).min_acceptance()} << new_line;
        break;
    case Behaviour::Type::divergence:
        heading(printer, "(Divergence Behaviour):");
        print_trace_line(printer, "Trace: ", behaviour.trace());
        printer << "An explicitly divergent state occurs after the trace." << new_line;
        break;
    case Behaviour::Type::loop: {
        auto const& loop = static_cast<LoopBehaviour const&>(behaviour);
        std::size_t const start = loop.loop_start_index();
        heading(printer, "(Repeat Behaviour):");
        print_trace_line(printer, "Trace: ", trace_part(loop.trace(), 0, start));
        print_trace_line(printer, "Repeats the trace: ", trace_part(loop.trace(), start, loop.trace().size()));
        break;
    }
    case Behaviour::Type::segmented: print_segmented(printer, static_cast<SegmentedBehaviour const&>(behaviour)); break;
    }
    printer.outdent();
}

// The behaviour's own block returns to the starting indentation, so it is raised again here to put
// the component heading level with the details. From 0, the details and that heading stand at 4,
// the children start at 8 and their children at 16. The recursion ends at behaviours without
// children, so the context must not lead back to a parent.
void recursively_pretty_print_behaviour(SessionPrinter& printer, Behaviour const& behaviour,
                                        BehaviourDebugContext const& context)
{
    pretty_print_behaviour(printer, behaviour);
    printer.indent();
    std::vector<Behaviour const*> const children = context.behaviour_children(behaviour);
    if (!children.empty()) {
        printer << "Component Behaviours: " << new_line;
        printer.indent();
        for (Behaviour const* child : children)
            recursively_pretty_print_behaviour(printer, *child, context);
        printer.outdent();
    }
    printer.outdent();
}

SessionPrinter& operator<<(SessionPrinter& printer, detail::DescribedCounterexample const& described)
{
    Counterexample const& counterexample = described.counterexample;
    // The type number is the sole evidence for the casts below, which are unchecked, so each
    // number must match the class of the object.
    switch (counterexample.type()) {
    case 2: explain_trace(printer, static_cast<RefinementCounterexample const&>(counterexample)); break;
    case 3: explain_failure(printer, static_cast<RefinementCounterexample const&>(counterexample)); break;
    case 4:
        explain_determinism(printer, static_cast<SpecificationViolationCounterexample const&>(counterexample));
        break;
    // Types 5 and 9 share one explanation and differ in the class that holds the behaviour and in
    // the word used for its subject.
    case 5:
        explain_divergence(
            printer,
            static_cast<SpecificationViolationCounterexample const&>(counterexample).implementation_behaviour(),
            "implementation");
        break;
    case 9:
        explain_divergence(printer, static_cast<PropertyCounterexample const&>(counterexample).behaviour(), "process");
        break;
    case 10: {
        Behaviour const& behaviour = static_cast<PropertyCounterexample const&>(counterexample).behaviour();
        print_explanation(printer,
                          {text(printer, "After performing the trace:"), trace_item(printer, behaviour.trace()),
                           text(printer, "the process is able to deadlock (i.e. it accepts {} and refuses Events)")});
        break;
    }
    // Any other type prints nothing, so a new kind of counterexample needs a case here before it
    // is explained.
    default: break;
    }
    return printer;
}

} // namespace Corvane::PrettyPrinter
