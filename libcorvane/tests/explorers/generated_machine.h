#pragma once

// Machines generated for the explorer tests: a state space given by successor
// lists (grids, random graphs), whose nodes pack into keys of one or several
// sizes, and the reference breadth-first search the explorers are checked against.

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node.h"
#include "runtime/fatal_error.h"

namespace Corvane::ExplorerTesting {

using Graph = std::vector<std::vector<std::uint32_t>>;

// A width × height grid: moves right and down, so that state (x, y) is first
// reached in ply x + y + 1.
inline Graph grid(std::uint32_t width, std::uint32_t height)
{
    Graph graph(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            auto& successors = graph[std::size_t{y} * width + x];
            if (x + 1 < width)
                successors.push_back(y * width + x + 1);
            if (y + 1 < height)
                successors.push_back((y + 1) * width + x);
        }
    return graph;
}

// A thin chain of `links` states, each with a move back and one forward,
// where every state at a multiple of `every` fans out instead to `width`
// states (each also with a move back) that all lead to the next link; the
// fan-out at `wide_link` is `wide_width` states wide. Plies of a state or two
// and a few transitions, and now and then a wide one.
inline Graph thin_chain(std::uint32_t links, std::uint32_t every, std::uint32_t width, std::uint32_t wide_link,
                        std::uint32_t wide_width)
{
    Graph graph(links);
    for (std::uint32_t link = 0; link + 1 < links; ++link) {
        if (link > 0)
            graph[link].push_back(link - 1);
        std::uint32_t const fan = link == wide_link ? wide_width : link % every == 0 ? width : 0;
        if (fan == 0) {
            graph[link].push_back(link + 1);
            continue;
        }
        for (std::uint32_t i = 0; i < fan; ++i) {
            auto const state = static_cast<std::uint32_t>(graph.size());
            graph[link].push_back(state);
            graph.push_back({link, link + 1});
        }
    }
    return graph;
}

// States 0 to n - 1, each with up to `degree` random successors (repeats and
// self-loops included); not every state need be reachable.
inline Graph random_graph(std::uint32_t states, std::uint32_t degree, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    Graph graph(states);
    for (auto& successors : graph)
        for (std::uint32_t i = random() % (degree + 1); i > 0; --i)
            successors.push_back(static_cast<std::uint32_t>(random() % states));
    return graph;
}

// The reference: the ply of each state (0 when unreachable; the root is in ply
// 1) and the number of new states of each ply.
struct Reference {
    std::vector<std::uint32_t> ply;
    std::vector<unsigned long> ply_sizes;
    std::vector<unsigned long> ply_transitions; // the puts made while a ply's states are expanded
    std::uint64_t states = 0;
    std::uint64_t transitions = 1; // the root's own put
};

inline Reference breadth_first_search(Graph const& graph)
{
    Reference reference;
    reference.ply.assign(graph.size(), 0);
    std::deque<std::uint32_t> queue{0};
    reference.ply[0] = 1;
    while (!queue.empty()) {
        std::uint32_t const state = queue.front();
        queue.pop_front();
        std::uint32_t const ply = reference.ply[state];
        if (reference.ply_sizes.size() < ply) {
            reference.ply_sizes.push_back(0);
            reference.ply_transitions.push_back(ply == 1 ? 1 : 0);
        }
        ++reference.ply_sizes[ply - 1];
        reference.ply_transitions[ply - 1] += graph[state].size();
        ++reference.states;
        for (std::uint32_t successor : graph[state]) {
            ++reference.transitions;
            if (reference.ply[successor] == 0) {
                reference.ply[successor] = ply + 1;
                queue.push_back(successor);
            }
        }
    }
    return reference;
}

// A state of a generated machine: its number, and its shape, which adds
// padding fields (derived from the number) so that shapes pack to different sizes.
class GeneratedNode final : public Node {
public:
    GeneratedNode(std::uint32_t state, std::uint32_t shape, std::vector<std::uint32_t> const* padding)
        : state_(state), shape_(shape), padding_(padding)
    {}

