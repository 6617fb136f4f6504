// The static analysis of PartialOrderReductionMachine (declared in
// partial_order_reduction_machine.h): per-component event relations and event
// classes, their lifting to rule dependencies, and the global dependency graph.

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/format.hpp>

#include "lts/enumerated_machine.h"
#include "lts/int_node.h"
#include "por/partial_order_reduction_machine.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane::POR {

namespace {

using Transitions = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Rule = HighLevelMachine::Rule;
using RuleIdentifier = HighLevelMachine::RuleIdentifier;

// A null canceller means the work cannot be cancelled.
bool cancelled(Canceller* canceller)
{
    return canceller != nullptr && canceller->cancelled();
}

// Pairs outside the relation's universe are unrelated.
bool related(BitSetRelation const& relation, unsigned int a, unsigned int b)
{
    return a < relation.max_value() && b < relation.max_value() && relation.related(a, b);
}

// Every state's transitions (event, target), sorted by event then target.
std::vector<Transitions> transition_table(HighLevelMachine::Component const& component)
{
    // Row s belongs to state s, so the component's states must be numbered from 0 to state_count -
    // 1. The sorting is needed by the binary search in targets_on, the early break in strong_pass
    // and the grouping by event in weak_pass.
    std::vector<Transitions> table(component.state_count);
    auto accessor = component.enumerated_machine->new_enumerated_accessor(Machine::transitions_property);
    for (std::uint32_t s = 0; s < component.state_count; ++s) {
        accessor->setup_for_enumerated_node(s);
        for (; accessor->has_current_after(); accessor->advance_after())
            table[s].emplace_back(accessor->current_after_event(),
                                  static_cast<IntNode const&>(accessor->current_after()).state());
        std::sort(table[s].begin(), table[s].end());
    }
    return table;
}

// The targets of the transitions of one state on one event.
std::vector<std::uint32_t> targets_on(Transitions const& transitions, std::uint32_t event)
{
    std::vector<std::uint32_t> targets;
    // Target 0 is the smallest possible, so the search lands on the first transition of the event,
    // or past where it would be if there is none. The result is empty in that case, and otherwise
    // ascending, possibly with repeats.
    auto first = std::lower_bound(transitions.begin(), transitions.end(), std::make_pair(event, std::uint32_t{0}));
    for (; first != transitions.end() && first->first == event; ++first)
        targets.push_back(first->second);
    return targets;
}

// Compares two sorted target lists run by run: equal exactly when they hold the same targets.
bool same_targets(std::vector<std::uint32_t> const& c, std::vector<std::uint32_t> const& d)
{
    // Repeats are skipped on both sides: 2, 2, 5 equals 2, 5, 5. For 2 against 2, 5 the loop ends
    // with the 5 unread, and the final test answers false.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < c.size() && j < d.size()) {
        std::uint32_t x = c[i];
        if (d[j] != x)
            return false;
        while (i < c.size() && c[i] == x)
            ++i;
        while (j < d.size() && d[j] == x)
            ++j;
    }
    return i == c.size() && j == d.size();
}

// Looks at each two transitions that leave s and asks whether their events can be done in either
// order with the same outcome. Suppose s does 3 to state 1 and 2 to state 6. If state 1 does 2 to
// state 4 and state 6 does 3 to state 4, the pair passes; if state 6 cannot do 3, d is empty and
// the pair is marked. An event is also compared with itself, so one that cannot be repeated
// depends on itself.
void strong_pass(BitSetRelation& strong, std::vector<Transitions> const& table, std::uint32_t s)
{
    Transitions const& transitions = table[s];
    for (auto const& [a, ta] : transitions)
        for (auto const& [b, tb] : transitions) {
            // The events are sorted, so each unordered pair is examined from its larger event
            // only, and marking both directions keeps the relation symmetric.
            if (b > a)
                break;
            std::vector<std::uint32_t> c = targets_on(table[ta], b);
            std::vector<std::uint32_t> d = targets_on(table[tb], a);
            if (c.empty() || d.empty() || !same_targets(c, d)) {
                strong.mark_as_related(a, b);
                strong.mark_as_related(b, a);
            }
        }
}

