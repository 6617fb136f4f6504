#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lts/lazy_field_template.h"
#include "lts/node.h"
#include "lts/packed_int_array_description.h"

namespace Corvane {

class Machine;

// Packs the nodes of one machine into whole 64-bit words and back. Every bit
// that no field uses is 0, so packed nodes compare and hash as raw words. With
// several node shapes, field 0 holds the shape number at the top of word 0.
// Immutable after construction: any number of threads may use it at once.
class NodePacker {
public:
    explicit NodePacker(Machine const& machine);
    ~NodePacker();

    NodePacker(NodePacker const&) = delete;
    NodePacker& operator=(NodePacker const&) = delete;

    // Writes the node into the array and returns its packed size in bytes.
    unsigned int pack_node(Node const& node, void* array) const;
    // The node must come from the machine's node_for_unpacking.
    void unpack_node(void const* array, Node& node) const;

    unsigned int bytes_required_for_node(Node const& node) const { return shapes_[node.configuration()].size; }
    unsigned int bytes_required_for_node(void const* array) const { return shapes_[shape_of(array)].size; }

    // The packed sizes of all shapes, ascending, without duplicates.
    std::vector<unsigned int> used_array_sizes() const;
    unsigned int maximum_wasted_space() const;

    PackedIntArrayDescription const& description(unsigned int shape) const { return *shapes_[shape].description; }

    // Equality of packed nodes, for hash tables keyed on them.
    class PackedNodeComparator {
    public:
        explicit PackedNodeComparator(NodePacker const& packer) : packer_(packer) {}
        bool operator()(void const* a, void const* b) const;

    private:
        NodePacker const& packer_;
    };

    // The byte hash of a packed node, shape number and zero bits included.
    class PackedNodeHasher {
    public:
        explicit PackedNodeHasher(NodePacker const& packer) : packer_(packer) {}
        std::uint64_t operator()(void const* array) const;

    private:
        NodePacker const& packer_;
    };

private:
    struct Shape {
        std::unique_ptr<PackedIntArrayDescription> description;
        std::unique_ptr<LazyFieldTemplate> node_template;
        unsigned int first_node_field;
        unsigned int node_field_count;
        unsigned int size;
    };

    unsigned int shape_of(void const* array) const
    {
        return several_shapes_ ? shapes_[0].description->read_field(array, 0) : 0;
    }

    std::vector<Shape> shapes_;
    bool several_shapes_;
};

// The sorted distinct values of a list of packed sizes.
std::vector<unsigned int> distinct_sizes(std::vector<unsigned int> sizes);

} // namespace Corvane
