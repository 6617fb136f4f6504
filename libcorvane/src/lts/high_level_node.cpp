/*
 * Copies, compares and hashes nodes whose array has capacity_ slots but only used_ meaningful
 * entries. Copying between nodes carries over just the used prefix, and comparison and hashing
 * read nothing past it, so stale entries left by reuse cannot influence a result. The node owns
 * its array, and zero capacity goes with a null pointer.
 */
#include "lts/high_level_node.h"

#include <algorithm>
#include <cstring>

#include "runtime/hash.h"

namespace Corvane {

HighLevelNode::HighLevelNode(unsigned int capacity)
    : capacity_(capacity), states_(capacity == 0 ? nullptr : new unsigned int[capacity]())
{}

HighLevelNode::HighLevelNode(HighLevelNode const& other)
    : Node(other), capacity_(other.capacity_), used_(other.used_), format_(other.format_),
      states_(other.capacity_ == 0 ? nullptr : new unsigned int[other.capacity_]())
{
    std::copy_n(other.states_, other.used_, states_);
}

HighLevelNode& HighLevelNode::operator=(HighLevelNode const& other)
{
    if (this == &other)
        return *this;
    if (capacity_ != other.capacity_) {
        // Allocating before the delete leaves the node intact if new throws.
        unsigned int* fresh = other.capacity_ == 0 ? nullptr : new unsigned int[other.capacity_]();
        delete[] states_;
        states_ = fresh;
        capacity_ = other.capacity_;
    }
    used_ = other.used_;
    format_ = other.format_;
    std::copy_n(other.states_, other.used_, states_);
    return *this;
}

void HighLevelNode::grow_states(std::uint32_t capacity)
{
    auto* grown = new unsigned int[capacity]();
    // Copies the whole old capacity, so the new one must not be smaller.
    std::copy_n(states_, capacity_, grown);
    delete[] states_;
    states_ = grown;
    capacity_ = capacity;
}

bool HighLevelNode::operator==(Node const& other) const
{
    auto const& node = static_cast<HighLevelNode const&>(other);
    // Only this node's count bounds the comparison, so equal formats must imply equal counts.
    return format_ == node.format_ &&
           (used_ == 0 || std::memcmp(states_, node.states_, std::size_t{used_} * sizeof(unsigned int)) == 0);
}

bool HighLevelNode::operator<(Node const& other) const
{
    auto const& node = static_cast<HighLevelNode const&>(other);
    if (format_ != node.format_)
        return format_ < node.format_;
    return std::lexicographical_compare(states_, states_ + used_, node.states_, node.states_ + node.used_);
}

std::uint64_t HighLevelNode::hash_code() const
{
    return std::uint64_t{format_} ^ hash_bytes(states_, std::size_t{used_} * sizeof(unsigned int));
}

} // namespace Corvane
