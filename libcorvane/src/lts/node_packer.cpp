/*
 * Turns the nodes of one machine into word arrays and back, using one layout for each node shape
 * the machine reports. The constructor builds the layouts once; packing then picks one by the
 * node's configuration, and unpacking by the number stored in the array. Size lookup, equality and
 * hashing of packed nodes go through that same number, so they work from the array alone, without
 * the node.
 */
#include "lts/node_packer.h"

#include <algorithm>
#include <cstring>

#include "lts/machine.h"
#include "runtime/hash.h"

namespace Corvane {

NodePacker::NodePacker(Machine const& machine)
{
    std::vector<std::vector<unsigned int>> maxima = machine.node_packed_array_fields();
    several_shapes_ = maxima.size() > 1;
    shapes_.reserve(maxima.size());
    for (auto const& shape_maxima : maxima) {
        std::vector<unsigned int> fields;
        std::vector<unsigned int> placed_first;
        if (several_shapes_) {
            // The shape number goes first so that it takes the same bits in every shape.
            fields.push_back(static_cast<unsigned int>(maxima.size() - 1));
            // Field 0 is the one to place ahead of the rest. With three shapes its maximum is 2,
            // for the numbers 0 to 2.
            placed_first.push_back(0);
        }
        fields.insert(fields.end(), shape_maxima.begin(), shape_maxima.end());
        Shape shape;
        shape.description = std::make_unique<PackedIntArrayDescription>(fields, placed_first);
        shape.first_node_field = several_shapes_ ? 1 : 0;
        shape.node_field_count = static_cast<unsigned int>(shape_maxima.size());
        // Made from the description on the heap, whose address stays the same when the shape is
        // moved into the list.
        shape.node_template =
            std::make_unique<LazyFieldTemplate>(*shape.description, shape.first_node_field, shape.node_field_count);
        shape.size = shape.description->required_array_size();
        shapes_.push_back(std::move(shape));
    }
}

NodePacker::~NodePacker() = default;

unsigned int NodePacker::pack_node(Node const& node, void* array) const
{
    // With one shape every node has configuration 0: no call to ask it.
    unsigned int const number = several_shapes_ ? node.configuration() : 0;
    Shape const& shape = shapes_[number];
    // Arrays are whole words, mostly a few of them, packed once per
    // transition: zeroed inline rather than through a call.
    if (shape.size <= 32) {
        auto* bytes = static_cast<unsigned char*>(array);
        std::uint64_t const zero = 0;
        // Entered at the word count, the cases fall through to the first word: a size of 24 gives
        // 3 and clears bytes 16 to 23, then 8 to 15, then 0 to 7.
        switch (shape.size / 8) {
        case 4: std::memcpy(bytes + 24, &zero, 8); [[fallthrough]];
        case 3: std::memcpy(bytes + 16, &zero, 8); [[fallthrough]];
        case 2: std::memcpy(bytes + 8, &zero, 8); [[fallthrough]];
        case 1: std::memcpy(bytes, &zero, 8); break;
        default: break;
        }
    } else {
        std::memset(array, 0, shape.size);
    }
    // This must follow the zeroing, which would wipe the number out.
    if (several_shapes_)
        shape.description->set_field(array, 0, number);
    node.pack_into_array(shape.node_template->get(), array, shape.first_node_field);
    return shape.size;
}

void NodePacker::unpack_node(void const* array, Node& node) const
{
    unsigned int number = shape_of(array);
    Shape const& shape = shapes_[number];
    node.unpack_from_array(*shape.description, array, shape.first_node_field, shape.node_field_count, number);
}

std::vector<unsigned int> NodePacker::used_array_sizes() const
{
    std::vector<unsigned int> sizes;
    for (Shape const& shape : shapes_)
        sizes.push_back(shape.size);
    return distinct_sizes(std::move(sizes));
}

unsigned int NodePacker::maximum_wasted_space() const
{
    unsigned int wasted = 0;
    for (Shape const& shape : shapes_)
        wasted = std::max(wasted, shape.description->wasted_space());
    return wasted;
}

bool NodePacker::PackedNodeComparator::operator()(void const* a, void const* b) const
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    // Unequal sizes settle the matter before memcmp could read past the shorter array. Shapes of
    // equal size still differ in the shape number within the compared bytes.
    unsigned int size = packer_.bytes_required_for_node(a);
    if (size != packer_.bytes_required_for_node(b))
        return false;
    return std::memcmp(a, b, size) == 0;
}

std::uint64_t NodePacker::PackedNodeHasher::operator()(void const* array) const
{
    return hash_bytes(array, packer_.bytes_required_for_node(array));
}

std::vector<unsigned int> distinct_sizes(std::vector<unsigned int> sizes)
{
    std::sort(sizes.begin(), sizes.end());
    // std::unique drops only neighbouring repeats, hence the sort first: 16, 8, 16 becomes 8, 16.
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

} // namespace Corvane