// Marks a as weakly dependent on b when doing b first gives a other results than doing a first. If
// b leads to tb, from where a reaches 4 and 5, while a followed by b from s reaches only 4, then
// set1 is {4, 5}, set2 is {4} and the pair is marked. The relation is directed, unlike the strong
// one. Reads strong_dependency, which must already cover every state of the component.
void weak_pass(ComponentInformation& information, std::vector<Transitions> const& table, std::uint32_t s)
{
    Transitions const& transitions = table[s];
    for (auto const& [b, tb] : transitions) {
        Transitions const& after_b = table[tb];
        // The inner loop moves g past the whole group of event a, which is why this loop has no
        // step of its own.
        for (std::size_t g = 0; g < after_b.size();) {
            std::uint32_t a = after_b[g].first;
            std::set<std::uint32_t> set1;
            for (; g < after_b.size() && after_b[g].first == a; ++g)
                set1.insert(after_b[g].second);
            // Pairs that commute wherever both are possible are skipped; a
            // later group of tb may still hold a dependent event.
            if (!related(information.strong_dependency, a, b))
                continue;
            std::set<std::uint32_t> set2;
            for (std::uint32_t ta : targets_on(transitions, a))
                for (std::uint32_t u : targets_on(table[ta], b))
                    set2.insert(u);
            if (set1 != set2)
                information.weak_dependency.mark_as_related(a, b);
        }
    }
}

// Records that b can make a possible: a is offered after b but was not offered in s. The enabled
// event comes first in the pair, the order in which the graph construction queries it.
void causality_pass(BitSetRelation& causality, std::vector<Transitions> const& table, std::uint32_t s)
{
    Transitions const& transitions = table[s];
    for (auto const& [b, tb] : transitions)
        for (auto const& [a, x] : table[tb])
            if (targets_on(transitions, a).empty())
                causality.mark_as_related(a, b);
}

} // namespace

HighLevelMachine::ComponentEvent ComponentInformation::representative_for_event(unsigned int component,
                                                                                unsigned int event) const
{
    // An event without an entry stands for itself. The lookup uses find so that the map is not
    // changed by a query.
    auto found = representatives.find(event);
    return {component, found == representatives.end() ? event : found->second};
}

void PartialOrderReductionMachine::compute_component_relations(ComponentInformation& information,
                                                               HighLevelMachine::Component const& component,
                                                               Canceller* canceller) const
{
    if (component.state_count == 0)
        return;
    std::vector<Transitions> table = transition_table(component);
    // The strong pass has to finish for all states before the weak pass starts, because a
    // dependency found in the last state still decides which pairs the weak pass examines in the
    // first. Cancellation is polled after each state and leaves the relations partly filled.
    for (std::uint32_t s = 0; s < table.size(); ++s) {
        strong_pass(information.strong_dependency, table, s);
        if (cancelled(canceller))
            return;
    }
    for (std::uint32_t s = 0; s < table.size(); ++s) {
        weak_pass(information, table, s);
        if (cancelled(canceller))
            return;
    }
    for (std::uint32_t s = 0; s < table.size(); ++s) {
        causality_pass(information.causality, table, s);
        if (cancelled(canceller))
            return;
    }
}

// Groups events that are possible in exactly the same states and maps each to the smallest of its
// group, so that one guard can serve them all. If 4 and 7 are both possible in states 0 and 2
// only, and 9 in state 1 only, then 4 and 7 map to 4, and 9 maps to itself.
void PartialOrderReductionMachine::compute_coenabled_event_sets(
    std::unordered_map<unsigned int, unsigned int>& representatives, HighLevelMachine::Component const& component,
    Canceller* canceller) const
{
    if (component.state_count == 0)
        return;
    std::map<unsigned int, std::vector<std::uint32_t>> states_of_event;
    auto accessor = component.enumerated_machine->new_enumerated_accessor(Machine::transitions_property);
    for (std::uint32_t s = 0; s < component.state_count; ++s) {
        // States are visited in ascending order, so equal state sets give equal vectors and can be
        // compared as map keys.
        accessor->setup_for_enumerated_node(s);
        for (unsigned int event : accessor->initials())
            states_of_event[event].push_back(s);
    }
    if (cancelled(canceller))
        return;
    // Events are visited in ascending order, so the first of each group is its smallest.
    std::map<std::vector<std::uint32_t>, unsigned int> smallest_of_group;
    // emplace leaves an existing entry alone, so a larger event with the same states does not
    // replace the smaller one.
    for (auto const& [event, states] : states_of_event)
        smallest_of_group.emplace(states, event);
    if (cancelled(canceller))
        return;
    for (auto const& [event, states] : states_of_event)
        representatives[event] = smallest_of_group.at(states);
}

bool PartialOrderReductionMachine::rules_are_strongly_dependent(std::vector<ComponentInformation> const& information,
                                                                unsigned int format, Rule const& first,
                                                                Rule const& second) const
{
    // A rule that changes the format depends on every rule of its format, itself included, since
    // afterwards the rules on offer are those of another format.
    if (first.target_format != format || second.target_format != format)
        return true;
    auto const& formats = high_level_machine_->compiled_formats();
    auto const& components = formats[format].components;
    // Only positions where a rule takes part can make the pair dependent, so
    // the walk goes over the component events rather than the whole format.
    for (auto const& [i, d] : first.component_events) {
        // Event 0 means that the second rule takes no part at this position. A restart of the
        // component by that rule is a separate conflict, tested below whatever the event.
        unsigned int e = second.event_for_component(i);
        if (e != 0 && related(information[components[i]].strong_dependency, d, e))
            return true;
        if (second.component_is_reset(i, format, formats))
            return true;
    }
    // The same reset test in the other direction, for components that the first rule restarts and
    // the second uses. The caller tests each pair in one order only and records the answer for
    // both, so both directions must be covered here.
    if (first.components_changed)
        for (auto const& entry : second.component_events)
            if (first.component_is_reset(entry.component, format, formats))
                return true;
    return false;
}

