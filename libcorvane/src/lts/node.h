#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/unique_ptr.hpp>

#include "lts/packed_int_array_description.h"
#include "runtime/archive_input.h"

namespace Corvane {

// One state of a machine, held as a value with one owner. Comparison, assignment
// and packing are defined only between nodes of one machine, which share a class:
// the other node is taken to be of this node's class without a check.
class Node {
public:
    virtual ~Node() = default;

    virtual std::unique_ptr<Node> clone() const = 0;
    virtual Node& operator=(Node const& other) = 0;
    virtual bool operator<(Node const& other) const = 0;
    virtual bool operator==(Node const& other) const = 0;
    virtual bool operator!=(Node const& other) const = 0;
    virtual std::uint64_t hash_code() const = 0;

    // Reads the node's value from fields first_field .. first_field + field_count - 1.
    virtual void unpack_from_array(PackedIntArrayDescription const& description, void const* array,
                                   unsigned int first_field, unsigned int field_count, unsigned int configuration) = 0;
    // Writes the node's value field by field, starting at first_field.
    virtual void pack_into_array(PackedIntArrayDescription const& description, void* array,
                                 unsigned int first_field) const = 0;
    // Writes the node's value through a template that covers its fields.
    virtual void pack_into_array(PackedIntArrayDescription::MultiFieldTemplate const& field_template, void* array,
                                 unsigned int first_field) const = 0;
    // The node's shape: selects its packed layout.
    virtual unsigned int configuration() const = 0;

protected:
    Node() = default;
    Node(Node const&) = default;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive&, unsigned int)
    {}
};

// Clones every node of the list, in order; a null element stays null.
template <typename T>
std::vector<std::unique_ptr<T>> clone(std::vector<std::unique_ptr<T>> const& nodes)
{
    std::vector<std::unique_ptr<T>> copies;
    copies.reserve(nodes.size());
    for (auto const& node : nodes)
        copies.push_back(node == nullptr ? nullptr : node->clone());
    return copies;
}

// A list of owned nodes travels as its element count (8 bytes, no element
// version) followed by each node as a polymorphic pointer.
template <class Archive>
void save(Archive& archive, std::vector<std::unique_ptr<Node>> const& nodes, unsigned int)
{
    boost::serialization::collection_size_type count(nodes.size());
    archive << count;
    for (auto const& node : nodes)
        archive << node;
}

template <class Archive>
void load(Archive& archive, std::vector<std::unique_ptr<Node>>& nodes, unsigned int)
{
    boost::serialization::collection_size_type count;
    archive >> count;
    nodes.clear();
    // The list grows as nodes arrive: a damaged count ends in a short read.
    nodes.reserve(std::min<std::size_t>(count, archive_input::first_step_bytes / sizeof(void*)));
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_ptr<Node> node;
        archive_input::load_unique(archive, node, "a node");
        nodes.push_back(std::move(node));
    }
}

template <class Archive>
void serialize(Archive& archive, std::vector<std::unique_ptr<Node>>& nodes, unsigned int version)
{
    boost::serialization::split_free(archive, nodes, version);
}

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::Node)
BOOST_CLASS_EXPORT_KEY2(Corvane::Node, "Corvane::Node")
