/*
 * Tests how unsigned fields are packed into 64-bit words and how runs of them are written.
 * PackedIntArrayDescription gives each field a word, shift and mask from its maximum value; a
 * template made from it covers a run of fields and writes them with code generated at run time, or
 * one by one if generation fails. The tests fix the layout with worked numbers first, then compare
 * the generated code with the field-by-field way, and last provoke failures in the code generator.
 */
#include "../support/random_cases.h"
#include "lts/generated_field_setter.h"
#include "lts/packed_int_array_description.h"
#include "packing_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace {

using Placements = std::vector<std::pair<unsigned int, unsigned int>>; // (word, shift) per field

// One layout with its expected result. The shift is the position of the field's lowest bit, and
// the wasted bits are those left free over all words.
struct PlacementCase {
    std::string name;
    std::vector<unsigned int> maxima;
    std::vector<unsigned int> placed_first;
    Placements expected;
    unsigned int bytes;
    unsigned int wasted_bits;
};

// A field goes into the word with the least free room that still holds it, directly below the
// fields already there. In the first case the widths are 20, 20, 30 and 10 bits. Two fields leave
// 24 bits in word 0, so the third opens word 1 at shift 34. The last fits in both words and goes
// to word 0, the fuller one, at shift 14. That leaves 14 + 34 = 48 bits unused.
TEST(PackedIntArrayDescriptionTest, PlacesFieldsBestFitFromTheTopBitDown)
{
    std::vector<PlacementCase> const cases = {
        {"mixed widths", {1000000, 1000000, 1000000000, 1000}, {}, {{0, 44}, {0, 24}, {1, 34}, {0, 14}}, 16, 48},
        {"small fields share one word", {0, 1, 3, 255}, {}, {{0, 63}, {0, 62}, {0, 60}, {0, 52}}, 8, 52},
        {"full 32-bit fields", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {}, {{0, 32}, {0, 0}, {1, 32}}, 16, 32},
        {"no fields", {}, {}, {}, 0, 0},
        // The field placed first takes the top of word 0; the rest follow in index order.
        {"placed first", {1000, 3, 0xFFFFFFFF}, {2}, {{0, 22}, {0, 20}, {0, 32}}, 8, 20},
        // A tie between two words goes to the lower index.
        {"tie goes to the lower word",
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF},
         {},
         {{0, 32}, {0, 0}, {1, 32}, {1, 16}, {1, 0}},
         16,
         0},
    };
    for (PlacementCase const& c : cases) {
        SCOPED_TRACE(c.name);
        PackedIntArrayDescription description(c.maxima, c.placed_first);
        ASSERT_EQ(description.field_count(), c.maxima.size());
        for (unsigned int field = 0; field < c.maxima.size(); ++field) {
            EXPECT_EQ(description.word_of_field(field), c.expected[field].first) << "field " << field;
            EXPECT_EQ(description.shift_of_field(field), c.expected[field].second) << "field " << field;
        }
        EXPECT_EQ(description.required_array_size(), c.bytes);
        // The size is in bytes and covers whole 64-bit words, even if the last one is partly
        // empty.
        EXPECT_EQ(description.word_count() * 8, c.bytes);
        EXPECT_EQ(description.wasted_space(), c.wasted_bits);
    }
}

// A maximum of 0 still takes one bit, so no field has width zero. The step from 255 to 256 adds a
// bit.
TEST(PackedIntArrayDescriptionTest, FieldWidthIsTheBitLengthOfTheMaximum)
{
    std::vector<std::pair<unsigned int, unsigned int>> const widths = {{0, 1},   {1, 1},   {2, 2},          {3, 2},
                                                                       {255, 8}, {256, 9}, {0xFFFFFFFF, 32}};
    for (auto [maximum, width] : widths) {
        PackedIntArrayDescription description({maximum}, {});
        EXPECT_EQ(description.width_of_field(0), width) << maximum;
        // A lone field sits at the top of its word: for a maximum of 3 the width is 2 and the mask
        // is 3 shifted up by 62. A width of at least 1 also keeps the shift below 64.
        EXPECT_EQ(description.mask_of_field(0), ((std::uint64_t(1) << width) - 1) << (64 - width)) << maximum;
    }
}

TEST(PackedIntArrayDescriptionTest, FieldsInWordOrderFollowPlacement)
{
    PackedIntArrayDescription description({1000000, 1000000, 1000000000, 1000}, {});
    auto const& order = description.fields_in_word_order();
    // Field 3 comes before field 2 because it was fitted into word 0, while field 2 had to open
    // word 1.
    EXPECT_EQ(std::vector<unsigned int>(order.begin(), order.end()), (std::vector<unsigned int>{0, 1, 3, 2}));
}