    std::unique_ptr<Node> clone() const override { return std::make_unique<GeneratedNode>(*this); }
    Node& operator=(Node const& other) override
    {
        auto const& node = static_cast<GeneratedNode const&>(other);
        state_ = node.state_;
        shape_ = node.shape_;
        return *this;
    }
    bool operator<(Node const& other) const override { return state_ < cast(other).state_; }
    bool operator==(Node const& other) const override { return state_ == cast(other).state_; }
    bool operator!=(Node const& other) const override { return state_ != cast(other).state_; }
    std::uint64_t hash_code() const override { return state_; }
    unsigned int configuration() const override { return shape_; }

    void unpack_from_array(PackedIntArrayDescription const& description, void const* array, unsigned int first_field,
                           unsigned int field_count, unsigned int configuration) override
    {
        state_ = description.read_field(array, first_field);
        shape_ = configuration;
        for (unsigned int i = 1; i < field_count; ++i)
            if (description.read_field(array, first_field + i) != padding_value(i))
                panic("a padding field does not match its state");
    }
    void pack_into_array(PackedIntArrayDescription const& description, void* array,
                         unsigned int first_field) const override
    {
        description.set_field(array, first_field, state_);
        for (unsigned int i = 1; i <= (*padding_)[shape_]; ++i)
            description.set_field(array, first_field + i, padding_value(i));
    }
    void pack_into_array(PackedIntArrayDescription::MultiFieldTemplate const& field_template, void* array,
                         unsigned int first_field) const override
    {
        pack_into_array(field_template.field_description(), array, first_field);
    }

    std::uint32_t state() const { return state_; }
    // Becomes another state of the same machine.
    void set_state(std::uint32_t state)
    {
        state_ = state;
        shape_ = static_cast<std::uint32_t>(state % padding_->size());
    }

private:
    static GeneratedNode const& cast(Node const& node) { return static_cast<GeneratedNode const&>(node); }
    std::uint32_t padding_value(unsigned int i) const { return state_ * 2654435761u + i; }

    std::uint32_t state_;
    std::uint32_t shape_;
    std::vector<std::uint32_t> const* padding_;
};

// A machine over a graph, for explorers only: it has no accessors. State s has
// shape s mod (number of shapes); shape k packs padding[k] 32-bit fields besides
// the state number. Padding {0} gives single-word keys.
class GeneratedMachine final : public Machine {
public:
    GeneratedMachine(Graph graph, std::vector<std::uint32_t> padding)
        : graph_(std::move(graph)), padding_(std::move(padding))
    {}

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override
    {
        std::vector<std::vector<unsigned int>> shapes;
        for (std::uint32_t padding : padding_) {
            std::vector<unsigned int> fields{static_cast<unsigned int>(graph_.size() - 1)};
            fields.resize(1 + padding, 0xffffffffu);
            shapes.push_back(fields);
        }
        return shapes;
    }
    std::unique_ptr<Node> node_for_unpacking() const override { return node(0); }
    std::unique_ptr<Node> root_node() const override { return node(0); }
    bool initials_are_min_acceptances() const override { return false; }
    bool has_divergence_markings() const override { return false; }
    bool is_explicitly_divergent(Node const&) const override { return false; }
    BitSet alphabet(bool) const override { return BitSet(); }
    std::unique_ptr<MachineAccessor> new_accessor(Properties) const override { return nullptr; }

    std::unique_ptr<GeneratedNode> node(std::uint32_t state) const
    {
        return std::make_unique<GeneratedNode>(state, static_cast<std::uint32_t>(state % padding_.size()), &padding_);
    }
    Graph const& graph() const { return graph_; }

private:
    Graph graph_;
    std::vector<std::uint32_t> padding_;
};

} // namespace Corvane::ExplorerTesting
