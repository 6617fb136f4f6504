/*
 * Draws a network description from a seed and turns that one description into two things to
 * compare: real machines, and a reference that works out transitions and acceptances by brute
 * force. The description is a tree whose leaves hold transition tables and whose inner nodes hold
 * components and formats, and both sides recurse over it. They need the same acceptances flag for
 * their answers to be comparable. The reference numbers a network's states in the order it meets
 * them, so a state is identified outside it by its flattened form, not by its number.
 */
#pragma once

// Random networks of small explicit leaves under random high-level formats
// (synchronisation, hiding, renaming, restarts, components switched on and
// off, one level of nesting), and a naive product construction of the same
// network to check the high-level machine's accessor against.
//
// The reference works on the uncompiled formats directly: a state is an
// uncompiled format with one state per switched-on component, and a rule fires
// once per combination of its participants' moves. A participant whose state
// the rule throws away (it restarts or is switched off) moves once per rule of
// its own that can fire, whatever state that rule would have led to.

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "high_level_fixtures.h"

namespace Corvane::Testing {

using EventSet = std::set<unsigned int>;

// Keeps the sets that have no proper subset in the list, each once, sorted.
inline std::vector<EventSet> minimised(std::vector<EventSet> sets)
{
    // Equal sets do not dominate each other, or both would vanish; the copies go at the end
    // through sort and unique. So {2}, {2, 3}, {2} gives just {2}, and an empty set in the list
    // removes every other set.
    std::vector<EventSet> kept;
    for (EventSet const& set : sets) {
        bool dominated = false;
        for (EventSet const& other : sets)
            if (other != set && std::includes(set.begin(), set.end(), other.begin(), other.end()))
                dominated = true;
        if (!dominated)
            kept.push_back(set);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

// A component of a network: an explicit leaf or a nested network.
struct Spec {
    // Decides which group of fields below is read; the generator leaves the other group at its
    // defaults.
    bool leaf = true;
    // Leaves: states, transitions, and per state the acceptances a machine
    // with explicit acceptances gets (unused when initials are the acceptances).
    unsigned int states = 1;
    std::vector<EnumeratedMachine::Transition> transitions;
    std::vector<std::vector<EventSet>> acceptances;
    bool lazy = false;
    // Networks: components and formats; format 0 is the root.
    std::vector<std::shared_ptr<Spec>> components;
    std::vector<HLM::UnCompiledFormat> formats;

    EventSet initials(unsigned int state) const
    {
        EventSet events;
        for (auto const& t : transitions)
            if (t.source == state)
                events.insert(t.event);
        return events;
    }
    // For a network these are the events its rules produce, after hiding and renaming, not those
    // of its components. The result may contain TAU, and an event counts even if no reachable
    // state can perform it.
    EventSet alphabet() const
    {
        EventSet events;
        if (leaf)
            for (auto const& t : transitions)
                events.insert(t.event);
        else
            for (auto const& format : formats)
                for (auto const& rule : format.rules)
                    events.insert(rule.event);
        return events;
    }
};

// All choices come from one random stream. A seed gives the same network again, with the same
// standard library, only while the number and order of draws stay unchanged; one extra pick()
// alters what is drawn after it.
class NetworkGenerator {
public:
    explicit NetworkGenerator(unsigned int seed) : random_(seed) {}

    std::shared_ptr<Spec> network()
    {
        std::vector<std::shared_ptr<Spec>> leaves;
        unsigned int count = 2 + pick(3);
        for (unsigned int i = 0; i < count; ++i)
            leaves.push_back(leaf());
        // Half the networks with three or four leaves get their first two leaves replaced by one
        // nested network at index 0. Three leaves then become two components and four become
        // three, so the outer network always has at least two.
        if (count >= 3 && pick(2) == 0) {
            auto inner = formats_over({leaves[0], leaves[1]});
            leaves.erase(leaves.begin(), leaves.begin() + 2);
            leaves.insert(leaves.begin(), inner);
        }
        return formats_over(leaves);
    }

private:
    // Uniform over 0 to n - 1. n must be at least 1, because n - 1 would wrap round for 0.
    unsigned int pick(std::size_t n)
    {
        return std::uniform_int_distribution<unsigned int>(0, static_cast<unsigned int>(n - 1))(random_);
    }

    std::shared_ptr<Spec> leaf()
    {
        auto spec = std::make_shared<Spec>();
        spec->states = 1 + pick(6);
        spec->lazy = pick(4) == 0;
        for (unsigned int s = 0; s < spec->states; ++s)
            for (unsigned int t = 1 + pick(3); t > 0; --t) {
                unsigned int event = pick(10) == 0 ? TAU : 2 + pick(4);
                spec->transitions.push_back({s, event, pick(spec->states)});
            }
        // Two draws can give the same transition. Sorting brings copies together so that unique
        // can drop them; otherwise the reference would list the same move twice.
        std::sort(spec->transitions.begin(), spec->transitions.end());
        spec->transitions.erase(std::unique(spec->transitions.begin(), spec->transitions.end()),
                                spec->transitions.end());
        for (unsigned int s = 0; s < spec->states; ++s) {
            EventSet initials = spec->initials(s);
            std::vector<EventSet> sets;
            // A state with a tau is unstable and keeps an empty list. Any other state gets at
            // least one acceptance, though that may be the empty set. With initials {2, 3, 5}, the
            // draws {2}, {2, 5} and {3} are reduced to {2} and {3}.
            if (initials.count(TAU) == 0)
                for (unsigned int k = 1 + pick(3); k > 0; --k) {
                    EventSet subset;
                    for (unsigned int event : initials)
                        if (pick(2) == 0)
                            subset.insert(event);
                    sets.push_back(subset);
                }
            spec->acceptances.push_back(minimised(sets));
        }
        return spec;
    }

    std::shared_ptr<Spec> formats_over(std::vector<std::shared_ptr<Spec>> const& components)
    {
        auto spec = std::make_shared<Spec>();
        spec->leaf = false;
        spec->components = components;
        auto n = static_cast<unsigned int>(components.size());
        // random_rule() reads this by component index. The nested call in network() has finished
        // before the outer one starts, so the inner alphabets can be overwritten.
        alphabets_.clear();
        for (auto const& component : components)
            alphabets_.push_back(component->alphabet());
        unsigned int format_count = 1 + pick(3);
        // The whole on/off table is settled before any rule is drawn, because a rule may target a
        // later format and must know which components are on there. Format 0 has every component
        // on, and each format has at least one.
        std::vector<std::vector<bool>> on(format_count, std::vector<bool>(n, false));
        for (unsigned int f = 0; f < format_count; ++f) {
            bool any = false;
            for (unsigned int c = 0; c < n; ++c) {
                on[f][c] = f == 0 || pick(3) != 0;
                any = any || on[f][c];
            }
            if (!any)
                on[f][pick(n)] = true;
        }
        for (unsigned int f = 0; f < format_count; ++f) {
            // The reference stays valid through this pass because formats grows only at the start
            // of the next one.
            HLM::UnCompiledFormat& format = spec->formats.emplace_back();
            for (unsigned int c = 0; c < n; ++c)
                if (on[f][c]) {
                    format.components.push_back(c);
                    // Every operator lets a component's tau through.
                    format.rules.push_back(uncompiled_rule(TAU, f, {{c, TAU}}));
                    // Interleaved events, some hidden or renamed.
                    for (unsigned int event : alphabets_[c])
                        if (event != TAU && pick(2) == 0)
                            format.rules.push_back(uncompiled_rule(relabelled(event), f, {{c, event}}));
                }
            for (unsigned int r = 1 + pick(4); r > 0; --r)
                format.rules.push_back(random_rule(f, on));
        }
        return spec;
    }

    // Mostly the event itself; sometimes hidden, sometimes renamed.
    unsigned int relabelled(unsigned int event)
    {
        // Of eight outcomes one hides the event, one draws afresh from 2 to 5, possibly the same
        // event again, and six keep it. Events therefore stay within TAU and 2 to 5 at every level
        // of nesting.
        unsigned int kind = pick(8);
        return kind == 0 ? TAU : kind == 1 ? 2 + pick(4) : event;
    }

    HLM::UnCompiledRule random_rule(unsigned int f, std::vector<std::vector<bool>> const& on)
    {
        auto n = static_cast<unsigned int>(on[f].size());
        unsigned int event = 2 + pick(4);
        HLM::UnCompiledRule rule;
        // Participants mostly synchronise on one event, or each do one of their own.
        for (unsigned int c = 0; c < n; ++c)
            if (on[f][c] && pick(2) == 0) {
                // TAU is taken out so that components never synchronise on it. A component that
                // knows the common event joins in on it three times in four. One with nothing but
                // TAU is given the common event although it cannot perform it, so that rule never
                // fires.
                EventSet alphabet = alphabets_[c];
                alphabet.erase(TAU);
                bool synchronised = alphabet.count(event) != 0 && pick(4) != 0;
                unsigned int own = alphabet.empty() ? event : *std::next(alphabet.begin(), pick(alphabet.size()));
                rule.component_events.push_back({c, synchronised ? event : own});
            }
        // Seven times in eight a rule without participants is offered one; the search ends because
        // each format has a component on. A rule that stays without participants can fire in every
        // state of its format.
        if (rule.component_events.empty() && pick(8) != 0) {
            unsigned int c = pick(n);
            while (!on[f][c])
                c = (c + 1) % n;
            EventSet alphabet = alphabets_[c];
            alphabet.erase(TAU);
            if (!alphabet.empty())
                rule.component_events.push_back({c, *std::next(alphabet.begin(), pick(alphabet.size()))});
        }
        rule.event = relabelled(event);
        rule.target_format = pick(3) != 0 ? f : pick(static_cast<unsigned int>(on.size()));
        // With components 0 and 1 on here and 0 and 2 on in the target, 1 and 2 are reset.
        // Component 0, on in both, restarts only by a one in sixteen chance, and a component off
        // in both is not listed.
        auto const& target_on = on[rule.target_format];
        // Components switched on or off restart, so a switched-off component is
        // always at its root and the network has one state per product state.
        for (unsigned int c = 0; c < n; ++c)
            if (on[f][c] != target_on[c] || (on[f][c] && pick(16) == 0))
                rule.reset_components.push_back(c);
        return rule;
    }

    std::mt19937 random_;
    std::vector<EventSet> alphabets_;
};

// Machines for a network. With acceptances, leaves carry their explicit
// acceptance lists; otherwise they are plain tables whose initials are their
// minimal acceptances.
inline boost::intrusive_ptr<Machine> build_machine(Spec const& spec, bool acceptances)
{
    if (!spec.leaf) {
        MachineList components;
        for (auto const& component : spec.components)
            components.push_back(build_machine(*component, acceptances));
        return high_level(components, spec.formats);
    }
    boost::intrusive_ptr<MutableEnumeratedMachine> machine;
    if (acceptances) {
        // Held under its own type until the acceptances are added, since the code shared by both
        // kinds below sees only a MutableEnumeratedMachine.
        boost::intrusive_ptr<EnumeratedMachineWithAcceptances> with(new EnumeratedMachineWithAcceptances());
        for (unsigned int s = 0; s < spec.states; ++s) {
            std::vector<boost::shared_ptr<BitSet>> sets;
            for (EventSet const& set : spec.acceptances[s]) {
                boost::shared_ptr<BitSet> bits(new BitSet());
                for (unsigned int event : set)
                    bits->insert(event);
                sets.push_back(bits);
            }
            with->add_min_acceptances(s, sets);
        }
        machine = with;
    } else {
        machine.reset(new MutableEnumeratedMachine());
    }
    for (unsigned int s = 0; s < spec.states; ++s)
        machine->create_node();
    for (auto const& t : spec.transitions)
        machine->add_transition(t.source, t.event, t.target);
    machine->finalise();
    // Wrapping comes last because the wrapper reads the root in its constructor and has no means
    // of adding states or transitions.
    if (spec.lazy)
        return lazy(machine);
    return machine;
}

// The naive product construction, state by state.
class Reference {
public:
    using Transitions = std::vector<std::pair<unsigned int, std::size_t>>;

    // The Spec is held by reference and must outlive this object. The components are built first
    // because the root key needs their roots. A leaf's root is state 0; a network's root has
    // format 0 and is interned before any other key, so it is numbered 0 as well.
    Reference(Spec const& spec, bool acceptances) : spec_(spec), acceptances_(acceptances)
    {
        for (auto const& component : spec.components)
            components_.push_back(std::make_unique<Reference>(*component, acceptances));
        if (!spec.leaf) {
            std::vector<std::size_t> key{0};
            for (std::size_t c = 0; c < components_.size(); ++c)
                key.push_back(is_on(0, c) ? components_[c]->root() : off);
            root_ = intern(key);
        }
    }

    std::size_t root() const { return root_; }

    Transitions const& transitions(std::size_t state)
    {
        // Each state is worked out once. References handed out stay valid as more states are
        // added, because std::map does not move its elements.
        auto known = transitions_.find(state);
        if (known != transitions_.end())
            return known->second;
        Transitions made;
        if (spec_.leaf) {
            for (auto const& t : spec_.transitions)
                if (t.source == state)
                    made.emplace_back(t.event, t.target);
        } else {
            for (auto const& rule : spec_.formats[keys_[state][0]].rules)
                fire(state, rule, made);
        }
        return transitions_.emplace(state, std::move(made)).first->second;
    }

    // How many rules of this component can fire on the event in the state.
    std::size_t rule_count(std::size_t state, unsigned int event)
    {
        // A leaf counts 0 or 1 however many targets the event has: transitions on 3 to states 1
        // and 4 still count as one.
        if (spec_.leaf)
            return spec_.initials(static_cast<unsigned int>(state)).count(event);
        std::size_t total = 0;
        for (auto const& rule : spec_.formats[keys_[state][0]].rules) {
            if (rule.event != event)
                continue;
            // A rule contributes the product of its participants' counts, so one that cannot move
            // makes it 0 and a rule without participants adds 1. Two rules on the event, one with
            // counts 1 and 2 and one without participants, give 2 + 1 = 3.
            std::size_t product = 1;
            for (auto const& entry : rule.component_events)
                product *= components_[entry.component]->rule_count(keys_[state][1 + entry.component], entry.event);
            total += product;
        }
        return total;
    }

    std::vector<EventSet> acceptances(std::size_t state)
    {
        if (spec_.leaf) {
            if (acceptances_)
                return spec_.acceptances[state];
            EventSet initials = spec_.initials(static_cast<unsigned int>(state));
            return initials.count(TAU) != 0 ? std::vector<EventSet>{} : std::vector<EventSet>{initials};
        }
        auto const& key = keys_[state];
        auto const& format = spec_.formats[key[0]];
        std::vector<std::vector<EventSet>> choices(components_.size());
        for (std::uint32_t c : format.components) {
            // An empty list means the component is unstable. Since its tau is let through, the
            // whole state is unstable too and has no acceptances. After this loop each switched-on
            // component has at least one choice, which the indexing below depends on.
            choices[c] = components_[c]->acceptances(key[1 + c]);
            if (choices[c].empty())
                return {};
        }
        std::vector<EventSet> result;
        std::vector<std::size_t> position(components_.size(), 0);
        // Each pass takes one acceptance per switched-on component and collects the events of the
        // rules whose participants all offer their event. A combination that enables a TAU rule is
        // dropped, so the result can end up empty.
        for (;;) {
            EventSet events;
            bool unstable = false;
            for (auto const& rule : format.rules) {
                bool enabled = true;
                for (auto const& entry : rule.component_events)
                    enabled = enabled && choices[entry.component][position[entry.component]].count(entry.event) != 0;
                if (enabled && rule.event == TAU)
                    unstable = true;
                if (enabled)
                    events.insert(rule.event);
            }
            if (!unstable)
                result.push_back(events);
            // Steps to the next combination like an odometer, with the lowest component turning
            // fastest. Switched-off components have no choices and are skipped. List sizes 2, 0
            // and 3 give six combinations; when all positions have wrapped, c reaches the end and
            // the loop stops.
            std::size_t c = 0;
            for (; c < choices.size(); ++c) {
                if (choices[c].empty())
                    continue;
                if (++position[c] < choices[c].size())
                    break;
                position[c] = 0;
            }
            if (c == choices.size())
                break;
        }
        return minimised(result);
    }

    // The state as nested numbers: a leaf state, or the uncompiled format
    // followed by the switched-on components' states.
    void flatten(std::size_t state, std::vector<unsigned int>& out) const
    {
        if (spec_.leaf) {
            out.push_back(static_cast<unsigned int>(state));
            return;
        }
        // Format 1 with components 0 and 2 on, in leaf states 3 and 5, becomes 1, 3, 5.
        // Switched-off components need no entry because the format tells which ones are on.
        auto const& key = keys_[state];
        out.push_back(static_cast<unsigned int>(key[0]));
        for (std::uint32_t c : spec_.formats[key[0]].components)
            components_[c]->flatten(key[1 + c], out);
    }

private:
    // Marks a switched-off component in a key, and in fire() a move whose target does not matter.
    static constexpr std::size_t off = ~std::size_t{0};

    bool is_on(std::size_t format, std::size_t component) const
    {
        auto const& on = spec_.formats[format].components;
        return std::find(on.begin(), on.end(), component) != on.end();
    }

    std::size_t intern(std::vector<std::size_t> const& key)
    {
        // A new key gets the next free number, equal to its index in keys_; a known key keeps its
        // old one. This holds numbers_ and keys_ as exact inverses.
        auto [found, added] = numbers_.emplace(key, keys_.size());
        if (added)
            keys_.push_back(key);
        return found->second;
    }

    void fire(std::size_t state, HLM::UnCompiledRule const& rule, Transitions& made)
    {
        // Copied, not referenced, because intern() below may grow keys_ and move its elements.
        std::vector<std::size_t> const key = keys_[state];
        auto restarts = [&](std::size_t c) {
            return std::find(rule.reset_components.begin(), rule.reset_components.end(), c) !=
                   rule.reset_components.end();
        };
        // Per participant: its possible next states (off when thrown away).
        std::vector<std::vector<std::size_t>> moves;
        for (auto const& entry : rule.component_events) {
            Reference& component = *components_[entry.component];
            std::size_t from = key[1 + entry.component];
            std::vector<std::size_t>& options = moves.emplace_back();
            // The target is thrown away here, so only the number of moves matters: one placeholder
            // per rule that can fire. The placeholders are never copied into a next state, because
            // the loop below gives such a component its root or off.
            if (restarts(entry.component) || !is_on(rule.target_format, entry.component))
                options.assign(component.rule_count(from, entry.event), off);
            else
                for (auto const& [event, target] : component.transitions(from))
                    if (event == entry.event)
                        options.push_back(target);
            // A participant that cannot move blocks the whole rule.
            if (options.empty())
                return;
        }
        std::vector<std::size_t> choice(moves.size(), 0);
        // Makes one transition per combination of moves, and keeps those that lead to the same
        // state. Participants with 2 and 3 options give 6 transitions; if the second is a
        // restarting leaf, its single placeholder leaves 2. Without participants the body runs
        // exactly once.
        for (;;) {
            std::vector<std::size_t> next{rule.target_format};
            for (std::size_t c = 0; c < components_.size(); ++c) {
                std::size_t value = off;
                if (is_on(rule.target_format, c)) {
                    value = key[1 + c];
                    // A component that takes no part keeps its state. One that was off has no
                    // state to keep, so it starts from its root even if the rule does not list it
                    // as reset.
                    if (restarts(c) || !is_on(key[0], c))
                        value = components_[c]->root();
                    else
                        for (std::size_t p = 0; p < moves.size(); ++p)
                            if (rule.component_events[p].component == c)
                                value = moves[p][choice[p]];
                }
                next.push_back(value);
            }
            made.emplace_back(rule.event, intern(next));
            // Advances the last participant first and carries to the left on wrapping. After the
            // last combination the carry passes the first participant, p becomes 0 and the loop
            // ends.
            std::size_t p = moves.size();
            while (p > 0 && ++choice[p - 1] == moves[p - 1].size())
                choice[--p] = 0;
            if (p == 0)
                break;
        }
    }

    Spec const& spec_;
    bool acceptances_;
    std::vector<std::unique_ptr<Reference>> components_;
    std::map<std::vector<std::size_t>, std::size_t> numbers_;
    // Each key holds the format at index 0 and the state of component c at index 1 + c, or off. It
    // is filled only for networks; a leaf uses its own state numbers directly.
    std::vector<std::vector<std::size_t>> keys_;
    std::map<std::size_t, Transitions> transitions_;
    std::size_t root_ = 0;
};

} // namespace Corvane::Testing