bool PartialOrderReductionMachine::reset_can_enable(unsigned int component, unsigned int event) const
{
    // root_initials_ must be filled before the weak relation or the graph is computed; the index
    // is a leaf component number, not a position in a format.
    return root_initials_[component].member(event);
}

// Asks whether performing the second rule can affect the first, so the order of the arguments
// matters. Within one format the weak relations of the shared components decide. Across formats
// the second rule matters if it switches to the first rule's format, or if it restarts a component
// in a state where the first rule's event is possible.
bool PartialOrderReductionMachine::rules_are_weakly_dependent(std::vector<ComponentInformation> const& information,
                                                              unsigned int first_format, Rule const& first,
                                                              unsigned int second_format, Rule const& second) const
{
    auto const& formats = high_level_machine_->compiled_formats();
    unsigned int target_format = second.target_format;
    if (first_format != second_format) {
        if (target_format == first_format)
            return true;
        if (!second.components_changed)
            return false;
    }
    auto const& first_components = formats[first_format].components;
    // Positions where the first rule takes no part (event 0) never count.
    for (auto const& [i, e] : first.component_events) {
        unsigned int c = first_components[i];
        // Positions are local to a format: leaf 5 may be at position 2 in one and position 0 in
        // another. The leaf number c selects the relations, while j is what the second rule's own
        // lookups expect. 0xFFFFFFFF means that the leaf is switched off in the second format.
        unsigned int j = first_format == second_format ? i : formats[second_format].on_index_of_component(c);
        if (j == 0xFFFFFFFFu || e == 0)
            continue;
        if (first_format == second_format) {
            unsigned int g = second.event_for_component(j);
            if (g != 0 && related(information[c].weak_dependency, e, g))
                return true;
        } else if (second.component_is_reset(j, second_format, formats) && reset_can_enable(c, e)) {
            // A restarted component is back in its root state, where it may
            // take part with e again. (A reset to a component that the target
            // format switches off is never a reset.)
            return true;
        }
    }
    return false;
}

namespace {

// The frame both rule-pair loops share: the task, the pair count with its
// status line every 10,000,000 pairs, and cancellation at those points.
class PairCounter {
public:
    PairCounter(char const* name, Task* parent, Canceller* canceller)
        : task_(new Task(name, parent, false)), canceller_(canceller)
    {}

    // False when the loop must stop.
    bool count()
    {
        // The first poll comes at pair 10,000,000, so a smaller run completes even when cancelled,
        // and callers have to test for cancellation themselves afterwards.
        if (++count_ % 10000000u != 0)
            return true;
        task_.set_status_line(boost::format("Checked %1% rule pairs") % count_);
        return !cancelled(canceller_);
    }

private:
    AutoFinishingTask task_;
    Canceller* canceller_;
    std::uint32_t count_ = 0;
};

} // namespace

void PartialOrderReductionMachine::compute_supercombinator_strong_dependency_relation(
    std::vector<ComponentInformation> const& information, RuleRelation& relation, Task* task,
    Canceller* canceller) const
{
    PairCounter counter("Computing strong dependencies", task, canceller);
    auto const& formats = high_level_machine_->compiled_formats();
    for (std::uint32_t f = 0; f < formats.size(); ++f) {
        auto const& rules = formats[f].rules;
        // Only rules of the same format are paired, and j stops at i because the answer holds both
        // ways: three rules take 6 tests instead of 9. The case j == i is needed, as a rule can
        // depend on itself.
        for (std::uint32_t i = 0; i < rules.size(); ++i)
            for (std::uint32_t j = 0; j <= i; ++j) {
                if (rules_are_strongly_dependent(information, f, rules[i], rules[j])) {
                    relation.pairs.emplace_back(RuleIdentifier{f, i}, RuleIdentifier{f, j});
                    relation.pairs.emplace_back(RuleIdentifier{f, j}, RuleIdentifier{f, i});
                }
                // Stopping here leaves the relation incomplete and not finalised, so it must not
                // be used after a cancellation.
                if (!counter.count())
                    return;
            }
    }
    relation.finalise();
}

