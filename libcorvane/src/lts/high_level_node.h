#pragma once

#include <cstdint>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/throw_exception.hpp>

#include "lts/node.h"
#include "runtime/archive_input.h"
#include "runtime/fatal_error.h"

namespace Corvane {

// The state of a high-level machine: its format and the states of the components
// that the format switches on, in the format's order. Only the first (used count)
// entries carry meaning; entries beyond may be zero or stale. Assignment between
// nodes of equal capacity keeps the array, so one node can be reused across states.
class HighLevelNode final : public Node {
public:
    HighLevelNode() = default;
    explicit HighLevelNode(unsigned int capacity);
    HighLevelNode(HighLevelNode const& other);
    ~HighLevelNode() override { delete[] states_; }

    HighLevelNode& operator=(HighLevelNode const& other);
    HighLevelNode& operator=(Node const& other) override { return *this = static_cast<HighLevelNode const&>(other); }

    std::unique_ptr<Node> clone() const override { return std::make_unique<HighLevelNode>(*this); }

    bool operator<(Node const& other) const override;
    bool operator==(Node const& other) const override;
    bool operator!=(Node const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    unsigned int configuration() const override { return format_; }

    void unpack_from_array(PackedIntArrayDescription const& description, void const* array, unsigned int first_field,
                           unsigned int field_count, unsigned int configuration) override
    {
        CORVANE_ASSERT(field_count <= capacity_);
        format_ = configuration;
        used_ = field_count;
        for (unsigned int i = 0; i < field_count; ++i)
            states_[i] = description.read_field(array, first_field + i);
    }
    void pack_into_array(PackedIntArrayDescription const& description, void* array,
                         unsigned int first_field) const override
    {
        for (unsigned int i = 0; i < used_; ++i)
            description.set_field(array, first_field + i, states_[i]);
    }
    // One call of the template's generated code writes every entry; the template
    // already covers the node's fields, so first_field is not used.
    void pack_into_array(PackedIntArrayDescription::MultiFieldTemplate const& field_template, void* array,
                         unsigned int) const override
    {
        field_template.set_fields(array, states_);
    }

    unsigned int capacity() const { return capacity_; }
    unsigned int format_on_component_count() const { return used_; }
    unsigned int format() const { return format_; }
    // Sets the format and the number of entries it switches on (at most the capacity).
    void set_format(unsigned int format, unsigned int on_component_count)
    {
        CORVANE_ASSERT(on_component_count <= capacity_);
        format_ = format;
        used_ = on_component_count;
    }
    unsigned int state(unsigned int i) const { return states_[i]; }
    void set_state(unsigned int i, unsigned int state) { states_[i] = state; }
    unsigned int* states() { return states_; }
    unsigned int const* states() const { return states_; }

    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        archive << boost::serialization::base_object<Node>(*this);
        archive << capacity_ << used_ << format_;
        if (capacity_ != 0)
            archive << boost::serialization::make_array(states_, capacity_);
    }

    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        archive >> boost::serialization::base_object<Node>(*this);
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
        std::uint32_t format = 0;
        archive >> capacity >> used >> format;
        // More entries in use than room for them can only come from corrupt input.
        if (used > capacity)
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        delete[] states_;
        states_ = nullptr;
        capacity_ = 0;
        used_ = 0;
        // The array grows as entries arrive, so a damaged capacity cannot claim
        // more memory than the archive holds.
        archive_input::load_values<Archive, unsigned int>(archive, capacity, [this](std::uint64_t entries) {
            grow_states(static_cast<std::uint32_t>(entries));
            return states_;
        });
        used_ = used;
        format_ = format;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    // Makes room for the given number of entries, keeping the present ones.
    void grow_states(std::uint32_t capacity);

    std::uint32_t capacity_ = 0;
    std::uint32_t used_ = 0;
    std::uint32_t format_ = 0;
    unsigned int* states_ = nullptr;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::HighLevelNode, "Corvane::HighLevelNode")
