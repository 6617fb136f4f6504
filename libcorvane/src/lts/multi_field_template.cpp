/*
 * Sets a run of consecutive fields in a packed array of words, with the fields grouped by the word
 * that holds them. Construction first sorts the fields into buckets, one per word, and then hands
 * the object to the code generator, so the buckets must be complete by that point. If no code can
 * be had, the object remains usable through the field-by-field setter.
 */
#include "lts/generated_field_setter.h"
#include "lts/packed_int_array_description.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace Corvane {

using MultiFieldTemplate = PackedIntArrayDescription::MultiFieldTemplate;

MultiFieldTemplate::MultiFieldTemplate(PackedIntArrayDescription const& description, unsigned int first,
                                       unsigned int count)
    : description_(description), first_(first)
{
    compute_buckets(count);
    compile_llvm_function();
}

MultiFieldTemplate::~MultiFieldTemplate() = default;

void MultiFieldTemplate::set_fields_field_by_field(void* words, unsigned int const* values) const
{
    for (unsigned int i = 0; i < count_; ++i)
        description_.set_field(words, first_ + i, values[i]);
}

void MultiFieldTemplate::compute_buckets(unsigned int count)
{
    count_ = count;
    for (unsigned int field : description_.fields_in_word_order()) {
        // The first test also keeps the unsigned subtraction from wrapping round.
        if (field < first_ || field - first_ >= count)
            continue;
        unsigned int word = description_.word_of_field(field);
        // Fields of one word arrive together, so a change of word opens a new bucket. Its mask
        // starts with every bit kept, and each field clears its own bits: fields with masks 0x0F
        // and 0xF0 leave ~0xFF.
        if (bucket_words_.empty() || bucket_words_.back() != word) {
            bucket_words_.push_back(word);
            keep_masks_.push_back(~std::uint64_t(0));
            bucket_fields_.emplace_back();
        }
        keep_masks_.back() &= ~description_.mask_of_field(field);
        bucket_fields_.back().push_back(field);
    }
}

void MultiFieldTemplate::compile_llvm_function()
{
    std::string error;
    code_ = GeneratedFieldSetter::generate(*this, GeneratedFieldSetter::unique_function_name(), error);
    if (code_ != nullptr) {
        entry_point_ = code_->entry_point();
        return;
    }
    // The field-by-field setter writes the same bytes, only more slowly: say so
    // once and carry on.
    static std::once_flag reported;
    std::call_once(reported, [&error] {
        std::cerr << "Warning: node-packing code could not be generated, nodes are packed field by field: " << error
                  << std::endl;
    });
}

} // namespace Corvane
