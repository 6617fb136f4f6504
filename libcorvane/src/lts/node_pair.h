#pragma once

#include <cstdint>
#include <memory>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/split_member.hpp>

#include "lts/node.h"
#include "runtime/archive_input.h"

namespace Corvane {

// A (SPEC, implementation) pair of owned nodes; either may be null.
class NodePair {
public:
    NodePair() = default;
    NodePair(Node const& first_node, Node const& second_node) : first(first_node.clone()), second(second_node.clone())
    {}
    NodePair(NodePair const& other);
    // Members go in reverse order: the second node is released before the first.
    virtual ~NodePair() = default;
    virtual NodePair& operator=(NodePair const& other);
    virtual std::unique_ptr<NodePair> clone() const { return std::make_unique<NodePair>(*this); }

    std::unique_ptr<Node> first; // the node of the SPEC side of a refinement
    std::unique_ptr<Node> second; // the implementation's node

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        archive << first;
        archive << second;
    }
    // Each node has this pair as its one owner.
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        archive_input::load_unique(archive, first, "a node of a node pair");
        archive_input::load_unique(archive, second, "a node of a node pair");
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// A node pair with the 64-bit tag that explorers carry with it.
class NodePairWithTag : public NodePair {
public:
    NodePairWithTag() = default;
    NodePairWithTag(Node const& first_node, Node const& second_node, unsigned long tag_value)
        : NodePair(first_node, second_node), tag(tag_value)
    {}
    NodePairWithTag(NodePairWithTag const& other) = default;
    NodePairWithTag& operator=(NodePairWithTag const& other);
    // The source must be a NodePairWithTag.
    NodePairWithTag& operator=(NodePair const& other) override
    {
        return *this = static_cast<NodePairWithTag const&>(other);
    }
    std::unique_ptr<NodePair> clone() const override { return std::make_unique<NodePairWithTag>(*this); }

    std::uint64_t tag = 0;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<NodePair>(*this);
        archive& tag;
    }
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::NodePair, "Corvane::NodePair")
BOOST_CLASS_EXPORT_KEY2(Corvane::NodePairWithTag, "Corvane::NodePairWithTag")
