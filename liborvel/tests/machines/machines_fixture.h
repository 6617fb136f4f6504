#pragma once

// Engine machines for the interface's tests: a small explicit machine with
// acceptances and a divergence, one without a root, and machines compiled
// from a CSPM script through a CSPM session.

#include <map>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "../support/orvel_test_support.h"
#include "api/event.h"
#include "api/machine.h"
#include "cspm/csp_session.h"
#include "expressions/process_expression.h"
#include "lts/enumerated_machine_acceptances.h"
#include "lts/events.h"
#include "processes/event.h"

namespace Orvel::Testing {

inline constexpr LTS::CompiledEvent a = 2;
inline constexpr LTS::CompiledEvent b = 3;
inline constexpr LTS::CompiledEvent c = 4;

// State 0: a to 1, c to 2 and 1, tau to 3; acceptances {a, c} and {b, c}.
// State 1 is deadlocked; state 2 does b back to 0; state 3 diverges.
inline boost::intrusive_ptr<Corvane::Machine> explicit_machine()
{
    using Machine = Corvane::EnumeratedMachineWithAcceptances;
    boost::intrusive_ptr<Machine> machine(
        new Machine({std::vector<Corvane::EnumeratedMachine::Transition>{
                         {0, a, 1}, {0, c, 2}, {0, c, 1}, {0, Corvane::TAU, 3}, {2, b, 0}, {3, Corvane::TAU, 3}},
                     Machine::AcceptanceSets{0, {{c, a}, {b, c}}}, Machine::AcceptanceSets{1, {{}}},
                     Machine::AcceptanceSets{2, {{b}}}, Machine::AcceptanceSets{3, {}}}));
    machine->finalise();
    return machine;
}

// An explicit machine that has no root node.
class RootlessMachine : public Corvane::MutableEnumeratedMachine {
public:
    RootlessMachine() : MutableEnumeratedMachine({{0, a, 0}}) { finalise(); }
    std::unique_ptr<Corvane::Node> root_node() const override { return nullptr; }
};

// A CSPM script loaded into a session of its own, with its processes compiled on request.
class Script {
public:
    explicit Script(std::string const& text) : session_(std::make_shared<Corvane::ProcessCompiler::CSP::CSPSession>())
    {
        session_->load_strings_as_file("script.csp", {{"script.csp", text}});
    }

    std::shared_ptr<Corvane::ProcessCompiler::Session> const& session() const { return session_; }

    boost::intrusive_ptr<Corvane::Machine> machine(std::string const& process) const
    {
        auto [expression, warnings] = session_->parse_process(process);
        return expression->evaluate_to_machine(*session_, Corvane::ProcessCompiler::FD, nullptr);
    }

    // The interface's event for an event number of the session.
    std::shared_ptr<Evaluator::Event> event(LTS::CompiledEvent number) const
    {
        return Evaluator::EventImplementation::construct(session_, session_->uncompile_event(number));
    }

    // The interface's events of every event the machine performs, by their texts.
    std::map<std::string, std::shared_ptr<Evaluator::Event>> events_of(Corvane::Machine const& machine) const
    {
        std::map<std::string, std::shared_ptr<Evaluator::Event>> events;
        for (unsigned int number : machine.alphabet(false)) {
            auto wrapped = event(number);
            events.emplace(wrapped->to_string(), wrapped);
        }
        return events;
    }

private:
    std::shared_ptr<Corvane::ProcessCompiler::Session> session_;
};

} // namespace Orvel::Testing
