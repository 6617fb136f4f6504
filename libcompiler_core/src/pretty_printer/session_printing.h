#pragma once

// What a printer over a session prints besides text: events, event sets and
// process names by their numbers, traces, processes with the brackets their
// operators need, behaviours and behaviour trees, and counterexamples explained
// in words. Numbers are turned back into the script's objects through the
// session, under the session's own locks.

#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "lts/bit_set.h"
#include "pretty_printer/session_printer.h"
#include "processes/process.h"

namespace Corvane {
class Behaviour;
class BehaviourDebugContext;
class Counterexample;
} // namespace Corvane

namespace Corvane::PrettyPrinter {

namespace detail {

struct Event {
    unsigned int event;
};
struct EventSet {
    BitSet const& events;
};
struct ProcessName {
    unsigned int name;
};
// A process, in brackets when its place under an operator needs them.
template <class P>
struct MaybeBracketed {
    bool bracketed;
    P const& process;
};
struct DescribedCounterexample {
    Counterexample const& counterexample;
};
// A process's operator alone ("[]", " [|{a}|] "), and the operator's name in words.
struct ProcessOperator {
    ProcessCompiler::ProcessPtr process;
};
struct ProcessOperatorDescription {
    ProcessCompiler::ProcessPtr process;
};

} // namespace detail

using ProcessCompiler::SessionPrinter;

SessionPrinter& operator<<(SessionPrinter& printer, detail::Event const& event);
SessionPrinter& operator<<(SessionPrinter& printer, detail::EventSet const& events);
SessionPrinter& operator<<(SessionPrinter& printer, detail::ProcessName const& name);
// "<", the events (0 left out) separated by ", ", then ">"; lines break only after a comma.
SessionPrinter& operator<<(SessionPrinter& printer, std::vector<unsigned int> const& trace);
SessionPrinter& operator<<(SessionPrinter& printer, detail::MaybeBracketed<ProcessCompiler::Process> const& process);
SessionPrinter& operator<<(SessionPrinter& printer, detail::DescribedCounterexample const& counterexample);
SessionPrinter& operator<<(SessionPrinter& printer, detail::ProcessOperator const& process);
SessionPrinter& operator<<(SessionPrinter& printer, detail::ProcessOperatorDescription const& process);

// Whether inner, standing on the given side of outer's operator, needs brackets.
detail::MaybeBracketed<ProcessCompiler::Process> maybe_bracket(ProcessCompiler::CompilableProcess const& outer,
                                                               ProcessCompiler::Process const& inner,
                                                               Associativity side);

// The process's operator applied to its arguments, with brackets only where
// the operator's precedence and associativity need them; text is printed
// alone when the process has no arguments.
SessionPrinter& nary_operator(SessionPrinter& printer, std::string const& text,
                              ProcessCompiler::CompilableProcess const& process);

// The sets in the order of their printed texts, for printing a list of them: the order the machine
// keeps them in follows the numbers the session gave their events, which machines compiled side by side
// give in no fixed order.
std::vector<boost::shared_ptr<BitSet>> sets_in_text_order(ProcessCompiler::Session const* session,
                                                          std::vector<boost::shared_ptr<BitSet>> sets);

// Pairs of events in the order of their values, by first event then second, for printing a list of
// pairs kept by event id (a renaming's map, a buffer's channels): ids follow the order of first use.
std::vector<std::pair<unsigned int, unsigned int>> pairs_in_value_order(
    ProcessCompiler::Session const* session, std::vector<std::pair<unsigned int, unsigned int>> pairs);

// The machine's name, the behaviour's heading and its contents, indented under the heading.
void pretty_print_behaviour(SessionPrinter& printer, Behaviour const& behaviour);
// The behaviour, then its children in the debug context, each printed the same way.
void recursively_pretty_print_behaviour(SessionPrinter& printer, Behaviour const& behaviour,
                                        BehaviourDebugContext const& context);

} // namespace Corvane::PrettyPrinter
