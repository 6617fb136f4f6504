#pragma once

// The static dependency graph of a partial-order-reduction machine. Its nodes
// are the compiled rules of a high-level machine and the guards those rules
// depend on: one guard per format (true while the machine is in it) and one
// per class of component events (true while the component can perform the
// event). Strong edges say what a rule needs or affects, weak edges join rules
// whose order matters for what can follow. Adjacency is kept in compressed
// sparse rows, so successor ranges are contiguous and edge tests are binary
// searches. The per-state view lives in dependency_graph.h; the analysis that
// fills the graph is in partial_order_reduction_machine_analysis.cpp.

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/unordered_map.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/bit_set.h"
#include "lts/high_level_machine.h"

namespace Corvane::POR {

// Nodes, in numbering order: the format guards 0 to F-1, the rule nodes of
// format 0, 1, ... (a block per format), then the component-event guards in
// the order add_guard first met them. Built by one thread (the reduction
// machine's compile), finalised, then shared read-only by every accessor.
class GlobalDependencyGraph {
public:
    using RuleIdentifier = HighLevelMachine::RuleIdentifier;
    using ComponentEvent = HighLevelMachine::ComponentEvent;
    using Nodes = std::span<std::uint32_t const>;

    // One relation between nodes: edges are gathered as pairs, then finalise
    // turns them into sorted, repeat-free successor rows.
    class NodeAdjacencyList {
    public:
        void add_edge(std::uint32_t source, std::uint32_t target) { pending_.emplace_back(source, target); }
        // Sources must lie below node_count.
        void finalise(std::uint32_t node_count);

        Nodes successors(std::uint32_t node) const
        {
            return {all_successors_.data() + first_successor_by_node_[node],
                    all_successors_.data() + first_successor_by_node_[node + 1]};
        }
        bool contains(std::uint32_t source, std::uint32_t target) const;
        std::vector<std::uint32_t> const& all_successors() const { return all_successors_; }
        std::vector<std::uint32_t> const& first_successor_by_node() const { return first_successor_by_node_; }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> const& pending_edges() const { return pending_; }
        std::size_t edge_count() const { return all_successors_.size(); }

        // Whether a loaded list is a finalised one over node_count nodes.
        bool is_well_formed(std::uint32_t node_count) const;

    private:
        friend class boost::serialization::access;
        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& pending_& all_successors_& first_successor_by_node_;
        }

        std::vector<std::pair<std::uint32_t, std::uint32_t>> pending_;
        std::vector<std::uint32_t> all_successors_;
        std::vector<std::uint32_t> first_successor_by_node_{0};
    };

    // Fixes the numbering of format guards and rules. The machine must be
    // compiled and is read again by finalise; it must outlive the graph.
    explicit GlobalDependencyGraph(HighLevelMachine const& machine);
    // Empty, for loading.
    GlobalDependencyGraph();

    void add_guard(unsigned int) {}
    void add_rule(RuleIdentifier const&) {}
    void add_guard(ComponentEvent const& event);

    std::uint32_t encode_node(unsigned int format) const { return format; }
    std::uint32_t encode_node(RuleIdentifier const& rule) const { return first_rule_node_[rule.format] + rule.rule; }
    std::uint32_t encode_node(ComponentEvent const& event) const { return guard_node_of_event_.at(event); }
    RuleIdentifier decode_rule_node(std::uint32_t node) const;
    ComponentEvent decode_component_guard_node(std::uint32_t node) const { return event_of_guard_node_.at(node); }

    bool is_format_guard_node(std::uint32_t n) const { return n < format_node_count(); }
    bool is_rule_node(std::uint32_t n) const { return n >= format_node_count() && n < guard_offset_; }
    bool is_component_guard_node(std::uint32_t n) const { return n >= guard_offset_; }
    bool is_guard_node(std::uint32_t n) const { return n < format_node_count() || n >= guard_offset_; }

    void add_edge(RuleIdentifier const& source, RuleIdentifier const& target)
    {
        add_strong_edge(encode_node(source), encode_node(target));
    }
    void add_edge(RuleIdentifier const& source, ComponentEvent const& target)
    {
        add_strong_edge(encode_node(source), encode_node(target));
    }
    void add_edge(RuleIdentifier const& source, unsigned int format)
    {
        add_strong_edge(encode_node(source), encode_node(format));
    }
    void add_edge(unsigned int format, RuleIdentifier const& target)
    {
        add_strong_edge(encode_node(format), encode_node(target));
    }
    void add_edge(ComponentEvent const& source, RuleIdentifier const& target)
    {
        add_strong_edge(encode_node(source), encode_node(target));
    }
    void add_weak_edge(RuleIdentifier const& source, RuleIdentifier const& target)
    {
        add_weak_edge(encode_node(source), encode_node(target));
    }
    void add_strong_edge(std::uint32_t source, std::uint32_t target);
    void add_weak_edge(std::uint32_t source, std::uint32_t target);

    // Finalises the nine lists, tabulates the guards each component state
    // leaves false and groups the rules into strong cliques.
    void finalise();

