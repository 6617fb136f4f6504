/*
 * Packs a set of bounded unsigned fields into as few 64-bit words as a greedy best-fit pass finds.
 * The constructor fixes the placing order, gives each field a word, shift, width and mask, then
 * flattens the per-word lists into one array. The inline readers and writers in the header rely on
 * these placements, so fields must never overlap or cross a word boundary.
 */
#include "lts/packed_int_array_description.h"

#include "runtime/fatal_error.h"

#include <algorithm>
#include <bit>

namespace Corvane {

namespace {

// The bit length of the largest value, at least one bit.
unsigned int width_for_maximum(unsigned int maximum_value)
{
    // A maximum of 5 gives 3 bits and 8 gives 4. Zero is handled apart because its bit width is 0,
    // which would leave the field with an empty mask.
    return maximum_value == 0 ? 1u : static_cast<unsigned int>(std::bit_width(maximum_value));
}

} // namespace

PackedIntArrayDescription::PackedIntArrayDescription(std::vector<unsigned int> const& maximum_values,
                                                     std::vector<unsigned int> const& placed_first)
    : field_count_(static_cast<unsigned int>(maximum_values.size())), placements_(maximum_values.size()),
      fields_in_word_order_(maximum_values.size())
{
    std::vector<unsigned int> placement_order;
    placement_order.reserve(field_count_);
    std::vector<bool> placed(field_count_, false);
    for (unsigned int field : placed_first) {
        // A field listed twice would be given two placements, and the second would overwrite the
        // first.
        CORVANE_ASSERT(field < field_count_ && !placed[field]);
        placed[field] = true;
        placement_order.push_back(field);
    }
    for (unsigned int field = 0; field < field_count_; ++field)
        if (!placed[field])
            placement_order.push_back(field);

    // Free bits of a word are always its low bits, so a word is described by
    // its free-bit count alone.
    std::vector<unsigned int> free_bits;
    std::vector<std::vector<unsigned int>> fields_of_word;
    for (unsigned int field : placement_order) {
        unsigned int width = width_for_maximum(maximum_values[field]);
        // An index equal to the number of words means that no word has room yet.
        std::size_t best = free_bits.size();
        // Picks the word with the fewest free bits that still fits the field. The strict
        // comparison keeps the earliest word on a tie.
        for (std::size_t word = 0; word < free_bits.size(); ++word)
            if (free_bits[word] >= width && (best == free_bits.size() || free_bits[word] < free_bits[best]))
                best = word;
        if (best == free_bits.size()) {
            free_bits.push_back(64);
            fields_of_word.emplace_back();
        }
        // In a fresh word, a 3-bit field gets shift 61 and a following 5-bit field gets shift 56,
        // leaving 56 free bits below them.
        unsigned int shift = free_bits[best] - width;
        free_bits[best] = shift;
        // The width comes from an unsigned int, so shifting a 64-bit one by it stays well defined.
        placements_[field] =
            Placement{((std::uint64_t(1) << width) - 1) << shift, static_cast<std::uint32_t>(best), shift, width};
        fields_of_word[best].push_back(field);
    }

    word_count_ = static_cast<unsigned int>(free_bits.size());
    required_array_size_ = 8 * word_count_;
    unsigned int* next = fields_in_word_order_.begin();
    for (auto const& fields : fields_of_word)
        next = std::copy(fields.begin(), fields.end(), next);
}

unsigned int PackedIntArrayDescription::wasted_space() const
{
    unsigned int used = 0;
    for (Placement const& placement : placements_)
        used += placement.width;
    return 64 * word_count_ - used;
}

std::unique_ptr<PackedIntArrayDescription::MultiFieldTemplate> PackedIntArrayDescription::template_for_fields(
    unsigned int first, unsigned int count) const
{
    return std::make_unique<MultiFieldTemplate>(*this, first, count);
}

void PackedIntArrayDescription::set_fields_using_template(unsigned long* words, MultiFieldTemplate* field_template,
                                                          unsigned int const* values) const
{
    field_template->set_fields(words, values);
}

} // namespace Corvane
