/*
 * Wraps one state number in the Node interface, so code written against Node can copy, order,
 * hash, pack and archive it. Methods taking a Node cast it unchecked to IntNode, so both sides
 * must be of this class. In a packed array the state fills exactly one field, and the
 * configuration is the constant 0.
 */
#pragma once

#include <boost/serialization/base_object.hpp>

#include "lts/node.h"

namespace Corvane {

// The state of an explicit machine: one state number. Explicit machines have one shape.
class IntNode final : public Node {
public:
    // Stands for "no state" in tables indexed by state number.
    static constexpr unsigned int BadState = 0xFFFFFFFFu;

    IntNode() = default;
    explicit IntNode(unsigned int state) : state_(state) {}
    IntNode(IntNode const& other) : Node(other), state_(other.state_) {}

    IntNode& operator=(IntNode const& other)
    {
        state_ = other.state_;
        return *this;
    }
    // The cast selects the IntNode overload above; without it this operator would call itself
    // endlessly.
    IntNode& operator=(Node const& other) override { return *this = static_cast<IntNode const&>(other); }

    std::unique_ptr<Node> clone() const override { return std::make_unique<IntNode>(*this); }

    bool operator<(Node const& other) const override { return state_ < static_cast<IntNode const&>(other).state_; }
    bool operator==(Node const& other) const override { return state_ == static_cast<IntNode const&>(other).state_; }
    bool operator!=(Node const& other) const override { return state_ != static_cast<IntNode const&>(other).state_; }
    // The state number is its own hash, so different states give different codes.
    std::uint64_t hash_code() const override { return state_; }
    unsigned int configuration() const override { return 0; }

    // Field count and configuration are ignored, since one field holds everything.
    void unpack_from_array(PackedIntArrayDescription const& description, void const* array, unsigned int first_field,
                           unsigned int, unsigned int) override
    {
        state_ = description.read_field(array, first_field);
    }
    void pack_into_array(PackedIntArrayDescription const& description, void* array,
                         unsigned int first_field) const override
    {
        description.set_field(array, first_field, state_);
    }
    // A single field: written with set_field, never through generated code.
    void pack_into_array(PackedIntArrayDescription::MultiFieldTemplate const& field_template, void* array,
                         unsigned int first_field) const override
    {
        field_template.field_description().set_field(array, first_field, state_);
    }

    unsigned int state() const { return state_; }
    void set_state(unsigned int state) { state_ = state; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        // Saving and loading share this order, base first, so changing it breaks existing
        // archives.
        archive& boost::serialization::base_object<Node>(*this);
        archive& state_;
    }

    unsigned int state_ = 0;
};

} // namespace Corvane

// The key string identifies the class when it is archived through a Node pointer.
BOOST_CLASS_EXPORT_KEY2(Corvane::IntNode, "Corvane::IntNode")
