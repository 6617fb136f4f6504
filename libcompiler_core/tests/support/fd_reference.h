#pragma once

// A plain reference for small explicit machines: failures-divergences
// equivalence by a subset construction over both machines at once that
// compares divergence, minimal acceptances and the events offered after every
// trace, and stops comparing after a divergence; and the verdicts of deadlock
// freedom, divergence freedom and refinement in the three models. Also the
// plain exploration of a process into such a machine.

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
                    return other != acceptance &&
                           std::includes(acceptance.begin(), acceptance.end(), other.begin(), other.end());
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
    std::vector<std::pair<StateSet, StateSet>> pending{
        {left.tau_closure({left_root}), right.tau_closure({right_root})}};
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

// The states reachable from the root.
inline StateSet reachable(Lts const& lts, unsigned int root)
{
    StateSet states{root};
    std::vector<unsigned int> pending{root};
    while (!pending.empty()) {
        unsigned int const state = pending.back();
        pending.pop_back();
        for (auto const& [event, target] : lts.out[state])
            if (states.insert(target).second)
                pending.push_back(target);
    }
    return states;
}

inline bool stable(Lts const& lts, unsigned int state)
{
    return std::none_of(lts.out[state].begin(), lts.out[state].end(),
                        [](auto const& transition) { return transition.first == TAU; });
}

inline bool reference_divergence_free(Lts const& lts, unsigned int root)
{
    StateSet const states = reachable(lts, root);
    return std::none_of(states.begin(), states.end(), [&](unsigned int state) { return lts.divergent(state); });
}

// Refinement of the SPEC process by the implementation in the traces model,
// with failures in the failures model, and with divergences too in the
// failures-divergences model (nothing is compared after the SPEC process diverges).
inline bool reference_refines(Lts const& specification, unsigned int specification_root, Lts const& implementation,
                              unsigned int implementation_root, bool failures, bool divergences)
{
    using Pair = std::pair<StateSet, unsigned int>;
    std::set<Pair> seen;
    std::vector<Pair> pending{{specification.tau_closure({specification_root}), implementation_root}};
    while (!pending.empty()) {
        Pair const pair = pending.back();
        pending.pop_back();
        if (!seen.insert(pair).second)
            continue;
        auto const& [spec_states, state] = pair;
        if (divergences && std::any_of(spec_states.begin(), spec_states.end(),
                                       [&](unsigned int s) { return specification.divergent(s); }))
            continue;
        if (divergences && implementation.divergent(state))
            return false;
        if (failures && stable(implementation, state)) {
            StateSet offered;
            for (auto const& [event, target] : implementation.out[state])
                offered.insert(event);
            bool const allowed = std::any_of(spec_states.begin(), spec_states.end(), [&](unsigned int s) {
                if (!stable(specification, s))
                    return false;
                StateSet initials;
                for (auto const& [event, target] : specification.out[s])
                    initials.insert(event);
                return std::includes(offered.begin(), offered.end(), initials.begin(), initials.end());
            });
            if (!allowed)
                return false;
        }
        auto const afters = specification.afters(spec_states);
        for (auto const& [event, target] : implementation.out[state]) {
            if (event == TAU) {
                pending.emplace_back(spec_states, target);
                continue;
            }
            auto const found = afters.find(event);
            if (found == afters.end())
                return false;
            pending.emplace_back(found->second, target);
        }
    }
    return true;
}

// Deadlock freedom as what it means in the failures model: the process refines
// DF = SKIP |~| (|~| x : E @ x -> DF) (with divergences, in the
// failures-divergences model), E being the system's visible events other than
// `termination` and one more that it never performs. So after no trace
// without termination can a stable state refuse every event, termination
// included, while after termination anything may be refused. Without a
// termination event (INVALID_EVENT) DF has no SKIP branch.
inline bool reference_deadlock_free(Lts const& lts, unsigned int root, bool divergences,
                                    unsigned int termination = INVALID_EVENT)
{
    StateSet events;
    for (auto const& transitions : lts.out)
        for (auto const& [event, target] : transitions)
            if (event != TAU && event != termination)
                events.insert(event);
    events.insert(std::max({TAU, termination, events.empty() ? TAU : *events.rbegin()}) + 1);
    // 0 is DF, 1 the terminated state; DF moves internally to SKIP or to one event's prefix.
    Lts df;
    df.out.resize(2);
    auto const branch = [&](unsigned int event, unsigned int target) {
        df.out.push_back({{event, target}});
        df.out[0].emplace_back(TAU, static_cast<unsigned int>(df.out.size() - 1));
    };
    if (termination != INVALID_EVENT)
        branch(termination, 1);
    for (unsigned int event : events)
        branch(event, 0);
    return reference_refines(df, 0, lts, root, true, divergences);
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