    Nodes strong_successors(std::uint32_t n) const { return strong_successors_.successors(n); }
    Nodes strong_predecessors(std::uint32_t n) const { return strong_predecessors_.successors(n); }
    Nodes weak_successors(std::uint32_t n) const { return weak_successors_.successors(n); }
    Nodes weak_predecessors(std::uint32_t n) const { return weak_predecessors_.successors(n); }
    Nodes strong_rule_successors_of_rule(std::uint32_t n) const { return rule_successors_of_rule_.successors(n); }
    Nodes strong_rule_predecessors_of_rule(std::uint32_t n) const { return rule_predecessors_of_rule_.successors(n); }
    Nodes strong_guard_successors_of_rule(std::uint32_t n) const { return guard_successors_of_rule_.successors(n); }
    Nodes strong_rule_sucessors_of_guard(std::uint32_t n) const { return rule_successors_of_guard_.successors(n); }
    Nodes strong_guard_predecessors_of_rule(std::uint32_t n) const { return guard_predecessors_of_rule_.successors(n); }
    std::vector<std::uint32_t> const& first_strong_guard_predecessor_by_rule_node() const
    {
        return guard_predecessors_of_rule_.first_successor_by_node();
    }
    std::vector<std::uint32_t> const& all_strong_guard_predecessors_of_rules() const
    {
        return guard_predecessors_of_rule_.all_successors();
    }
    bool strong_edge_between(std::uint32_t a, std::uint32_t b) const { return strong_successors_.contains(a, b); }
    bool weak_edge_between(std::uint32_t a, std::uint32_t b) const { return weak_successors_.contains(a, b); }
    std::size_t strong_edge_count() const { return strong_successors_.edge_count(); }
    std::size_t weak_edge_count() const { return weak_successors_.edge_count(); }

    std::uint32_t strong_rule_clique_of_rule(std::uint32_t rule_node) const { return clique_of_rule_[rule_node]; }
    std::vector<std::uint32_t> const& strong_rule_clique(std::uint32_t index) const
    {
        return strong_rule_cliques_[index];
    }
    std::size_t strong_rule_clique_count() const { return strong_rule_cliques_.size(); }
    BitSet const& active_component_guards(unsigned int component, unsigned int state) const
    {
        return active_component_guards_[component][state];
    }

    std::uint32_t node_count() const { return node_count_; }
    std::uint32_t format_node_count() const { return static_cast<std::uint32_t>(first_rule_node_.size()); }
    std::uint32_t component_event_guard_offset() const { return guard_offset_; }
    HighLevelMachine const* machine() const { return machine_; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        Machine* machine = const_cast<HighLevelMachine*>(machine_);
        archive << machine << first_rule_node_ << guard_node_of_event_ << event_of_guard_node_ << guard_offset_
                << node_count_;
        for (NodeAdjacencyList const* list : archive_order())
            archive << *list;
        archive << clique_of_rule_ << strong_rule_cliques_ << active_component_guards_;
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        Machine* machine = nullptr;
        archive >> machine;
        machine_ = machine == nullptr ? nullptr : machine->view_as_high_level_machine();
        archive >> first_rule_node_ >> guard_node_of_event_ >> event_of_guard_node_ >> guard_offset_ >> node_count_;
        for (NodeAdjacencyList* list : archive_order())
            archive >> *list;
        archive >> clique_of_rule_ >> strong_rule_cliques_ >> active_component_guards_;
        check_loaded();
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    // The nine lists in the order archives hold them.
    std::vector<NodeAdjacencyList const*> archive_order() const;
    std::vector<NodeAdjacencyList*> archive_order();
    // Raises the archive error unless a loaded graph is finalised, consistent
    // with its machine and free of out-of-range node numbers.
    void check_loaded() const;

    // The lists in the order finalise handles them.
    std::vector<NodeAdjacencyList*> lists();
    void build_active_component_guards();
    void build_strong_rule_cliques();

    HighLevelMachine const* machine_ = nullptr;
    std::vector<std::uint32_t> first_rule_node_;
    std::unordered_map<ComponentEvent, std::uint32_t> guard_node_of_event_;
    std::unordered_map<std::uint32_t, ComponentEvent> event_of_guard_node_;
    std::uint32_t guard_offset_ = 0;
    std::uint32_t node_count_ = 0;
    NodeAdjacencyList strong_successors_;
    NodeAdjacencyList strong_predecessors_;
    NodeAdjacencyList weak_successors_;
    NodeAdjacencyList weak_predecessors_;
    NodeAdjacencyList rule_successors_of_rule_;
    NodeAdjacencyList rule_predecessors_of_rule_;
    NodeAdjacencyList guard_successors_of_rule_;
    NodeAdjacencyList rule_successors_of_guard_;
    NodeAdjacencyList guard_predecessors_of_rule_;
    std::vector<std::uint32_t> clique_of_rule_;
    std::deque<std::vector<std::uint32_t>> strong_rule_cliques_;
    std::vector<std::vector<BitSet>> active_component_guards_;
};

std::ostream& operator<<(std::ostream& stream, GlobalDependencyGraph const& graph);

} // namespace Corvane::POR
