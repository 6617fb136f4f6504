#pragma once

#include <memory>
#include <vector>

#include "lts/lazy_field_template.h"
#include "lts/node.h"
#include "lts/packed_int_array_description.h"

namespace Corvane {

class Machine;

// Packs a (specification, implementation) node pair of two machines into one
// array: field 0 names the pair of shapes (written only when there are at
// least two), then the first node's fields, then the second node's.
class NodePairPacker {
public:
    NodePairPacker(Machine const& first, Machine const& second);
    ~NodePairPacker();

    NodePairPacker(NodePairPacker const&) = delete;
    NodePairPacker& operator=(NodePairPacker const&) = delete;

    unsigned int pack_nodes(Node const& first, Node const& second, void* array) const;
    void unpack_nodes(void const* array, Node& first, Node& second) const;

    std::vector<unsigned int> used_array_sizes() const;
    unsigned int maximum_wasted_space() const;
    std::size_t pair_shape_count() const { return shapes_.size(); }
    PackedIntArrayDescription const& description(unsigned int pair_shape) const
    {
        return *shapes_[pair_shape].description;
    }

private:
    // Members go in reverse order: the templates before the description they were made from.
    struct PairShape {
        std::unique_ptr<PackedIntArrayDescription> description;
        std::unique_ptr<LazyFieldTemplate> first_template;
        std::unique_ptr<LazyFieldTemplate> second_template;
        unsigned int first_field_of_first;
        unsigned int first_field_of_second;
        unsigned int first_shape;
        unsigned int second_shape;
        unsigned int first_field_count;
        unsigned int second_field_count;
    };

    std::vector<PairShape> shapes_;
    unsigned int second_shape_count_;
};

} // namespace Corvane
