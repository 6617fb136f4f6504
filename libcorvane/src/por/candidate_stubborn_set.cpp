/*
 * Builds sets of dependency-graph nodes ahead of exploration and tests them against single states.
 * Construction starts from a shared base set, grows one candidate per leaf component, and can then
 * add unions for components that synchronise. The state test, covered, reads a DependencyGraph
 * view, so that view must have been instantiated for the state in question. The code relies on the
 * node numbering: format guards carry their format's number, and format guards and rules lie below
 * the component guards.
 */
#include "por/candidate_stubborn_set.h"

#include <algorithm>
#include <map>

#include "por/partial_order_reduction_machine.h"

namespace Corvane::POR {

namespace {

using Information = std::vector<ComponentInformation>;

// Every rule running into a format without rules, with the guards of its
// component events and all strong predecessors of those guards.
BitSet base_set(PartialOrderReductionMachine const& machine, Information const& information)
{
    GlobalDependencyGraph const& graph = machine.global_dependency_graph();
    auto const& formats = machine.high_level_machine().compiled_formats();
    BitSet base;
    for (std::uint32_t target = 0; target < formats.size(); ++target) {
        // Only formats that no rule can leave are of interest as targets.
        if (!formats[target].rules.empty())
            continue;
        for (std::uint32_t f = 0; f < formats.size(); ++f)
            for (std::uint32_t i = 0; i < formats[f].rules.size(); ++i) {
                HighLevelMachine::Rule const& rule = formats[f].rules[i];
                if (rule.target_format != target)
                    continue;
                base.insert(graph.encode_node(HighLevelMachine::RuleIdentifier{f, i}));
                for (auto const& [on_index, event] : rule.component_events) {
                    unsigned int k = formats[f].components[on_index];
                    // Events possible in the same states share one guard node, so the event is
                    // first replaced by its representative; the plain event number could name the
                    // wrong node.
                    std::uint32_t guard = graph.encode_node(information[k].representative_for_event(k, event));
                    base.insert(guard);
                    // Adding the predecessors with the guard keeps the rule that is_valid checks:
                    // no guard member without its strong predecessors.
                    for (std::uint32_t p : graph.strong_predecessors(guard))
                        base.insert(p);
                }
            }
    }
    return base;
}

} // namespace

// Each candidate is the base set, plus the rules that move or reset component k, plus the
// component guards of k, plus the format guards whose incoming rules are all members. New
// candidates are appended, and entries already in the vector stay as they are.
void CandidateStubbornSet::construct_simple_candidates(PartialOrderReductionMachine const& machine,
                                                       Information const& information,
                                                       std::vector<CandidateStubbornSet>& candidates)
{
    GlobalDependencyGraph const& graph = machine.global_dependency_graph();
    auto const& formats = machine.high_level_machine().compiled_formats();
    BitSet base = base_set(machine, information);
    for (std::uint32_t k = 0; k < machine.high_level_machine().leaf_components().size(); ++k) {
        // The reference is good only until the vector grows again, so each round takes a new one.
        BitSet& set = candidates.emplace_back().nodes_;
        for (std::uint32_t n = 0; n < graph.node_count(); ++n) {
            bool member = base.member(n);
            if (!member && graph.is_rule_node(n)) {
                auto [f, r] = graph.decode_rule_node(n);
                unsigned int g = formats[f].on_index_of_component(k);
                HighLevelMachine::Rule const& rule = formats[f].rules[r];
                // 0xFFFFFFFF marks a component that is absent from the format. It is tested first
                // so that it is never used as an index into the rule.
                member =
                    g != 0xFFFFFFFFu && (rule.event_for_component(g) != 0 || rule.component_is_reset(g, f, formats));
            } else if (!member && graph.is_component_guard_node(n)) {
                member = graph.decode_component_guard_node(n).component == k;
            }
            if (member)
                set.insert(n);
        }
        // Format guards come last because the test needs the finished rule members. If two rules
        // run into format i and one is outside the set, guard i stays out; a format that no rule
        // enters passes and is added.
        for (std::uint32_t i = 0; i < graph.format_node_count(); ++i) {
            bool all_in = true;
            for (std::uint32_t f = 0; f < formats.size() && all_in; ++f)
                for (std::uint32_t r = 0; r < formats[f].rules.size() && all_in; ++r)
                    if (formats[f].rules[r].target_format == i)
                        all_in = set.member(graph.encode_node(HighLevelMachine::RuleIdentifier{f, r}));
            if (all_in)
                set.insert(i);
        }
    }
}

void CandidateStubbornSet::construct_complex_candidates(PartialOrderReductionMachine const& machine,
                                                        Information const& information,
                                                        std::vector<CandidateStubbornSet>& candidates)
{
    // Candidates already in the vector are left out of the sorting and merging below, so every
    // position is taken relative to this start.
    std::size_t first = candidates.size();
    construct_simple_candidates(machine, information, candidates);
    std::size_t n = candidates.size() - first;
    auto const& formats = machine.high_level_machine().compiled_formats();
    std::map<std::vector<std::uint32_t>, std::uint32_t> counts;
    for (auto const& format : formats)
        for (auto const& rule : format.rules) {
            // A union over fewer than two components would give nothing beyond a simple candidate.
            if (rule.component_events.size() < 2)
                continue;
            std::vector<std::uint32_t> components;
            for (auto const& entry : rule.component_events)
                components.push_back(format.components[entry.component]);
            // Sorting gives one key per combination: components 3, 1 in one rule and 1, 3 in
            // another are counted together.
            std::sort(components.begin(), components.end());
            ++counts[components];
        }
    // Decreasing count; among equal counts the lists keep their ascending order.
    std::vector<std::pair<std::vector<std::uint32_t>, std::uint32_t>> lists(counts.begin(), counts.end());
    // With counts {0,1}: 2, {0,2}: 5 and {1,2}: 2 the order becomes {0,2}, {0,1}, {1,2}.
    std::stable_sort(lists.begin(), lists.end(), [](auto const& x, auto const& y) { return x.second > y.second; });
    // Three leaf components allow at most six unions, so at most nine candidates before repeats
    // are dropped.
    if (lists.size() > 2 * n)
        lists.resize(2 * n);
    for (auto const& [components, count] : lists) {
        CandidateStubbornSet combined;
        // Position first + k is the candidate of leaf k only while the simple candidates keep
        // their construction order, so this must precede the sort.
        for (std::uint32_t k : components)
            combined.nodes_.setunion(candidates[first + k].nodes_);
        candidates.push_back(std::move(combined));
    }
    std::sort(candidates.begin() + static_cast<std::ptrdiff_t>(first), candidates.end());
    // std::unique drops only neighbouring equals, hence the sort before it.
    candidates.erase(std::unique(candidates.begin() + static_cast<std::ptrdiff_t>(first), candidates.end()),
                     candidates.end());
}

// Uses the global graph alone, with no state, and looks only at guard members; a set without
// guards passes.
bool CandidateStubbornSet::is_valid(GlobalDependencyGraph const& graph) const
{
    for (unsigned int n : nodes_)
        if (graph.is_guard_node(n))
            for (std::uint32_t p : graph.strong_predecessors(n))
                if (!nodes_.member(p))
                    return false;
    return true;
}

// A disabled member needs a member guard that is false in this state. An enabled member needs all
// its strong rule successors inside, which makes it a key, or else all its weak successors. At
// least one key is required, so a set without enabled rules is not covered.
std::pair<bool, std::uint32_t> CandidateStubbornSet::covered(DependencyGraph const& view) const
{
    GlobalDependencyGraph const& graph = view.global_graph();
    auto all_members = [&](GlobalDependencyGraph::Nodes nodes) {
        return std::all_of(nodes.begin(), nodes.end(), [&](std::uint32_t m) { return nodes_.member(m); });
    };
    bool key = false;
    std::uint32_t count = 0;
    for (unsigned int n : nodes_) {
        // Component guards start here; stopping instead of skipping relies on members being
        // visited in ascending order.
        if (n >= graph.component_event_guard_offset())
            break;
        if (graph.is_format_guard_node(n))
            continue;
        if (!view.rule_node_is_enabled(n)) {
            bool blocked = false;
            for (std::uint32_t g : graph.strong_guard_predecessors_of_rule(n))
                blocked = blocked || (view.node_in_graph(g) && nodes_.member(g));
            if (!blocked)
                return {false, 0};
            continue;
        }
        ++count;
        // An enabled rule with no strong rule successors passes as a key, since all_of holds for
        // an empty range.
        bool strong = all_members(graph.strong_rule_successors_of_rule(n));
        if (!strong && !all_members(graph.weak_successors(n)))
            return {false, 0};
        key = key || strong;
    }
    // Three enabled members with one key give {true, 3}; two that pass only by their weak
    // successors give {false, 2}.
    return {key, count};
}

} // namespace Corvane::POR
