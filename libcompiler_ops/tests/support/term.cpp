/*
 * Gives each test term its three uses: a text that identifies it, cheap construction of modified
 * copies, and translation into the compiler's own processes. The factory functions fill in the
 * fields that a kind uses, and to_process reads the same fields recursively, passing the kinds
 * without a process class of their own to to_operator. Because the reference interpreter works on
 * the terms and the compiler on the translation, both sides start from one description.
 */
#include "term.h"

#include "csp/alphabetised_parallel_operator.h"
#include "csp/chaos_process.h"
#include "csp/exception_operator.h"
#include "csp/generalised_parallel_operator.h"
#include "csp/hide_operator.h"
#include "csp/linked_parallel_operator.h"
#include "csp/project_operator.h"
#include "csp/rename_operator.h"
#include "csp/synchronising_external_choice_operator.h"
#include "csp/synchronising_interrupt_operator.h"
#include "csp/event_set_prefix_process.h"
#include "csp/external_choice_process.h"
#include "csp/interleave_process.h"
#include "csp/internal_choice_process.h"
#include "csp/interrupt_process.h"
#include "csp/prefix_process.h"
#include "csp/run_process.h"
#include "csp/sequential_composition_process.h"
#include "csp/sliding_choice_process.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "processes/compressed_process.h"
#include "processes/machine_process.h"
#include "processes/named_process.h"
#include "processes/operator_process.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::Testing {

namespace {

// The table is indexed by the enumerator, so its order must follow Term::Kind, and a new kind
// needs its name at the matching place. The entries for kinds that Term::text handles itself are
// there to hold their positions.
char const* kind_name(Term::Kind kind)
{
    static char const* const names[] = {"STOP",      "prefix",     "setprefix", "ext",  "int",     "slide",
                                        "interrupt", "interleave", "seq",       "RUN",  "CHAOS",   "M",
                                        "genpar",    "alphapar",   "linkpar",   "hide", "project", "rename",
                                        "exception", "syncext",    "syncint",   "N",    "compress"};
    return names[kind];
}

// Keeps the order and duplicates of the list, so {a,b} and {b,a} are different texts, and terms
// that differ in this way count as different states in explore_term.
std::string events_text(std::vector<unsigned int> const& events)
{
    std::string text = "{";
    for (std::size_t i = 0; i < events.size(); ++i)
        text += (i > 0 ? "," : "") + event_name(events[i]);
    return text + "}";
}

BitSet bit_set(std::vector<unsigned int> const& events)
{
    BitSet set;
    for (unsigned int event : events)
        set.insert(event);
    return set;
}

FixedArray<ProcessPtr> processes(std::vector<TermPtr> const& terms)
{
    FixedArray<ProcessPtr> array(terms.size());
    for (std::size_t i = 0; i < terms.size(); ++i)
        array[i] = to_process(*terms[i]);
    return array;
}

FixedArray<std::pair<unsigned int, unsigned int>> pair_array(
    std::vector<std::pair<unsigned int, unsigned int>> const& pairs)
{
    FixedArray<std::pair<unsigned int, unsigned int>> array(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        array[i] = pairs[i];
    return array;
}

// Covers the kinds that to_process does not build directly; a kind missing from both switches ends
// at the unreachable default.
OperatorPtr to_operator(Term const& term)
{
    using namespace CSP;
    BitSet const events = bit_set(term.events);
    switch (term.kind) {
    case Term::GeneralisedParallel: return new GeneralisedParallelOperator(events);
    case Term::AlphabetisedParallel: {
        // The order matters, because the position of an alphabet ties it to the argument at the
        // same position.
        std::vector<BitSet> alphabets;
        for (auto const& alphabet : term.alphabets)
            alphabets.push_back(bit_set(alphabet));
        return new AlphabetisedParallelOperator(alphabets);
    }
    case Term::LinkedParallel: return new LinkedParallelOperator(pair_array(term.pairs));
    case Term::Hide: return new HideOperator(events);
    case Term::Project: return new ProjectOperator(events);
    case Term::Rename: return new RenameOperator(pair_array(term.pairs));
    case Term::Exception: return new ExceptionOperator(events);
    case Term::SynchronisingExternalChoice: return new SynchronisingExternalChoiceOperator(events);
    case Term::SynchronisingInterrupt: return new SynchronisingInterruptOperator(events);
    default: CORVANE_UNREACHABLE();
    }
}

} // namespace

// The names match the numbering of OpsTestSession; numbers from 6 on are printed as digits.
std::string event_name(unsigned int event)
{
    static char const* const names[] = {"0", "tau", "tick", "a", "b", "c"};
    return event < 6 ? names[event] : std::to_string(event);
}

// Serves as the identity of a state in explore_term, so whatever influences a term's transitions
// has to show up in it. Two terms with equal texts are merged into one state.
std::string Term::text() const
{
    switch (kind) {
    case Stop: return "STOP";
    case Prefix: return event_name(event) + " -> " + arguments[0]->text();
    // The transitions are not printed, so different machines within one term need different ids;
    // otherwise their states would be confused.
    case Machine: return "M" + std::to_string(machine->id) + "@" + std::to_string(state);
    case Name: return "N" + std::to_string(name);
    case Compressed: return "compress<" + std::to_string(compression->kind()) + ">(" + arguments[0]->text() + ")";
    default: break;
    }
    std::string text = kind_name(kind);
    // An empty set is left out except for the kinds that are defined by their set, so a Run over
    // nothing prints as RUN{}. A generalised parallel on a prints as genpar{a}(STOP, a -> STOP).
    if (!events.empty() || kind == EventSetPrefix || kind == Run || kind == Chaos)
        text += events_text(events);
    for (auto const& alphabet : alphabets)
        text += events_text(alphabet);
    for (auto const& [from, to] : pairs)
        text += "<" + event_name(from) + "," + event_name(to) + ">";
    if (kind == Run || kind == Chaos)
        return text;
    text += "(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text += (i > 0 ? ", " : "") + arguments[i]->text();
    return text + ")";
}

TermPtr stop_term()
{
    return std::make_shared<Term>();
}

TermPtr prefix_term(unsigned int event, TermPtr const& argument)
{
    auto term = std::make_shared<Term>();
    term->kind = Term::Prefix;
    term->event = event;
    term->arguments = {argument};
    return term;
}

// The argument may be null for kinds that have none, such as Run and Chaos; the argument list then
// stays empty.
TermPtr set_term(Term::Kind kind, std::vector<unsigned int> events, TermPtr const& argument)
{
    auto term = std::make_shared<Term>();
    term->kind = kind;
    term->events = std::move(events);
    if (argument)
        term->arguments = {argument};
    return term;
}

TermPtr operator_term(Term::Kind kind, std::vector<TermPtr> arguments)
{
    auto term = std::make_shared<Term>();
    term->kind = kind;
    term->arguments = std::move(arguments);
    return term;
}

// Stores only the address of the definitions, so they have to outlive the term and the copies made
// of it. This also lets a definition contain names that refer back to the same definitions.
TermPtr name_term(unsigned int name, Definitions const& definitions)
{
    auto term = std::make_shared<Term>();
    term->kind = Term::Name;
    term->name = name;
    term->definitions = &definitions;
    return term;
}

TermPtr compressed_term(CompressionPtr const& compression, TermPtr const& argument)
{
    auto term = std::make_shared<Term>();
    term->kind = Term::Compressed;
    term->compression = compression;
    term->arguments = {argument};
    return term;
}

// Copies the fields but shares the argument terms, and the original is not changed. The
// interpreter relies on this when several successors are built from one term.
TermPtr with_arguments(Term const& term, std::vector<TermPtr> arguments)
{
    auto copy = std::make_shared<Term>(term);
    copy->arguments = std::move(arguments);
    return copy;
}

TermPtr machine_term(std::shared_ptr<ExplicitMachine const> const& machine, unsigned int state)
{
    auto term = std::make_shared<Term>();
    term->kind = Term::Machine;
    term->machine = machine;
    term->state = state;
    return term;
}

std::shared_ptr<ExplicitMachine> explicit_machine(
    unsigned int id, unsigned int state_count,
    std::vector<std::tuple<unsigned int, unsigned int, unsigned int>> transitions)
{
    // Holds the same transitions twice: as a plain list, which the reference interpreter scans,
    // and as an engine machine, which to_process wraps. The nodes are created first so that the
    // state numbers in the list are valid node numbers.
    auto result = std::make_shared<ExplicitMachine>();
    result->id = id;
    result->state_count = state_count;
    result->transitions = std::move(transitions);
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int i = 0; i < state_count; ++i)
        machine->create_node();
    // Reads the list from the result, because the parameter has been moved from by now.
    for (auto const& [source, event, target] : result->transitions)
        machine->add_transition(source, event, target);
    machine->finalise();
    result->machine = machine;
    return result;
}