TEST(PackedIntArrayDescriptionTest, SetFieldKeepsOtherBitsAndReadFieldReturnsTheValue)
{
    PackedIntArrayDescription description({1000000, 1000000, 1000000000, 1000}, {});
    // Starting with all bits set shows whether old bits are cleared before a value goes in; merely
    // adding bits would leave the fields full.
    std::vector<std::uint64_t> words = {~std::uint64_t(0), ~std::uint64_t(0)};
    description.set_field(words.data(), 1, 12345);
    description.set_field(words.data(), 3, 0);
    EXPECT_EQ(description.read_field(words.data(), 1), 12345u);
    EXPECT_EQ(description.read_field(words.data(), 3), 0u);
    // Field 0 was not written, so all its 20 bits are still set. The result is above the field's
    // maximum of 1000000: reading only cuts the bits out and checks no range.
    EXPECT_EQ(description.read_field(words.data(), 0), 0xFFFFFu);
    EXPECT_EQ(words[1], ~std::uint64_t(0));
    // Putting the bits of the two written fields back must give a full word, so no bit outside
    // them was cleared.
    EXPECT_EQ(words[0] | description.mask_of_field(1) | description.mask_of_field(3), ~std::uint64_t(0));
}

TEST(MultiFieldTemplateTest, BucketsGroupTheCoveredFieldsByWord)
{
    PackedIntArrayDescription description({1000000, 1000000, 1000000000, 1000}, {});
    // The arguments are the first field and a count, so this covers fields 1, 2 and 3 but not
    // field 0.
    auto field_template = description.template_for_fields(1, 3);
    EXPECT_EQ(field_template->bucket_words(), (std::vector<unsigned int>{0, 1}));
    EXPECT_EQ(field_template->bucket_fields(), (std::vector<std::vector<unsigned int>>{{1, 3}, {2}}));
    // A keep mask has ones where the old word survives. Here these are the bits of field 0, which
    // is not covered, and the 14 unused bits at the bottom.
    EXPECT_EQ(field_template->keep_masks()[0], ~(description.mask_of_field(1) | description.mask_of_field(3)));
    EXPECT_EQ(field_template->keep_masks()[1], ~description.mask_of_field(2));
}

TEST(MultiFieldTemplateTest, TemplateOverNoFieldsOnlyReturns)
{
    PackedIntArrayDescription empty({}, {});
    auto field_template = empty.template_for_fields(0, 0);
    EXPECT_TRUE(field_template->uses_generated_code());
    EXPECT_TRUE(field_template->bucket_words().empty());
    // With no fields covered neither pointer is used, so null is allowed for both.
    field_template->set_fields(nullptr, nullptr);

    PackedIntArrayDescription one({7}, {});
    auto none_covered = one.template_for_fields(0, 0);
    std::uint64_t word = 0x0123456789ABCDEF;
    // The description has a field here but the template covers none, so the word must come through
    // unchanged.
    none_covered->set_fields(&word, nullptr);
    EXPECT_EQ(word, 0x0123456789ABCDEFu);
}

TEST(MultiFieldTemplateTest, LeavesTheFieldPlacedFirstUntouched)
{
    // Field 0 (a shape number) shares word 0 with the node's fields 1 and 2.
    PackedIntArrayDescription description({5, 1000, 70000}, {0});
    auto field_template = description.template_for_fields(1, 2);
    ASSERT_TRUE(field_template->uses_generated_code());
    std::uint64_t word = 0;
    description.set_field(&word, 0, 5);
    // Values count from the first covered field, so the first entry belongs to field 1. The number
    // 65537 needs all 17 bits of field 2.
    unsigned int const values[] = {999, 65537};
    description.set_fields_using_template(reinterpret_cast<unsigned long*>(&word), field_template.get(), values);
    EXPECT_EQ(description.read_field(&word, 0), 5u);
    EXPECT_EQ(description.read_field(&word, 1), 999u);
    EXPECT_EQ(description.read_field(&word, 2), 65537u);
    // The template refers to the description it was made from, not to a copy.
    EXPECT_EQ(&field_template->field_description(), &description);
}

// Generated code against the field-by-field reference on garbage-filled arrays,
// over random shapes and random runs of their fields.
TEST(MultiFieldTemplateTest, GeneratedSetterMatchesFieldByFieldOnRandomShapes)
{
    // A fixed seed makes a failing shape come up again on the next run.
    std::mt19937_64 random(20261213);
    for (unsigned int shape_number = 0; shape_number < Testing::random_cases(600, 150); ++shape_number) {
        Testing::RandomShape shape = Testing::random_shape(random);
        PackedIntArrayDescription description(shape.maximum_values, shape.placed_first);
        unsigned int fields = description.field_count();
        // Mostly the whole node; sometimes a run inside it.
        unsigned int first = shape_number % 3 == 0 ? static_cast<unsigned int>(random() % fields) : 0;
        // The run may be empty or reach the last field: with 10 fields and a start at 4, the count
        // lies between 0 and 6.
        unsigned int count =
            shape_number % 3 == 0 ? static_cast<unsigned int>(random() % (fields - first + 1)) : fields;
        auto field_template = description.template_for_fields(first, count);
        ASSERT_TRUE(field_template->uses_generated_code());

        // Collects, word by word, the bits that the template may change.
        std::vector<std::uint64_t> covered_bits(description.word_count(), 0);
        for (unsigned int f = first; f < first + count; ++f)
            covered_bits[description.word_of_field(f)] |= description.mask_of_field(f);

        for (int round = 0; round < 3; ++round) {
            std::vector<unsigned int> values = Testing::random_values(random, shape.maximum_values, first, count);
            std::vector<std::uint64_t> garbage = Testing::garbage_words(random, description.word_count());
            std::vector<std::uint64_t> generated = garbage;
            // Both ways start from the same garbage, so equal arrays mean they also agree on the
            // bits they leave alone.
            std::vector<std::uint64_t> reference = garbage;
            field_template->set_fields(generated.data(), values.data());
            field_template->set_fields_field_by_field(reference.data(), values.data());
            ASSERT_EQ(generated, reference) << "shape " << shape_number << " fields " << first << "+" << count;
            // Comparing the two results would miss a mistake they share, so the bits outside the
            // run are also compared with the starting words.
            for (unsigned int w = 0; w < description.word_count(); ++w)
                ASSERT_EQ(generated[w] & ~covered_bits[w], garbage[w] & ~covered_bits[w]) << "word " << w;
            for (unsigned int i = 0; i < count; ++i)
                ASSERT_EQ(description.read_field(generated.data(), first + i), values[i]);
        }
    }
}

