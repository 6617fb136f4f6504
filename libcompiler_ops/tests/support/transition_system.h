#pragma once

// Labelled transition systems for the operators' tests: the exploration of a
// compiler process through its transitions, and strong bisimilarity of two
// systems. Every termination leads to one final state without transitions,
// since nothing is observed after it.

#include <string>
#include <tuple>
#include <vector>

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

// Every state reachable from the process through visit_transitions, states
// told apart by the processes' equality and hash; a tick leads to the final
// state. Throws std::runtime_error beyond max_states.
TransitionSystem explore_process(ProcessPtr const& process, unsigned int max_states = 200000);

// Whether the initial states of the two systems are strongly bisimilar.
bool strongly_bisimilar(TransitionSystem const& a, TransitionSystem const& b);

} // namespace Corvane::ProcessCompiler::Testing
