#pragma once

// Helpers of the tests of processes and operators: small machines as processes at a state, the
// list of a process's transitions, and argument arrays.

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "csp/conventions.h"
#include "csp/external_choice_process.h"
#include "csp/interleave_process.h"
#include "csp/prefix_process.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "processes/machine_process.h"
#include "processes/operator_process.h"
#include "support/ops_test_session.h"

namespace Corvane::ProcessCompiler::Testing {

using Transitions = std::vector<std::pair<unsigned int, ProcessPtr>>;

struct NoNamesSource : NamedProcessSource {
    ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
};

// A finished machine of the given transitions, root 0.
inline MachinePtr literal_machine(std::initializer_list<EnumeratedMachine::Transition> transitions)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine(transitions));
    machine->finalise();
    return machine;
}

inline ProcessPtr at(MachinePtr const& machine, unsigned int state)
{
    return new MachineProcess(machine, false, T, IntNode(state));
}

inline Transitions transitions_of(Process const& process)
{
    Transitions found;
    process.visit_transitions(NoNamesSource(), [&](unsigned int event, ProcessPtr const& successor) {
        found.emplace_back(event, successor);
        return true;
    });
    return found;
}

inline FixedArray<ProcessPtr> array_of(std::vector<ProcessPtr> const& processes)
{
    FixedArray<ProcessPtr> array(processes.size());
    for (std::size_t i = 0; i < processes.size(); ++i)
        array[i] = processes[i];
    return array;
}

inline FixedArray<std::pair<unsigned int, unsigned int>> pairs(
    std::vector<std::pair<unsigned int, unsigned int>> const& list)
{
    FixedArray<std::pair<unsigned int, unsigned int>> array(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        array[i] = list[i];
    return array;
}

// A new operator process of the operator, which it takes ownership of, over the arguments.
inline ProcessPtr apply(Operator* op, std::vector<ProcessPtr> const& arguments)
{
    return new OperatorProcess(OperatorPtr(op), array_of(arguments));
}

// What print(printer) writes through a printer over the session with no limits.
template <class Print>
std::string printed_with(Session const& session, Print const& print)
{
    std::ostringstream text;
    {
        SessionPrinter printer(text, &session);
        print(printer);
    }
    return text.str();
}

inline ProcessPtr prefix(unsigned int event, ProcessPtr const& next)
{
    return new CSP::PrefixProcess(event, next);
}
inline ProcessPtr external(std::vector<ProcessPtr> const& arguments)
{
    return new CSP::ExternalChoiceProcess(array_of(arguments));
}
inline ProcessPtr interleave(std::vector<ProcessPtr> const& arguments)
{
    return new CSP::InterleaveProcess(array_of(arguments));
}

} // namespace Corvane::ProcessCompiler::Testing
