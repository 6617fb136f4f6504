#pragma once

// A plain reference for failures-divergences equivalence of small explicit
// machines: a subset construction over both machines at once that compares
// divergence, minimal acceptances and the events offered after every trace,
// and stops comparing after a divergence. Also the plain exploration of a
// process into such a machine.

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/machine_constructor_factory.h"
#include "lts/events.h"
#include "lts/tabular_enumerated_machine.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler::Testing {

using StateSet = std::set<unsigned int>;

// An explicit machine as lists of (event, target), root 0.
struct Lts {
    std::vector<std::vector<std::pair<unsigned int, unsigned int>>> out;

    StateSet tau_closure(StateSet states) const
    {
        std::vector<unsigned int> pending(states.begin(), states.end());
        while (!pending.empty()) {
            unsigned int const state = pending.back();
            pending.pop_back();
            for (auto const& [event, target] : out[state])
                if (event == TAU && states.insert(target).second)
                    pending.push_back(target);
        }
        return states;
    }
    // Whether the state can reach a tau cycle by taus.
    bool divergent(unsigned int state) const
    {
        for (unsigned int reached : tau_closure({state}))
            for (auto const& [event, target] : out[reached])
                if (event == TAU && tau_closure({target}).count(reached) != 0)
                    return true;
        return false;
    }
    std::set<StateSet> minimal_acceptances(StateSet const& states) const
    {
        std::set<StateSet> acceptances;
        for (unsigned int state : states) {
            StateSet initials;
            bool stable = true;
            for (auto const& [event, target] : out[state]) {
                stable = stable && event != TAU;
                initials.insert(event);
            }
            if (stable)
                acceptances.insert(initials);
        }
        std::set<StateSet> minimal;
        for (StateSet const& acceptance : acceptances)
            if (std::none_of(acceptances.begin(), acceptances.end(), [&](StateSet const& other) {
                    return other != acceptance && std::includes(acceptance.begin(), acceptance.end(), other.begin(),
                                                                other.end());
                }))
                minimal.insert(acceptance);
        return minimal;
    }
    std::map<unsigned int, StateSet> afters(StateSet const& states) const
    {
        std::map<unsigned int, StateSet> result;
        for (unsigned int state : states)
            for (auto const& [event, target] : out[state])
                if (event != TAU)
                    result[event].insert(target);
        for (auto& [event, targets] : result)
            targets = tau_closure(targets);
        return result;
    }
};

// Traces, stable failures and divergences (after which nothing is compared) agree.
inline bool fd_equivalent(Lts const& left, unsigned int left_root, Lts const& right, unsigned int right_root)
{
    std::set<std::pair<StateSet, StateSet>> seen;
    std::vector<std::pair<StateSet, StateSet>> pending{{left.tau_closure({left_root}), right.tau_closure({right_root})}};
    while (!pending.empty()) {
        auto const [x, y] = pending.back();
        pending.pop_back();
        if (!seen.insert({x, y}).second)
            continue;
        bool const x_divergent = std::any_of(x.begin(), x.end(), [&](unsigned int s) { return left.divergent(s); });
        bool const y_divergent = std::any_of(y.begin(), y.end(), [&](unsigned int s) { return right.divergent(s); });
        if (x_divergent != y_divergent)
            return false;
        if (x_divergent)
            continue;
        if (left.minimal_acceptances(x) != right.minimal_acceptances(y))
            return false;
        auto const x_afters = left.afters(x), y_afters = right.afters(y);
        if (x_afters.size() != y_afters.size())
            return false;
        for (auto const& [event, targets] : x_afters) {
            auto const found = y_afters.find(event);
            if (found == y_afters.end())
                return false;
            pending.emplace_back(targets, found->second);
        }
    }
    return true;
}

inline Lts lts_of(TabularEnumeratedMachine const& machine)
{
    Lts lts;
    lts.out.resize(machine.state_count());
    for (unsigned int state = 0; state < machine.state_count(); ++state)
        for (unsigned int i = machine.state_offsets()[state]; i < machine.state_offsets()[state + 1]; ++i)
            lts.out[state].emplace_back(machine.transitions()[i].event, machine.transitions()[i].target);
    return lts;
}

// Every process reachable from the root through its transitions, told apart
// by process equality, with no tau chain skipped; the root is state 0.
inline Lts explore_processes(NamedProcessSource const& source, ProcessPtr const& root)
{
    Lts lts;
    std::unordered_map<ProcessPtr, unsigned int, ProcessHash, ProcessEqual> ids;
    std::vector<ProcessPtr> pending;
    auto const id_of = [&](ProcessPtr const& process) {
        auto const [found, added] = ids.emplace(process, static_cast<unsigned int>(lts.out.size()));
        if (added) {
            lts.out.emplace_back();
            pending.push_back(process);
        }
        return found->second;
    };
    id_of(root);
    while (!pending.empty()) {
        ProcessPtr const process = pending.back();
        pending.pop_back();
        unsigned int const source_id = ids[process];
        process->visit_transitions(source, [&](unsigned int event, ProcessPtr const& successor) {
            unsigned int const target = id_of(successor);
            lts.out[source_id].emplace_back(event, target);
            return true;
        });
    }
    return lts;
}

} // namespace Corvane::ProcessCompiler::Testing
