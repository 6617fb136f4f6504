#pragma once

// A machine that is only node shapes, for tests of packing and of tables keyed
// by packed nodes: its nodes are high-level nodes of the shapes given.

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "lts/high_level_node.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"

namespace Corvane::Testing {

// A machine of high-level nodes whose shapes are given directly.
class ShapedMachine : public Machine {
public:
    explicit ShapedMachine(std::vector<std::vector<unsigned int>> shapes) : shapes_(std::move(shapes)) {}

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override { return shapes_; }
    std::unique_ptr<Node> node_for_unpacking() const override { return std::make_unique<HighLevelNode>(capacity()); }
    std::unique_ptr<Node> root_node() const override { return node_for_unpacking(); }
    bool initials_are_min_acceptances() const override { return true; }
    bool has_divergence_markings() const override { return false; }
    bool is_explicitly_divergent(Node const&) const override { return false; }
    BitSet alphabet(bool) const override { return {}; }
    std::unique_ptr<MachineAccessor> new_accessor(Properties) const override { return nullptr; }

    unsigned int capacity() const
    {
        std::size_t largest = 0;
        for (auto const& shape : shapes_)
            largest = std::max(largest, shape.size());
        return static_cast<unsigned int>(largest);
    }

    // A node of the shape with random states within the shape's maxima.
    HighLevelNode random_node(std::mt19937& random) const
    {
        unsigned int shape = std::uniform_int_distribution<unsigned int>(0, shapes_.size() - 1)(random);
        HighLevelNode node(capacity());
        node.set_format(shape, static_cast<unsigned int>(shapes_[shape].size()));
        for (unsigned int i = 0; i < shapes_[shape].size(); ++i)
            node.set_state(i, std::uniform_int_distribution<unsigned int>(0, shapes_[shape][i])(random));
        return node;
    }

private:
    std::vector<std::vector<unsigned int>> shapes_;
};

} // namespace Corvane::Testing
