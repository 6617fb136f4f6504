/*
 * Prints a counterexample as indented text: a title, then one headed block for each behaviour it
 * holds. The specification's block is printed straight from the counterexample in every mode. The
 * implementation's or machine's block goes through print_behaviour, which builds a debug context
 * only when the mode needs divisions or revealed events. Indentation is set as absolute values
 * computed from the one found on entry, and put back at the end.
 */
#include "counterexample_printing.h"

#include <map>
#include <string>

#include "lts/machine.h"
#include "processes/event_set.h"
#include "pretty_printer/session_printing.h"
#include "report_debug_context.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "sessions/session.h"

namespace Corvane::PrettyPrinter {

namespace {

using ProcessCompiler::SessionPrinter;
using Mode = AssertionResultSerialiser::CounterexampleMode;

// Keyed by Counterexample::type(). Codes 5 and 9 share a title here, although the serialised
// document gives them different type names.
std::map<unsigned int, char const*> const counterexample_titles = {
    {2, "Trace Counterexample"},      {3, "Failure Counterexample"},    {4, "Determinism Counterexample"},
    {5, "Divergence Counterexample"}, {9, "Divergence Counterexample"}, {10, "Deadlock Counterexample"}};

// The behaviour of the root the context keeps at `root`, printed as the mode asks, from indentation I + 8.
void print_debugged_behaviour(SessionPrinter& printer, Counterexample const& counterexample, std::size_t root,
                              Mode mode)
{
    // The context owns the behaviours it hands out and lives only for this call, so all printing
    // from it has to happen before the return.
    std::unique_ptr<BehaviourDebugContext> const debug_context = make_report_debug_context(counterexample);
    BehaviourDebugContext& context = *debug_context;
    context.initialise(nullptr, nullptr);
    context.divide_all(nullptr, nullptr);
    // The root is fetched by index, so the caller's index must match the context's order; at()
    // throws when there is no such root.
    Behaviour const& behaviour = *context.root_behaviours().at(root);
    if (mode == AssertionResultSerialiser::divide) {
        // Divide mode prints the division and stops here, without the "Unhidden trace" line.
        recursively_pretty_print_behaviour(printer, behaviour, context);
        return;
    }
    pretty_print_behaviour(printer, behaviour);
    std::uint32_t const indentation = printer.indentation();
    printer.set_indentation(indentation + 4);
    printer << "Unhidden trace: " << context.reveal_taus_in_trace(behaviour) << new_line;
    printer.set_indentation(indentation);
}

void print_behaviour(SessionPrinter& printer, Counterexample const& counterexample, Behaviour const& behaviour,
                     std::size_t root, Mode mode)
{
    // These modes print the counterexample's own behaviour and avoid the work of dividing it.
    if (mode == AssertionResultSerialiser::brief || mode == AssertionResultSerialiser::standard)
        pretty_print_behaviour(printer, behaviour);
    else
        print_debugged_behaviour(printer, counterexample, root, mode);
}

} // namespace

Node const* final_node(Behaviour const& behaviour)
{
    auto const& path = behaviour.node_path();
    // Searches from the end, as entries of the path may be null: for the path A, null, B, null the
    // result is B. The pointer belongs to the behaviour and is valid only as long as its path.
    for (auto node = path.rbegin(); node != path.rend(); ++node)
        if (*node)
            return node->get();
    return nullptr;
}

SessionPrinter& pretty_print_counterexample(SessionPrinter& printer, Counterexample const& counterexample, Mode mode)
{
    auto const title = counterexample_titles.find(counterexample.type());
    // An unknown code gives this text alone, without a line end, and the indentation is still
    // untouched.
    if (title == counterexample_titles.end())
        return printer << "Unsupported counterexample type";
    std::uint32_t const indentation = printer.indentation();
    printer << "Counterexample (" << title->second << ")" << new_line;
    // Headings stand 4 columns in and behaviours 8. From an indentation of 4, the title is at 4,
    // the headings at 8 and the behaviours at 12.
    printer.set_indentation(indentation + 4);
    if (auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample)) {
        printer << "Specification Debug:" << new_line;
        printer.set_indentation(indentation + 8);
        pretty_print_spec_behaviour(printer, counterexample.type(), violation->specification_behaviour());
        printer.set_indentation(indentation + 4);
        printer << "Implementation Debug:" << new_line;
        printer.set_indentation(indentation + 8);
        // Root 1 is the implementation in a context that keeps the specification first; the
        // property case below has a single root, 0.
        print_behaviour(printer, counterexample, violation->implementation_behaviour(), 1, mode);
    } else if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample)) {
        printer << "Machine Debug:" << new_line;
        printer.set_indentation(indentation + 8);
        print_behaviour(printer, counterexample, property->behaviour(), 0, mode);
    }
    printer.set_indentation(indentation);
    return printer;
}

void pretty_print_spec_behaviour(SessionPrinter& printer, unsigned int type, Behaviour const& behaviour)
{
    printer << "Trace: " << behaviour.trace() << new_line;
    // A behaviour that knows none of its nodes has nothing more to show.
    Node const* const node = final_node(behaviour);
    if (node == nullptr)
        return;
    // Type 2 shows the events the specification offered and type 3 its minimal acceptances; for
    // other types the trace is all that is printed.
    if (type == 2) {
        printer << "Available Events: " << detail::EventSet{behaviour.machine()->initials(*node)} << new_line;
    } else if (type == 3) {
        printer << "Min Acceptances: ";
        bool first = true;
        // Sorted by printed text, so the order of the line does not depend on how the machine
        // stores the sets.
        for (auto const& acceptance :
             sets_in_text_order(printer.state(), behaviour.machine()->minimal_acceptances(*node))) {
            if (!first)
                printer << ", ";
            first = false;
            printer.state()->uncompile_event_set(*acceptance)->pretty_print(printer);
        }
        printer << new_line;
    }
}

} // namespace Corvane::PrettyPrinter
