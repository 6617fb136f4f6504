#pragma once

// Plain references for compressions: what a random explicit machine offers
// state by state (transitions, minimal acceptances, divergence) read straight
// from its table, a subset construction over tau closures, and naive
// partition refinement to the coarsest strong bisimulation.

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "../support/random_tau_machine.h"
#include "lts/enumerated_machine_divergences.h"
#include "lts/events.h"
#include "lts/semantic_model.h"

namespace Corvane::testing {

// A machine's states as plain data, as a model sees them.
struct PlainMachine {
    std::vector<std::vector<std::pair<unsigned int, unsigned int>>> transitions; // (event, target)
    std::vector<std::set<BitSet>> acceptances;
    std::vector<bool> divergent;
    unsigned int root = 0;
    bool has_acceptances = false;
    bool has_divergences = false;
};

// Divergent states of a machine without marks: those that reach a tau cycle by tau.
inline std::vector<bool> tau_divergent_states(PlainMachine const& machine)
{
    TauGraph graph{new MarkedMachine(), std::vector<std::vector<unsigned int>>(machine.transitions.size())};
    for (unsigned int s = 0; s < machine.transitions.size(); ++s)
        for (auto [event, target] : machine.transitions[s])
            if (event == TAU)
                graph.taus[s].push_back(target);
    return reference_divergent_states(graph);
}

// Reads the table; acceptances are the listed ones or, for a machine whose
// initials are its acceptances, the initials of stable states; divergence is
// the marks or, without marks, reaching a tau cycle.
inline PlainMachine plain(EnumeratedMachine const& machine, unsigned int states)
{
    PlainMachine result;
    result.root = machine.enumerated_root_node();
    result.has_acceptances = !machine.initials_are_min_acceptances();
    result.has_divergences = machine.has_divergence_markings();
    result.transitions.resize(states);
    result.acceptances.resize(states);
    for (unsigned int s = 0; s < states; ++s) {
        for (unsigned int event : machine.enumerated_initials(s))
            for (unsigned int target : machine.enumerated_afters(s, event))
                result.transitions[s].emplace_back(event, target);
        for (auto const& set : machine.enumerated_minimal_acceptances(s))
            result.acceptances[s].insert(*set);
        if (result.has_divergences)
            result.divergent.push_back(machine.enumerated_is_explicitly_divergent(s));
    }
    if (!result.has_divergences)
        result.divergent = tau_divergent_states(result);
    return result;
}

inline std::vector<unsigned int> tau_closure(PlainMachine const& machine, std::vector<unsigned int> states)
{
    std::set<unsigned int> closure(states.begin(), states.end());
    while (!states.empty()) {
        unsigned int s = states.back();
        states.pop_back();
        for (auto [event, target] : machine.transitions[s])
            if (event == TAU && closure.insert(target).second)
                states.push_back(target);
    }
    return {closure.begin(), closure.end()};
}

// The minimal sets among the acceptances of all states of the set.
inline std::set<BitSet> set_acceptances(PlainMachine const& machine, std::vector<unsigned int> const& set)
{
    std::vector<BitSet> all;
    for (unsigned int s : set)
        all.insert(all.end(), machine.acceptances[s].begin(), machine.acceptances[s].end());
    std::set<BitSet> minimal;
    for (BitSet const& x : all) {
        bool has_smaller = false;
        for (BitSet const& y : all)
            has_smaller = has_smaller || (y.subseteq(x) && !(y == x));
        if (!has_smaller)
            minimal.insert(x);
    }
    return minimal;
}

inline bool set_divergent(PlainMachine const& machine, std::vector<unsigned int> const& set)
{
    for (unsigned int s : set)
        if (machine.divergent[s])
            return true;
    return false;
}

// The visible successor sets of a tau-closed set, closed again, by event.
inline std::map<unsigned int, std::vector<unsigned int>> set_afters(PlainMachine const& machine,
                                                                    std::vector<unsigned int> const& set)
{
    std::map<unsigned int, std::vector<unsigned int>> afters;
    for (unsigned int s : set)
        for (auto [event, target] : machine.transitions[s])
            if (event != TAU)
                afters[event].push_back(target);
    for (auto& [event, targets] : afters)
        targets = tau_closure(machine, targets);
    return afters;
}

// The local information a strong bisimulation compares under the model.
inline std::tuple<std::set<unsigned int>, std::set<BitSet>, bool> local_information(PlainMachine const& machine,
                                                                                     unsigned int s,
                                                                                     SemanticModel const& model)
{
    Machine::Properties const p = model.properties();
    bool const divergences = (p & Machine::divergences_property) != 0 && machine.has_divergences;
    bool const acceptances = divergences || ((p & Machine::min_acceptances_property) != 0 && machine.has_acceptances);
    std::set<unsigned int> events;
    for (auto [event, target] : machine.transitions[s])
        events.insert(event);
    return {events, acceptances ? machine.acceptances[s] : std::set<BitSet>(),
            divergences && machine.divergent[s]};
}

// The coarsest strong bisimulation over the states of both machines (the
// second's numbered after the first's): the class of every state.
inline std::vector<unsigned int> coarsest_bisimulation(PlainMachine const& first, PlainMachine const& second,
                                                       SemanticModel const& model)
{
    auto const n = static_cast<unsigned int>(first.transitions.size());
    auto const total = n + static_cast<unsigned int>(second.transitions.size());
    auto machine_of = [&](unsigned int s) -> PlainMachine const& { return s < n ? first : second; };
    auto local = [&](unsigned int s) { return s < n ? s : s - n; };
    auto offset = [&](unsigned int s) { return s < n ? 0 : n; };
    using Signature = std::tuple<unsigned int, std::set<unsigned int>, std::set<BitSet>, bool,
                                 std::set<std::pair<unsigned int, unsigned int>>>;
    std::vector<unsigned int> classes(total, 0);
    unsigned int count = 1;
    for (bool first_round = true;; first_round = false) {
        std::map<Signature, unsigned int> numbers;
        std::vector<unsigned int> next(total);
        for (unsigned int s = 0; s < total; ++s) {
            auto [events, acceptances, divergent] = local_information(machine_of(s), local(s), model);
            std::set<std::pair<unsigned int, unsigned int>> moves;
            if (!first_round)
                for (auto [event, target] : machine_of(s).transitions[local(s)])
                    moves.emplace(event, classes[target + offset(s)]);
            Signature signature{classes[s], events, acceptances, divergent, moves};
            next[s] = numbers.emplace(signature, static_cast<unsigned int>(numbers.size())).first->second;
        }
        classes = next;
        if (!first_round && numbers.size() == count)
            return classes;
        count = static_cast<unsigned int>(numbers.size());
    }
}

} // namespace Corvane::testing
