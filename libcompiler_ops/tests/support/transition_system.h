#pragma once

// Labelled transition systems for the operators' tests: the exploration of a
// compiler process through its transitions, and strong bisimilarity of two
// systems. Every termination leads to one final state without transitions,
// since nothing is observed after it.

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "lts/machine.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler::Testing {

// Owned by one test; not for sharing between threads.
class TransitionSystem {
public:
    static constexpr unsigned int final_state = 0;
    static constexpr unsigned int initial_state = 1;

    TransitionSystem() : transitions_(1) {}

    unsigned int add_state()
    {
        transitions_.emplace_back();
        return static_cast<unsigned int>(transitions_.size() - 1);
    }
    void add_transition(unsigned int source, unsigned int event, unsigned int target)
    {
        transitions_[source].emplace_back(event, target);
    }
    unsigned int state_count() const { return static_cast<unsigned int>(transitions_.size()); }
    std::vector<std::pair<unsigned int, unsigned int>> const& transitions(unsigned int state) const
    {
        return transitions_[state];
    }
    // The events of the initial state, ascending, without repeats.
    std::vector<unsigned int> initial_events() const;
    // One line per state: "3: a->4 tau->0".
    std::string text() const;

private:
    std::vector<std::vector<std::pair<unsigned int, unsigned int>>> transitions_;
};

// Every state reachable from `initial`, breadth first: `ids` maps the key_of
// of states to numbers (any map type with find and operator[]), and visit(state, report)
// calls report(event, successor) for each transition of the state. A tick
// leads to the final state. Throws std::runtime_error beyond max_states.
template <class State, class Ids, class KeyOf, class Visit>
TransitionSystem explore(State const& initial, Ids& ids, KeyOf const& key_of, Visit const& visit,
                         unsigned int max_states)
{
    TransitionSystem system;
    std::vector<std::pair<State, unsigned int>> pending;
    auto const id_of = [&](State const& state) {
        auto const key = key_of(state);
        auto const found = ids.find(key);
        if (found != ids.end())
            return found->second;
        if (system.state_count() > max_states)
            throw std::runtime_error("more than " + std::to_string(max_states) + " states");
        unsigned int const id = ids[key] = system.add_state();
        pending.emplace_back(state, id);
        return id;
    };
    id_of(initial);
    for (std::size_t next = 0; next < pending.size(); ++next) {
        auto const [state, source] = pending[next];
        visit(state, [&](unsigned int event, State const& successor) {
            system.add_transition(source, event, event == 2 ? TransitionSystem::final_state : id_of(successor));
        });
    }
    return system;
}

// Every state reachable from the process through visit_transitions, states
// told apart by the processes' equality and hash; a tick leads to the final
// state. Throws std::runtime_error beyond max_states.
TransitionSystem explore_process(ProcessPtr const& process, unsigned int max_states = 200000);
// The same with named processes looked up in `source`.
TransitionSystem explore_process(NamedProcessSource const& source, ProcessPtr const& process,
                                 unsigned int max_states = 200000);
// Every node reachable from the machine's root, told apart by node equality; a
// tick leads to the final state. Only transitions are read: a machine's own
// acceptances and divergence marks are not. Throws std::runtime_error beyond max_states.
TransitionSystem explore_machine(Machine const& machine, unsigned int max_states = 200000);

// Whether the initial states of the two systems are strongly bisimilar.
bool strongly_bisimilar(TransitionSystem const& a, TransitionSystem const& b);

} // namespace Corvane::ProcessCompiler::Testing