// Translates the arguments first and the term around them, building new processes even for
// subterms that are shared.
ProcessPtr to_process(Term const& term)
{
    using namespace CSP;
    switch (term.kind) {
    // A choice between no arguments offers no events, which is how STOP is expressed.
    case Term::Stop: return new ExternalChoiceProcess(0u);
    case Term::Prefix: return new PrefixProcess(term.event, to_process(*term.arguments[0]));
    case Term::EventSetPrefix: return new EventSetPrefixProcess(bit_set(term.events), to_process(*term.arguments[0]));
    case Term::ExternalChoice: return new ExternalChoiceProcess(processes(term.arguments));
    case Term::InternalChoice: return new InternalChoiceProcess(processes(term.arguments));
    case Term::SlidingChoice:
        return new SlidingChoiceProcess(to_process(*term.arguments[0]), to_process(*term.arguments[1]));
    case Term::Interrupt: return new InterruptProcess(to_process(*term.arguments[0]), to_process(*term.arguments[1]));
    case Term::Interleave: return new InterleaveProcess(processes(term.arguments));
    case Term::SequentialComposition:
        return new SequentialCompositionProcess(to_process(*term.arguments[0]), to_process(*term.arguments[1]));
    case Term::Run: return new RunProcess(bit_set(term.events));
    case Term::Chaos: return new ChaosProcess(bit_set(term.events));
    case Term::Machine: return new MachineProcess(term.machine->machine, false, T, IntNode(term.state));
    // Only the number is passed on and the term's definitions are not consulted, so whoever visits
    // the process's transitions has to supply a NamedProcessSource that knows the name.
    case Term::Name: return new NamedProcess(term.name);
    // The compression really becomes part of the process here, whereas the interpreter looks
    // through it, so a comparison of the two also exercises the compression.
    case Term::Compressed: return new CompressedProcess(term.compression, to_process(*term.arguments[0]));
    default: return new OperatorProcess(to_operator(term), processes(term.arguments));
    }
    CORVANE_UNREACHABLE();
}

} // namespace Corvane::ProcessCompiler::Testing
