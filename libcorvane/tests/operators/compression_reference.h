#pragma once

// Plain references for compressions: what a random explicit machine offers
// state by state (transitions, minimal acceptances, divergence) read straight
// from its table, a subset construction over tau closures, and naive
// partition refinement to the coarsest strong bisimulation, and a check that
// two machines have the same normal form under a model.

#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../support/random_tau_machine.h"
#include "operator_fixtures.h"
#include "lts/enumerated_machine_divergences.h"
#include "lts/events.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"

namespace Corvane::Testing {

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

// A random labelled machine as the compressions produce them: every state
// that reaches a tau cycle or a marked state by tau is marked, and marked
// states list no acceptances. (Machines with marks take divergence from the
// marks alone, so a tau cycle left unmarked would mean different things to
// the operators that collapse cycles and to those that only read marks.)
inline boost::intrusive_ptr<EnumeratedMachineWithDivergences> consistent_labelled_machine(std::mt19937& random,
                                                                                          RandomShape const& shape)
{
    auto const labelled = random_labelled_machine(random, shape);
    PlainMachine const table = plain(*labelled, shape.states);
    std::vector<bool> divergent = tau_divergent_states(table);
    for (unsigned int s = 0; s < shape.states; ++s)
        divergent[s] = divergent[s] || table.divergent[s];
    bool changed = true;
    while (changed) {
        changed = false;
        for (unsigned int s = 0; s < shape.states; ++s)
            for (auto [event, target] : table.transitions[s])
                if (event == TAU && divergent[target] && !divergent[s])
                    changed = divergent[s] = true;
    }
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> machine(new EnumeratedMachineWithDivergences());
    for (unsigned int s = 0; s < shape.states; ++s)
        machine->create_node();
    for (unsigned int s = 0; s < shape.states; ++s) {
        for (auto [event, target] : table.transitions[s])
            machine->add_transition(s, event, target);
        std::vector<boost::shared_ptr<BitSet>> acceptances;
        if (divergent[s])
            machine->mark_as_divergent(s);
        else
            for (BitSet const& set : table.acceptances[s])
                acceptances.push_back(boost::shared_ptr<BitSet>(new BitSet(set)));
        machine->add_min_acceptances(s, acceptances);
    }
    machine->finalise();
    return machine;
}

// The input of the compressions' random tests: up to 25 states and 3 labels,
// a consistent labelled machine in even rounds and a plain one in odd rounds.
inline MachinePtr random_compression_input(std::mt19937& random, int round)
{
    RandomShape const shape{1 + static_cast<unsigned int>(random() % 25), 1 + static_cast<unsigned int>(random() % 3),
                            3};
    return round % 2 == 0 ? MachinePtr(consistent_labelled_machine(random, shape)) :
                            MachinePtr(random_plain_machine(random, shape));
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
    return {events, acceptances ? machine.acceptances[s] : std::set<BitSet>(), divergences && machine.divergent[s]};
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

// Normalises both machines under the model and walks the two normal forms
// side by side from their roots: paired states must offer the same events,
// minimal acceptances (failures models) and divergence (failures-divergences).
inline void expect_same_normal_form(SemanticModel const& model, MachinePtr const& first, MachinePtr const& second)
{
    MachinePtr const x = Normalise(model, first, *first->root_node()).apply(false, false, nullptr);
    MachinePtr const y = Normalise(model, second, *second->root_node()).apply(false, false, nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EnumeratedMachine const& p = *x->view_as_enumerated_machine();
    EnumeratedMachine const& q = *y->view_as_enumerated_machine();
    bool const acceptances = model.kind() != SemanticModel::Kind::traces;
    bool const divergences = model.kind() == SemanticModel::Kind::failures_divergences;
    auto acceptance_sets = [](EnumeratedMachine const& machine, unsigned int state) {
        std::set<BitSet> sets;
        for (auto const& set : machine.enumerated_minimal_acceptances(state))
            sets.insert(*set);
        return sets;
    };
    std::set<std::pair<unsigned int, unsigned int>> seen;
    std::vector<std::pair<unsigned int, unsigned int>> pending{{p.enumerated_root_node(), q.enumerated_root_node()}};
    while (!pending.empty()) {
        auto const [s, t] = pending.back();
        pending.pop_back();
        if (!seen.insert({s, t}).second)
            continue;
        BitSet const initials = p.enumerated_initials(s);
        ASSERT_EQ(initials, q.enumerated_initials(t)) << "states " << s << " and " << t;
        if (acceptances) {
            ASSERT_EQ(acceptance_sets(p, s), acceptance_sets(q, t)) << "states " << s << " and " << t;
        }
        if (divergences) {
            ASSERT_EQ(p.enumerated_is_explicitly_divergent(s), q.enumerated_is_explicitly_divergent(t))
                << "states " << s << " and " << t;
        }
        for (unsigned int event : initials)
            pending.emplace_back(*p.enumerated_afters(s, event).begin(), *q.enumerated_afters(t, event).begin());
    }
}

// Normalisation's first step alone, the subset construction, with its labels
// as they are and without the bisimulation after it.
class PreNormalise : public Normalise {
public:
    using Normalise::Normalise;
    boost::intrusive_ptr<Machine> execute_on_enumerated(TabularEnumeratedMachine* machine, bool node_map,
                                                        Canceller* canceller) override
    {
        return execute_normalisation(machine, node_map, canceller);
    }
    bool should_attempt_delabel() const override { return false; }
};

} // namespace Corvane::Testing
