/*
 * Copies node pairs deeply by cloning each node that is present, so no two pairs share a node.
 */
#include "lts/node_pair.h"

namespace Corvane {

namespace {

std::unique_ptr<Node> clone_of(std::unique_ptr<Node> const& node)
{
    return node == nullptr ? nullptr : node->clone();
}

} // namespace

NodePair::NodePair(NodePair const& other) : first(clone_of(other.first)), second(clone_of(other.second))
{}

NodePair& NodePair::operator=(NodePair const& other)
{
    if (this != &other) {
        first = clone_of(other.first);
        second = clone_of(other.second);
    }
    return *this;
}

NodePairWithTag& NodePairWithTag::operator=(NodePairWithTag const& other)
{
    // The qualified call runs the base's own assignment; a virtual one would come back here
    // through the override.
    NodePair::operator=(other);
    tag = other.tag;
    return *this;
}

} // namespace Corvane
