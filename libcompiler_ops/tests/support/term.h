#pragma once

// Process terms of the operators' tests: a small tree that the reference
// interpreter gives the firing rules of CSP, and that becomes a tree of the
// compiler's processes. Leaves may be explicit machines, which stand in a term
// at one of their states.

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "compressions/compression.h"
#include "lts/machine.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler::Testing {

// An explicit machine of a term's leaf: states 0 to state_count - 1, root 0,
// transitions as (source, event, target), and the same machine built.
struct ExplicitMachine {
    unsigned int id = 0;
    unsigned int state_count = 1;
    std::vector<std::tuple<unsigned int, unsigned int, unsigned int>> transitions;
    MachinePtr machine;
};

struct Term;
using TermPtr = std::shared_ptr<Term const>;

// The definitions of the process names that terms refer to, by process-name
// id; kept by the test for as long as its terms are used.
using Definitions = std::map<unsigned int, TermPtr>;

// A term never changes once made; terms share their subterms.
struct Term {
    enum Kind {
        Stop,
        Prefix,
        EventSetPrefix,
        ExternalChoice,
        InternalChoice,
        SlidingChoice,
        Interrupt,
        Interleave,
        SequentialComposition,
        Run,
        Chaos,
        Machine,
        GeneralisedParallel,
        AlphabetisedParallel,
        LinkedParallel,
        Hide,
        Project,
        Rename,
        Exception,
        SynchronisingExternalChoice,
        SynchronisingInterrupt,
        // A process name, which behaves as its definition.
        Name,
        // A compression of the argument, which behaves as the argument in the compression's model.
        Compressed,
    };

    Kind kind = Stop;
    unsigned int event = 0; // of a prefix
    std::vector<unsigned int> events; // of an event-set prefix, RUN, CHAOS and the operators over a set, ascending
    std::vector<std::vector<unsigned int>> alphabets; // of an alphabetised parallel, one per argument
    std::vector<std::pair<unsigned int, unsigned int>> pairs; // links, or (old, new) of a renaming
    std::vector<TermPtr> arguments;
    std::shared_ptr<ExplicitMachine const> machine;
    unsigned int state = 0; // of a machine leaf
    unsigned int name = 0; // the process-name id of a name
    Definitions const* definitions = nullptr; // of a name
    CompressionPtr compression; // of a compressed term

    // A readable text that names the term exactly: equal texts, equal terms.
    std::string text() const;
};

TermPtr stop_term();
TermPtr prefix_term(unsigned int event, TermPtr const& argument);
TermPtr set_term(Term::Kind kind, std::vector<unsigned int> events, TermPtr const& argument = nullptr);
TermPtr operator_term(Term::Kind kind, std::vector<TermPtr> arguments);
// A copy of the term (its events, alphabets and pairs) over other arguments.
TermPtr with_arguments(Term const& term, std::vector<TermPtr> arguments);
TermPtr machine_term(std::shared_ptr<ExplicitMachine const> const& machine, unsigned int state);
// The name, whose definition the table holds (or will hold once the test has made it).
TermPtr name_term(unsigned int name, Definitions const& definitions);
TermPtr compressed_term(CompressionPtr const& compression, TermPtr const& argument);

// The machine built from its transitions.
std::shared_ptr<ExplicitMachine> explicit_machine(
    unsigned int id, unsigned int state_count,
    std::vector<std::tuple<unsigned int, unsigned int, unsigned int>> transitions);

// "tau", "tick", "a", "b", "c", or the number.
std::string event_name(unsigned int event);

// The compiler's process tree of the term; machine leaves become machine
// processes, names named processes of the same id.
ProcessPtr to_process(Term const& term);

} // namespace Corvane::ProcessCompiler::Testing
