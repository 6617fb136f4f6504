#pragma once

// Helpers for the engine assertion tests: small explicit machines described as
// plain data, the machines built from them, a reference that decides
// refinement, deadlock and divergence by subset construction over tau closures,
// and a replay of counterexample behaviours against the machines they name.

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include "lts/enumerated_machine_acceptances.h"
#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "runtime/options.h"

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_replay.h"

namespace Corvane::Testing {

// An explicit machine as data: root 0, transitions, the minimal acceptances of
// each stable state and the marked (explicitly divergent) states.
struct Lts {
    struct Transition {
        unsigned int source, event, target;
    };
    unsigned int states = 1;
    std::vector<Transition> transitions;
    std::vector<std::vector<std::set<unsigned int>>> acceptances; // by state
    std::set<unsigned int> marked;

    std::set<unsigned int> initials(unsigned int state) const
    {
        std::set<unsigned int> events;
        for (auto const& t : transitions)
            if (t.source == state)
                events.insert(t.event);
        return events;
    }
    bool stable(unsigned int state) const { return initials(state).count(TAU) == 0; }
    std::set<unsigned int> afters(std::set<unsigned int> const& from, unsigned int event) const
    {
        std::set<unsigned int> targets;
        for (auto const& t : transitions)
            if (from.count(t.source) != 0 && t.event == event)
                targets.insert(t.target);
        return targets;
    }
    std::set<unsigned int> closure(std::set<unsigned int> states) const
    {
        std::vector<unsigned int> pending(states.begin(), states.end());
        while (!pending.empty()) {
            unsigned int const s = pending.back();
            pending.pop_back();
            for (unsigned int t : afters({s}, TAU))
                if (states.insert(t).second)
                    pending.push_back(t);
        }
        return states;
    }
    // Marked, or taus reach a marked state or a tau cycle.
    bool divergent(unsigned int state) const
    {
        std::set<unsigned int> const reach = closure({state});
        for (unsigned int s : reach) {
            if (marked.count(s) != 0)
                return true;
            std::set<unsigned int> const next = closure(afters({s}, TAU));
            if (next.count(s) != 0)
                return true;
        }
        return false;
    }
    bool divergent(std::set<unsigned int> const& states) const
    {
        return std::any_of(states.begin(), states.end(), [this](unsigned int s) { return divergent(s); });
    }
};

// A machine with explicit acceptances whose marked states are explicitly
// divergent; other divergence is found by the machine's divergence search.
class LabelledMachine : public EnumeratedMachineWithAcceptances {
public:
    bool has_divergence_markings() const override { return !marked.empty(); }
    bool is_explicitly_divergent(Node const& node) const override
    {
        return marked.member(static_cast<IntNode const&>(node).state());
    }
    bool enumerated_is_explicitly_divergent(unsigned int state) const override { return marked.member(state); }
    BitSet marked;
};

// The machine of the data; with marks a LabelledMachine, else a plain machine
// with acceptances (which can be compacted).
inline MachinePtr build(Lts const& lts)
{
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> machine =
        lts.marked.empty() ? new EnumeratedMachineWithAcceptances() : new LabelledMachine();
    for (unsigned int s = 0; s < lts.states; ++s)
        machine->create_node();
    for (auto const& t : lts.transitions)
        machine->add_transition(t.source, t.event, t.target);
    for (unsigned int s = 0; s < lts.states; ++s) {
        std::vector<boost::shared_ptr<BitSet>> sets;
        if (s < lts.acceptances.size())
            for (auto const& acceptance : lts.acceptances[s]) {
                boost::shared_ptr<BitSet> set(new BitSet());
                for (unsigned int e : acceptance)
                    set->insert(e);
                sets.push_back(set);
            }
        machine->add_min_acceptances(s, sets);
    }
    if (!lts.marked.empty())
        for (unsigned int s : lts.marked)
            static_cast<LabelledMachine&>(*machine).marked.insert(s);
    machine->finalise();
    return machine;
}

// A machine that offers a for ever (its one state accepts exactly {a}).
inline MachinePtr offers_a()
{
    return build(Lts{1, {{0, a, 0}}, {{{a}}}, {}});
}

// Random data: up to max_states states over events 2 to last_event (a, b, c
// by default) and tau; each stable state gets one to three acceptances,
// subsets of its initials (minimised); with divergence, some marks and extra
// tau cycles.
inline Lts random_lts(std::mt19937& random, unsigned int max_states, bool divergence, unsigned int last_event = 4)
{
    Lts lts;
    lts.states = 1 + static_cast<unsigned int>(random() % max_states);
    std::uniform_int_distribution<unsigned int> state(0, lts.states - 1);
    std::uniform_int_distribution<unsigned int> event(TAU, last_event);
    std::uniform_int_distribution<unsigned int> degree(0, 3);
    std::bernoulli_distribution coin(0.5);
    std::bernoulli_distribution rare(divergence ? 0.15 : 0.0);
    for (unsigned int s = 0; s < lts.states; ++s) {
        for (unsigned int d = degree(random); d > 0; --d) {
            unsigned int e = event(random);
            // Taus only sometimes, so that most states are stable.
            if (e == TAU && coin(random))
                e = 2;
            lts.transitions.push_back({s, e, state(random)});
        }
        if (rare(random))
            lts.transitions.push_back({s, TAU, s});
        if (rare(random))
            lts.marked.insert(s);
    }
    lts.acceptances.resize(lts.states);
    for (unsigned int s = 0; s < lts.states; ++s) {
        if (!lts.stable(s))
            continue;
        std::set<unsigned int> const initials = lts.initials(s);
        std::vector<std::set<unsigned int>> sets;
        for (unsigned int k = 1 + static_cast<unsigned int>(random() % 3); k > 0; --k) {
            std::set<unsigned int> set;
            for (unsigned int e : initials)
                if (coin(random))
                    set.insert(e);
            sets.push_back(set);
        }
        // Keep the minimal ones.
        std::sort(sets.begin(), sets.end());
        sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
        std::vector<std::set<unsigned int>> minimal;
        for (auto const& set : sets)
            if (std::none_of(sets.begin(), sets.end(), [&](auto const& other) {
                    return other != set && std::includes(set.begin(), set.end(), other.begin(), other.end());
                }))
                minimal.push_back(set);
        lts.acceptances[s] = minimal;
    }
    return lts;
}

inline MachinePtr normalised(MachinePtr const& machine, SemanticModel const& model)
{
    Normalise normalise(model, machine, *machine->root_node());
    return normalise.apply(false, false, nullptr);
}

// What the reference finds of a refinement: whether it holds, the least
// implementation depth of a violation and the kinds found there (the
// counterexample type codes: 2 trace, 3 failure, 5 divergence).
struct ReferenceVerdict {
    bool refines = true;
    unsigned int depth = 0;
    std::set<unsigned int> types;
};

// Whether an implementation acceptance contains an acceptance of a stable state of the set.
inline bool acceptance_allowed(Lts const& specification, std::set<unsigned int> const& spec_states,
                               std::set<unsigned int> const& acceptance)
{
    for (unsigned int s : spec_states)
        if (specification.stable(s))
            for (auto const& allowed : specification.acceptances[s])
                if (std::includes(acceptance.begin(), acceptance.end(), allowed.begin(), allowed.end()))
                    return true;
    return false;
}

// The violations at one pair of a SPEC closure and an implementation state.
inline std::set<unsigned int> violations_at(Lts const& specification, Lts const& implementation,
                                            std::set<unsigned int> const& spec_states, unsigned int state,
                                            SemanticModel::Kind model)
{
    std::set<unsigned int> found;
    if (model == SemanticModel::failures_divergences && implementation.divergent(state))
        found.insert(5);
    if (model != SemanticModel::traces && implementation.stable(state))
        for (auto const& acceptance : implementation.acceptances[state])
            if (!acceptance_allowed(specification, spec_states, acceptance))
                found.insert(3);
    for (unsigned int e : implementation.initials(state))
        if (e != TAU && specification.afters(spec_states, e).empty())
            found.insert(2);
    return found;
}

// Breadth-first search of pairs (SPEC closure, implementation state) by
// implementation depth.
inline ReferenceVerdict reference_refinement(Lts const& specification, Lts const& implementation,
                                             SemanticModel::Kind model)
{
    using Pair = std::pair<std::set<unsigned int>, unsigned int>;
    std::set<Pair> seen;
    std::vector<Pair> ply{{specification.closure({0}), 0}};
    seen.insert(ply.front());
    for (unsigned int depth = 0; !ply.empty(); ++depth) {
        ReferenceVerdict verdict;
        std::vector<Pair> next;
        for (auto const& [spec_states, state] : ply) {
            if (model == SemanticModel::failures_divergences && specification.divergent(spec_states))
                continue;
            std::set<unsigned int> const found =
                violations_at(specification, implementation, spec_states, state, model);
            verdict.types.insert(found.begin(), found.end());
            for (auto const& t : implementation.transitions) {
                if (t.source != state)
                    continue;
                Pair successor{t.event == TAU ? spec_states :
                                                specification.closure(specification.afters(spec_states, t.event)),
                               t.target};
                if (!successor.first.empty() && seen.insert(successor).second)
                    next.push_back(successor);
            }
        }
        if (!verdict.types.empty()) {
            verdict.refines = false;
            verdict.depth = depth;
            return verdict;
        }
        ply.swap(next);
    }
    return {};
}

// The reference of a property check: a breadth-first search of the reachable
// states that stops at failing ones; the least depth of a failure and the
// counterexample types found there (9 divergence, 10 deadlock). Transitions on
// `termination` lead nowhere the search goes: the process has terminated.
struct PropertyVerdict {
    bool holds = true;
    unsigned int depth = 0;
    std::set<unsigned int> types;
};

inline bool deadlocked(Lts const& lts, unsigned int state)
{
    return lts.stable(state) && lts.acceptances[state].size() == 1 && lts.acceptances[state].front().empty();
}

inline PropertyVerdict reference_property(Lts const& lts, bool deadlock, bool divergence,
                                          unsigned int termination = INVALID_EVENT)
{
    std::set<unsigned int> seen{0};
    std::vector<unsigned int> ply{0};
    for (unsigned int depth = 0; !ply.empty(); ++depth) {
        PropertyVerdict verdict;
        std::vector<unsigned int> next;
        for (unsigned int state : ply) {
            if (divergence && lts.divergent(state))
                verdict.types.insert(9);
            else if (deadlock && deadlocked(lts, state))
                verdict.types.insert(10);
            else
                for (auto const& t : lts.transitions)
                    if (t.source == state && t.event != termination && seen.insert(t.target).second)
                        next.push_back(t.target);
        }
        if (!verdict.types.empty()) {
            verdict.holds = false;
            verdict.depth = depth;
            return verdict;
        }
        ply.swap(next);
    }
    return {};
}

// The SPEC closure after the visible events of an implementation trace.
inline std::set<unsigned int> closure_after(Lts const& specification, std::vector<unsigned int> const& trace)
{
    std::set<unsigned int> states = specification.closure({0});
    for (unsigned int e : trace)
        if (e != TAU && e != INVALID_EVENT)
            states = specification.closure(specification.afters(states, e));
    return states;
}

// Checks that a behaviour names the given machine and replays on it.
inline void expect_replays(Behaviour const& behaviour, MachinePtr const& machine)
{
    EXPECT_EQ(behaviour.machine(), machine) << "the behaviour names another machine";
    EXPECT_TRUE(replays(behaviour));
}

// Sets an option for the lifetime of the object.
class OptionSetting {
public:
    OptionSetting(std::string const& name, std::string const& value) : name_(name)
    {
        EXPECT_EQ(Options::set_value(name, value), "");
    }
    ~OptionSetting() { Options::reset_value(name_); }

private:
    std::string name_;
};

} // namespace Corvane::Testing
