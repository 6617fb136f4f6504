/*
 * Builds, packs and checks the static graph the reductions walk. The constructor fixes the numbers
 * of formats and rules, add_guard appends event guards after them, and the edge methods gather
 * pairs that finalise packs into rows before deriving the guard tables and the rule cliques.
 * Guards and edges must therefore be complete before finalise: row tables are sized by the node
 * count at that moment, and row queries see only packed edges. A graph read from an archive skips
 * these steps and is held to the same shape by check_loaded.
 */
#include "por/global_dependency_graph.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <ostream>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/throw_exception.hpp>

#include "lts/enumerated_machine.h"
#include "por/graph_printing.h"
#include "runtime/fatal_error.h"

namespace Corvane::POR {

// Packs the pairs by counting each row and then summing the counts. With three nodes and edges
// (2,0), (0,2), (0,1), (0,1), the sorted pairs are (0,1), (0,2), (2,0), the targets 1, 2, 0, the
// counts 0, 2, 0, 1 and the row starts 0, 2, 2, 3, so row 1 is empty. A second call would rebuild
// the rows from edges added since the first, dropping the earlier ones.
void GlobalDependencyGraph::NodeAdjacencyList::finalise(std::uint32_t node_count)
{
    // Pair order groups edges by source and sorts targets within a source. The erase below needs
    // repeats side by side, and contains needs sorted rows.
    std::sort(pending_.begin(), pending_.end());
    pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
    all_successors_.clear();
    all_successors_.reserve(pending_.size());
    // The extra entry lets successors read the slot after the last node as the end of its row.
    first_successor_by_node_.assign(std::size_t{node_count} + 1, 0);
    for (auto const& [source, target] : pending_) {
        CORVANE_ASSERT(source < node_count);
        all_successors_.push_back(target);
        // Counted one slot to the right, so that after the summing slot n holds the start of row n
        // rather than its end.
        ++first_successor_by_node_[source + 1];
    }
    for (std::uint32_t n = 0; n < node_count; ++n)
        first_successor_by_node_[n + 1] += first_successor_by_node_[n];
    pending_.clear();
}

// The source must be a valid node, since successors indexes the row starts unchecked; a target
// that is no node is simply not found.
bool GlobalDependencyGraph::NodeAdjacencyList::contains(std::uint32_t source, std::uint32_t target) const
{
    Nodes row = successors(source);
    return std::binary_search(row.begin(), row.end(), target);
}

bool GlobalDependencyGraph::NodeAdjacencyList::is_well_formed(std::uint32_t node_count) const
{
    // The size test comes first: it guarantees at least one entry, which front and back need.
    if (!pending_.empty() || first_successor_by_node_.size() != std::size_t{node_count} + 1 ||
        first_successor_by_node_.front() != 0 || first_successor_by_node_.back() != all_successors_.size())
        return false;
    // Starts that never fall, begin at 0 and end at the target count keep each row inside
    // all_successors_.
    if (!std::is_sorted(first_successor_by_node_.begin(), first_successor_by_node_.end()))
        return false;
    return std::all_of(all_successors_.begin(), all_successors_.end(),
                       [node_count](std::uint32_t target) { return target < node_count; });
}

GlobalDependencyGraph::GlobalDependencyGraph() = default;

// Two formats with three and two rules give format guards 0 and 1, rule blocks starting at 2 and
// 5, and guard_offset_ 7, the number the first event guard will take.
GlobalDependencyGraph::GlobalDependencyGraph(HighLevelMachine const& machine) : machine_(&machine)
{
    auto const& formats = machine.compiled_formats();
    CORVANE_ASSERT(!formats.empty());
    auto next = static_cast<std::uint32_t>(formats.size());
    for (auto const& format : formats) {
        first_rule_node_.push_back(next);
        next += static_cast<std::uint32_t>(format.rules.size());
    }
    guard_offset_ = next;
    node_count_ = next;
}

// An event already known keeps its number, so repeated calls are harmless. A new one enters both
// maps with the same number, which keeps them inverse to each other.
void GlobalDependencyGraph::add_guard(ComponentEvent const& event)
{
    auto [entry, added] = guard_node_of_event_.emplace(event, node_count_);
    if (!added)
        return;
    event_of_guard_node_.emplace(node_count_, event);
    ++node_count_;
}

// Finds the last format whose block starts at or before the node: with blocks at 2 and 5, node 6
// is rule 1 of format 1. A format without rules shares its start with the next one, and the scan
// moves on to the later format, which owns the node. The argument must be a rule node, as a format
// guard would make the subtraction wrap.
GlobalDependencyGraph::RuleIdentifier GlobalDependencyGraph::decode_rule_node(std::uint32_t node) const
{
    if (first_rule_node_.empty())
        panic("PartialOrderReductionMachine: could not decode rule node");
    std::uint32_t format = 0;
    for (std::uint32_t f = 1; f < first_rule_node_.size() && first_rule_node_[f] <= node; ++f)
        format = f;
    return {format, node - first_rule_node_[format]};
}

// Records the edge in both directions, then again in the lists split by kind of end, so that walks
// over rules or guards alone need no filtering. An edge between two guards goes into the two
// general lists only.
void GlobalDependencyGraph::add_strong_edge(std::uint32_t source, std::uint32_t target)
{
    strong_successors_.add_edge(source, target);
    strong_predecessors_.add_edge(target, source);
    if (is_rule_node(source)) {
        if (is_rule_node(target)) {
            rule_successors_of_rule_.add_edge(source, target);
            rule_predecessors_of_rule_.add_edge(target, source);
        } else {
            // This kind has no reverse list of its own; the rules that affect a guard are found
            // through strong_predecessors_.
            guard_successors_of_rule_.add_edge(source, target);
        }
    } else if (is_rule_node(target)) {
        rule_successors_of_guard_.add_edge(source, target);
        guard_predecessors_of_rule_.add_edge(target, source);
    }
}

// Only the given direction is a successor edge; a relation meant to hold both ways needs two
// calls.
void GlobalDependencyGraph::add_weak_edge(std::uint32_t source, std::uint32_t target)
{
    weak_successors_.add_edge(source, target);
    weak_predecessors_.add_edge(target, source);
}

std::vector<GlobalDependencyGraph::NodeAdjacencyList*> GlobalDependencyGraph::lists()
{
    return {&strong_successors_,        &weak_successors_,
            &strong_predecessors_,      &weak_predecessors_,
            &rule_successors_of_rule_,  &rule_predecessors_of_rule_,
            &guard_successors_of_rule_, &guard_predecessors_of_rule_,
            &rule_successors_of_guard_};
}

// Saving uses this overload and loading the other, so both must keep the same order. A swap would
// put edges into the wrong relation while each list still looked well formed.
std::vector<GlobalDependencyGraph::NodeAdjacencyList const*> GlobalDependencyGraph::archive_order() const
{
    return {&strong_successors_,        &strong_predecessors_,        &weak_successors_,
            &weak_predecessors_,        &rule_successors_of_rule_,    &rule_predecessors_of_rule_,
            &guard_successors_of_rule_, &guard_predecessors_of_rule_, &rule_successors_of_guard_};
}

std::vector<GlobalDependencyGraph::NodeAdjacencyList*> GlobalDependencyGraph::archive_order()
{
    return {&strong_successors_,        &strong_predecessors_,        &weak_successors_,
            &weak_predecessors_,        &rule_successors_of_rule_,    &rule_predecessors_of_rule_,
            &guard_successors_of_rule_, &guard_predecessors_of_rule_, &rule_successors_of_guard_};
}

// Recomputes the numbering from the machine and compares it with the loaded one. The lambda gives
// every failed test one exit to the single throw, and its tests are ordered so that sizes are
// known before anything is indexed by them.
void GlobalDependencyGraph::check_loaded() const
{
    auto well_formed = [this] {
        if (machine_ == nullptr || first_rule_node_.size() != machine_->compiled_formats().size())
            return false;
        auto const& formats = machine_->compiled_formats();
        std::uint32_t next = static_cast<std::uint32_t>(formats.size());
        for (std::size_t f = 0; f < formats.size(); ++f) {
            if (first_rule_node_[f] != next)
                return false;
            next += static_cast<std::uint32_t>(formats[f].rules.size());
        }
        // The comparison with guard_offset_ precedes the subtraction, which would otherwise wrap.
        if (guard_offset_ != next || node_count_ < guard_offset_ ||
            event_of_guard_node_.size() != node_count_ - guard_offset_ ||
            guard_node_of_event_.size() != event_of_guard_node_.size())
            return false;
        auto const& leaves = machine_->leaf_components();
        // Distinct keys, all inside the guard range and as many as the range is long, mean that
        // each guard number is used exactly once. The lookup back proves that the two maps agree.
        for (auto const& [node, event] : event_of_guard_node_) {
            auto const back = guard_node_of_event_.find(event);
            if (node < guard_offset_ || node >= node_count_ || event.component >= leaves.size() ||
                back == guard_node_of_event_.end() || back->second != node)
                return false;
        }
        for (NodeAdjacencyList const* list : archive_order())
            if (!list->is_well_formed(node_count_))
                return false;
        if (clique_of_rule_.size() != guard_offset_)
            return false;
        // Starts at the first rule because the entries of format guards are filler zeros, which
        // would fail here if there were no cliques.
        for (std::uint32_t rule = format_node_count(); rule < guard_offset_; ++rule)
            if (clique_of_rule_[rule] >= strong_rule_cliques_.size())
                return false;
        for (auto const& clique : strong_rule_cliques_)
            for (std::uint32_t rule : clique)
                if (!is_rule_node(rule))
                    return false;
        if (active_component_guards_.size() != leaves.size())
            return false;
        for (std::size_t c = 0; c < leaves.size(); ++c) {
            if (active_component_guards_[c].size() != leaves[c].state_count)
                return false;
            for (BitSet const& guards : active_component_guards_[c])
                if (!guards.empty() && guards.largest_member() >= node_count_)
                    return false;
        }
        return true;
    };
    if (!well_formed())
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

// The lists go first because the cliques are read from packed predecessor rows.
void GlobalDependencyGraph::finalise()
{
    for (NodeAdjacencyList* list : lists())
        list->finalise(node_count_);
    build_active_component_guards();
    build_strong_rule_cliques();
}

// Per leaf and state, the component guards of that leaf whose event the state cannot perform.
void GlobalDependencyGraph::build_active_component_guards()
{
    auto const& leaves = machine_->leaf_components();
    // Grouped by leaf beforehand, so that each state is tested against its own leaf's guards and
    // not against the whole map.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> guards_of_leaf(leaves.size());
    for (auto const& [node, event] : event_of_guard_node_)
        guards_of_leaf[event.component].emplace_back(node, event.event);
    active_component_guards_.assign(leaves.size(), {});
    for (std::size_t c = 0; c < leaves.size(); ++c) {
        std::vector<BitSet>& per_state = active_component_guards_[c];
        per_state.resize(leaves[c].state_count);
        if (leaves[c].state_count == 0)
            continue;
        auto accessor = leaves[c].enumerated_machine->new_enumerated_accessor(Machine::transitions_property);
        for (std::uint32_t s = 0; s < leaves[c].state_count; ++s) {
            accessor->setup_for_enumerated_node(s);
            BitSet const& initials = accessor->initials();
            // If a state's initials are 1 and 3 and the leaf has guards for events 1 and 2, only
            // the guard node of event 2 is entered.
            for (auto const& [node, event] : guards_of_leaf[c])
                if (!initials.member(event))
                    per_state[s].insert(node);
        }
    }
}

// Rules with the same strong rule predecessors (counting the rule itself) form one clique.
void GlobalDependencyGraph::build_strong_rule_cliques()
{
    clique_of_rule_.assign(guard_offset_, 0);
    strong_rule_cliques_.clear();
    std::map<std::vector<std::uint32_t>, std::uint32_t> clique_of_key;
    for (std::uint32_t r = format_node_count(); r < guard_offset_; ++r) {
        Nodes predecessors = strong_rule_predecessors_of_rule(r);
        std::vector<std::uint32_t> key(predecessors.begin(), predecessors.end());
        // Inserting at the lower bound keeps the key sorted, and puts r next to itself if it was
        // already its own predecessor, so that unique can drop the repeat. Rules 5 and 6 that
        // precede only each other both get the key 5, 6 and share a clique; a rule 7 without
        // predecessors gets a clique of its own.
        key.insert(std::lower_bound(key.begin(), key.end(), r), r);
        key.erase(std::unique(key.begin(), key.end()), key.end());
        // The current clique count is the index a new clique will have; for a known key emplace
        // ignores it and returns the old entry.
        auto [entry, added] = clique_of_key.emplace(key, static_cast<std::uint32_t>(strong_rule_cliques_.size()));
        if (added)
            strong_rule_cliques_.emplace_back();
        strong_rule_cliques_[entry->second].push_back(r);
        clique_of_rule_[r] = entry->second;
    }
}

// Prints every node with unfiltered successors. The graph must be finalised, since rows are read
// for each node; an empty graph prints just the title line.
std::ostream& operator<<(std::ostream& stream, GlobalDependencyGraph const& graph)
{
    std::vector<std::uint32_t> nodes(graph.node_count());
    std::iota(nodes.begin(), nodes.end(), 0u);
    detail::print_graph(
        stream, graph, nodes,
        [&](std::uint32_t n) { stream << n << " (action - " << graph.decode_rule_node(n) << ")"; },
        [](std::uint32_t) { return true; });
    return stream;
}

} // namespace Corvane::POR