TEST(GeneratedFieldSetterTest, ReportsCodeGeneratorErrorsInsteadOfStopping)
{
    PackedIntArrayDescription description({1000, 1000}, {});
    auto field_template = description.template_for_fields(0, 2);
    // The name is kept, because the test asks for the same symbol again on purpose.
    std::string const name = GeneratedFieldSetter::unique_function_name();
    std::string error;
    auto first = GeneratedFieldSetter::generate(*field_template, name, error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_TRUE(error.empty());

    // A second definition of the same symbol is refused by the JIT.
    auto second = GeneratedFieldSetter::generate(*field_template, name, error);
    EXPECT_EQ(second, nullptr);
    // The error text names the symbol that clashed, which a null result alone would not tell.
    EXPECT_NE(error.find(name), std::string::npos) << error;

    // Once the first is gone, the name is free again.
    first.reset();
    auto third = GeneratedFieldSetter::generate(*field_template, name, error);
    ASSERT_NE(third, nullptr) << error;
    std::uint64_t word = ~std::uint64_t(0);
    unsigned int const values[] = {1, 2};
    // Calls the generated function directly, without a template around it. The word starts with
    // all bits set, so the small values read back correctly only if the old bits were cleared.
    third->entry_point()(&word, values);
    EXPECT_EQ(description.read_field(&word, 0), 1u);
    EXPECT_EQ(description.read_field(&word, 1), 2u);
}

// When the code generator fails for a template, the template writes its fields
// one by one and gives the same bytes. The failure is provoked for real: the
// name the next template will take is defined in the JIT beforehand.
TEST(GeneratedFieldSetterTest, TemplateFallsBackToFieldByFieldWhenGenerationFails)
{
    PackedIntArrayDescription description({5, 1000, 70000, 0xFFFFFFFF, 1}, {0});
    // Has to be made before the next name is worked out, because it takes a name of its own. It
    // keeps its generated code and serves as the reference below.
    auto working = description.template_for_fields(1, 4);
    std::string const probe = GeneratedFieldSetter::unique_function_name();
    std::size_t const number_at = probe.find_last_of('_') + 1;
    // Names end in an underscore and a running number. If the probe ends in _41, the next template
    // will ask for _42. Nothing that takes a name may come between the probe and that template, or
    // the guess is off.
    std::string const next_name = probe.substr(0, number_at) + std::to_string(std::stoul(probe.substr(number_at)) + 1);
    std::string error;
    // Must stay alive until the template below has been made, since destroying a setter frees its
    // name.
    auto squatter = GeneratedFieldSetter::generate(*working, next_name, error);
    ASSERT_NE(squatter, nullptr) << error;

    auto field_template = description.template_for_fields(1, 4);
    // Confirms that the clash took place; without it the loop would compare generated code with
    // generated code.
    ASSERT_FALSE(field_template->uses_generated_code());
    std::mt19937_64 random(5);
    for (int round = 0; round < 20; ++round) {
        auto values = Testing::random_values(random, {5, 1000, 70000, 0xFFFFFFFF, 1}, 1, 4);
        auto fallback = Testing::garbage_words(random, description.word_count());
        // A copy of the same garbage, so the comparison also covers the bits of field 0, which
        // both templates must keep.
        auto generated = fallback;
        field_template->set_fields(fallback.data(), values.data());
        working->set_fields(generated.data(), values.data());
        ASSERT_EQ(fallback, generated);
    }
}

TEST(GeneratedFieldSetterTest, InitializingTheCodeGeneratorTwiceIsHarmless)
{
    initialize_code_generator();
    initialize_code_generator();
    PackedIntArrayDescription description({1}, {});
    // Generated code for a one-field template shows that the JIT still works after the second
    // call.
    EXPECT_TRUE(description.template_for_fields(0, 1)->uses_generated_code());
}

} // namespace
} // namespace Corvane
