/*
 * Packs two nodes, one from each of two machines, into a single array and restores them. The
 * constructor lays out every combination of a first and a second shape, and the position of a
 * combination in the list is the index that packing computes and stores in field 0. Unpacking
 * reads that index back to find where each node's fields lie and which configuration to hand each
 * node.
 */
#include "lts/node_pair_packer.h"

#include <algorithm>
#include <cstring>

#include "lts/machine.h"
#include "lts/node_packer.h"

namespace Corvane {

NodePairPacker::NodePairPacker(Machine const& first, Machine const& second)
{
    std::vector<std::vector<unsigned int>> first_shapes = first.node_packed_array_fields();
    std::vector<std::vector<unsigned int>> second_shapes = second.node_packed_array_fields();
    second_shape_count_ = static_cast<unsigned int>(second_shapes.size());
    std::size_t pair_count = first_shapes.size() * second_shapes.size();
    // Without the test for 0, the subtraction would wrap around when a machine reports no shapes.
    unsigned int largest_index = pair_count == 0 ? 0 : static_cast<unsigned int>(pair_count - 1);
    // One bit even for a single pair shape: the field is there, and stays 0.
    unsigned int index_maximum = std::max(largest_index, 1u);
    shapes_.reserve(pair_count);
    // The second shape varies fastest, and pack_nodes relies on this order to compute an index.
    // With 2 first and 3 second shapes, the pair (1, 2) lands at 1 * 3 + 2 = 5, the last of six.
    for (std::size_t s1 = 0; s1 < first_shapes.size(); ++s1) {
        for (std::size_t s2 = 0; s2 < second_shapes.size(); ++s2) {
            std::vector<unsigned int> fields{index_maximum};
            fields.insert(fields.end(), first_shapes[s1].begin(), first_shapes[s1].end());
            fields.insert(fields.end(), second_shapes[s2].begin(), second_shapes[s2].end());
            PairShape shape;
            shape.description = std::make_unique<PackedIntArrayDescription>(fields, std::vector<unsigned int>{0});
            shape.first_shape = static_cast<unsigned int>(s1);
            shape.second_shape = static_cast<unsigned int>(s2);
            shape.first_field_count = static_cast<unsigned int>(first_shapes[s1].size());
            shape.second_field_count = static_cast<unsigned int>(second_shapes[s2].size());
            shape.first_field_of_first = 1;
            // The second node's fields follow the first's: if the first has 4, they are fields 1
            // to 4 and the second's begin at 5.
            shape.first_field_of_second = 1 + shape.first_field_count;
            shape.first_template = std::make_unique<LazyFieldTemplate>(*shape.description, 1, shape.first_field_count);
            shape.second_template = std::make_unique<LazyFieldTemplate>(
                *shape.description, shape.first_field_of_second, shape.second_field_count);
            shapes_.push_back(std::move(shape));
        }
    }
}

NodePairPacker::~NodePairPacker() = default;

unsigned int NodePairPacker::pack_nodes(Node const& first, Node const& second, void* array) const
{
    unsigned int index = first.configuration() * second_shape_count_ + second.configuration();
    PairShape const& shape = shapes_[index];
    unsigned int size = shape.description->required_array_size();
    // Clears the whole array first, so that bits no field covers do not keep what the buffer held
    // before.
    std::memset(array, 0, size);
    if (shapes_.size() >= 2)
        shape.description->set_field(array, 0, index);
    first.pack_into_array(shape.first_template->get(), array, shape.first_field_of_first);
    second.pack_into_array(shape.second_template->get(), array, shape.first_field_of_second);
    return size;
}

void NodePairPacker::unpack_nodes(void const* array, Node& first, Node& second) const
{
    // The index has to be read before the layout is known, so the first layout stands in for all
    // of them: field 0 has the same maximum and is placed first in each.
    unsigned int index = shapes_.size() >= 2 ? shapes_[0].description->read_field(array, 0) : 0;
    PairShape const& shape = shapes_[index];
    // Each node receives its own machine's shape number as its configuration, not the combined
    // index.
    first.unpack_from_array(*shape.description, array, shape.first_field_of_first, shape.first_field_count,
                            shape.first_shape);
    second.unpack_from_array(*shape.description, array, shape.first_field_of_second, shape.second_field_count,
                             shape.second_shape);
}

std::vector<unsigned int> NodePairPacker::used_array_sizes() const
{
    std::vector<unsigned int> sizes;
    for (PairShape const& shape : shapes_)
        sizes.push_back(shape.description->required_array_size());
    // Different pairs of shapes can need the same size, so repeats are removed.
    return distinct_sizes(std::move(sizes));
}

unsigned int NodePairPacker::maximum_wasted_space() const
{
    unsigned int wasted = 0;
    for (PairShape const& shape : shapes_)
        wasted = std::max(wasted, shape.description->wasted_space());
    return wasted;
}

} // namespace Corvane