void PartialOrderReductionMachine::compute_supercombinator_weak_dependency_relation(
    std::vector<ComponentInformation> const& information, RuleRelation& relation, Task* task,
    Canceller* canceller) const
{
    PairCounter counter("Computing weak dependencies", task, canceller);
    auto const& formats = high_level_machine_->compiled_formats();
    // Weak dependency is directed and crosses formats, so every ordered pair is tested: two
    // formats of three rules each take 36 tests. The affected rule comes first in a recorded pair,
    // the rule that affects it second.
    for (std::uint32_t fa = 0; fa < formats.size(); ++fa)
        for (std::uint32_t fb = 0; fb < formats.size(); ++fb)
            for (std::uint32_t l = 0; l < formats[fa].rules.size(); ++l)
                for (std::uint32_t i = 0; i < formats[fb].rules.size(); ++i) {
                    if (rules_are_weakly_dependent(information, fa, formats[fa].rules[l], fb, formats[fb].rules[i]))
                        relation.pairs.emplace_back(RuleIdentifier{fa, l}, RuleIdentifier{fb, i});
                    if (!counter.count())
                        return;
                }
    relation.finalise();
}

// Adds the rule dependencies first, then the guards with their edges to the rules they block, and
// last the edges from rules to the guards they can make true. That last step needs the complete
// list of guards, so it cannot be merged into the loop before it. A cancelled build returns
// without finalising the graph.
void PartialOrderReductionMachine::build_supercombinator_dependency_graph(
    std::vector<ComponentInformation> const& information, RuleRelation const& strong_relation,
    RuleRelation const& weak_relation, Task* task, Canceller* canceller)
{
    AutoFinishingTask building(new Task("Computing dependency graph", task, false));
    GlobalDependencyGraph& graph = graph_;
    for (auto const& [first, second] : strong_relation.pairs)
        graph.add_edge(first, second);
    if (cancelled(canceller))
        return;
    for (auto const& [first, second] : weak_relation.pairs)
        graph.add_weak_edge(first, second);
    if (cancelled(canceller))
        return;
    auto const& formats = high_level_machine_->compiled_formats();
    std::vector<HighLevelMachine::ComponentEvent> seen;
    std::unordered_set<HighLevelMachine::ComponentEvent> seen_set;
    for (std::uint32_t d = 0; d < formats.size(); ++d) {
        for (std::uint32_t j = 0; j < formats[d].rules.size(); ++j) {
            Rule const& rule = formats[d].rules[j];
            RuleIdentifier identifier{d, j};
            for (auto const& [on_index, event] : rule.component_events) {
                unsigned int c = formats[d].components[on_index];
                // Events with the same representative share one guard node, which keeps the graph
                // smaller without changing when a guard holds.
                auto guard = information[c].representative_for_event(c, event);
                // The set only filters duplicates; the vector keeps the order of first appearance,
                // so the later edges are not added in hash order.
                if (seen_set.insert(guard).second)
                    seen.push_back(guard);
                graph.add_guard(guard);
                graph.add_edge(guard, identifier);
            }
            // The format itself acts as a guard: the rule can only be performed while the machine
            // is in format d. A rule that leads to another format gets an edge to that format's
            // node, because it makes that guard true.
            graph.add_edge(d, identifier);
            if (rule.target_format != d)
                graph.add_edge(identifier, rule.target_format);
        }
        if (cancelled(canceller))
            return;
    }
    for (auto const& guard : seen) {
        for (std::uint32_t f = 0; f < formats.size(); ++f) {
            // A format that switches the component off has no rule that could
            // make the guard true; later formats still may.
            unsigned int g = formats[f].on_index_of_component(guard.component);
            if (g == 0xFFFFFFFFu)
                continue;
            for (std::uint32_t i = 0; i < formats[f].rules.size(); ++i) {
                Rule const& rule = formats[f].rules[i];
                unsigned int x = rule.event_for_component(g);
                // A rule can make a guard true by restarting the component, if its root state
                // offers the event, or by performing an event after which the guard's event
                // becomes possible. Testing the representative is enough, since the events it
                // stands for are possible in the same states.
                bool resets = rule.component_is_reset(g, f, formats) && reset_can_enable(guard.component, guard.event);
                if (resets || related(information[guard.component].causality, guard.event, x))
                    graph.add_edge(RuleIdentifier{f, i}, guard);
            }
        }
        if (cancelled(canceller))
            return;
    }
    // Reached only when all edges are in place; nothing is added to the graph after this.
    graph.finalise();
}

std::ostream& operator<<(std::ostream& stream, ComponentInformation const& information)
{
    // Each heading ends its own line, but no break is written after a relation, so the layout
    // relies on the relations' own output to end theirs.
    stream << "Strong dependency:";
    stream.put('\n');
    stream.flush();
    stream << information.strong_dependency << "Weak dependency:" << std::endl
           << information.weak_dependency << "Causality:" << std::endl
           << information.causality;
    return stream;
}

} // namespace Corvane::POR
