#pragma once

#include "lts/fixed_array.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvane {

class GeneratedFieldSetter;

// Where each unsigned field of a packed node lives in an array of 64-bit words.
// Fields are laid out once, best fit, never straddling a word; each word is filled
// from bit 63 downwards in placement order. Immutable after construction, so any
// number of threads may read and write arrays through one description at once.
class PackedIntArrayDescription {
public:
    class MultiFieldTemplate;

    // One field per entry of maximum_values. The fields listed in placed_first
    // (each at most once) are placed before all others, in the listed order.
    PackedIntArrayDescription(std::vector<unsigned int> const& maximum_values,
                              std::vector<unsigned int> const& placed_first);

    PackedIntArrayDescription(PackedIntArrayDescription const&) = delete;
    PackedIntArrayDescription& operator=(PackedIntArrayDescription const&) = delete;

    // The value must fit the field's width; it is not masked.
    void set_field(void* array, unsigned int field, unsigned int value) const
    {
        Placement const& placement = placements_[field];
        std::uint64_t& word = static_cast<std::uint64_t*>(array)[placement.word];
        word = (word & ~placement.mask) | (std::uint64_t(value) << placement.shift);
    }

    unsigned int read_field(void const* array, unsigned int field) const
    {
        Placement const& placement = placements_[field];
        std::uint64_t word = static_cast<std::uint64_t const*>(array)[placement.word];
        return static_cast<unsigned int>((word & placement.mask) >> placement.shift);
    }

    // Bytes of a packed array: 8 per word.
    unsigned int required_array_size() const { return required_array_size_; }
    unsigned int word_count() const { return word_count_; }
    unsigned int field_count() const { return field_count_; }
    // Bits of a packed array that no field uses.
    unsigned int wasted_space() const;

    unsigned int word_of_field(unsigned int field) const { return placements_[field].word; }
    unsigned int shift_of_field(unsigned int field) const { return placements_[field].shift; }
    unsigned int width_of_field(unsigned int field) const { return placements_[field].width; }
    std::uint64_t mask_of_field(unsigned int field) const { return placements_[field].mask; }
    // The fields of word 0 in placement order, then those of word 1, and so on.
    FixedArray<unsigned int> const& fields_in_word_order() const { return fields_in_word_order_; }

    // A setter for fields first .. first + count - 1, compiled before it is returned.
    std::unique_ptr<MultiFieldTemplate> template_for_fields(unsigned int first, unsigned int count) const;
    void set_fields_using_template(unsigned long* words, MultiFieldTemplate* field_template,
                                   unsigned int const* values) const;

private:
    struct Placement {
        std::uint64_t mask;
        std::uint32_t word;
        std::uint32_t shift;
        std::uint32_t width;
    };

    unsigned int required_array_size_ = 0;
    unsigned int word_count_ = 0;
    unsigned int field_count_ = 0;
    // Word, shift, width and mask of a field side by side: one cache line per field.
    FixedArray<Placement> placements_;
    FixedArray<unsigned int> fields_in_word_order_;
};

// Writes a run of consecutive fields of one description in a single call of
// machine code generated for exactly those fields: per touched word one load,
// one AND with a constant keep mask, one OR of the pre-shifted values, one store.
// When code generation fails the template writes the fields one by one instead,
// giving the same bytes.
class PackedIntArrayDescription::MultiFieldTemplate {
public:
    // The description must outlive the template.
    MultiFieldTemplate(PackedIntArrayDescription const& description, unsigned int first, unsigned int count);
    ~MultiFieldTemplate();

    MultiFieldTemplate(MultiFieldTemplate const&) = delete;
    MultiFieldTemplate& operator=(MultiFieldTemplate const&) = delete;

    // Field first + i is set to values[i]; every other bit of the array keeps its value.
    void set_fields(void* words, unsigned int const* values) const
    {
        if (entry_point_ != nullptr)
            entry_point_(static_cast<std::uint64_t*>(words), values);
        else
            set_fields_field_by_field(words, values);
    }

    // The reference behaviour of set_fields: set_field of the description for
    // each covered field in turn.
    void set_fields_field_by_field(void* words, unsigned int const* values) const;

    PackedIntArrayDescription const& field_description() const { return description_; }
    unsigned int first_field() const { return first_; }
    unsigned int field_count() const { return count_; }
    // False when code generation failed and set_fields writes field by field.
    bool uses_generated_code() const { return entry_point_ != nullptr; }

    // Per word that holds a covered field (increasing word index): the word, the
    // complement of the union of the covered fields' masks in it, and the covered
    // fields in the description's word order.
    std::vector<unsigned int> const& bucket_words() const { return bucket_words_; }
    std::vector<std::uint64_t> const& keep_masks() const { return keep_masks_; }
    std::vector<std::vector<unsigned int>> const& bucket_fields() const { return bucket_fields_; }

private:
    using EntryPoint = void (*)(std::uint64_t*, unsigned int const*);

    void compute_buckets(unsigned int count);
    void compile_llvm_function();

    PackedIntArrayDescription const& description_;
    unsigned int first_;
    unsigned int count_ = 0;
    std::vector<unsigned int> bucket_words_;
    std::vector<std::uint64_t> keep_masks_;
    std::vector<std::vector<unsigned int>> bucket_fields_;
    std::unique_ptr<GeneratedFieldSetter> code_;
    EntryPoint entry_point_ = nullptr;
};

} // namespace Corvane
