/*
 * Stress test that builds and runs packed-array templates on eight threads at once. Each thread
 * first creates its shapes, descriptions and templates, then runs every template and its
 * field-by-field counterpart on equal copies of random words and compares the two buffers. Results
 * reach the main thread through two atomic counters, which it reads once the threads are joined.
 */
#include "lts/packed_int_array_description.h"
#include "packing_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Corvane {
namespace {

// Eight threads build 100 templates each at the same time, keep them all alive
// and check every one against the field-by-field setter.
TEST(MultiFieldTemplateThreadsTest, EightThreadsBuildTemplatesAtOnce)
{
    constexpr int thread_count = 8;
    constexpr int templates_per_thread = 100;
    std::atomic<int> failures{0};
    std::atomic<int> fallbacks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // t is captured by value because the loop changes it while the threads run; the counters
        // are captured by reference and outlive the threads thanks to the joins below.
        threads.emplace_back([t, &failures, &fallbacks] {
            // Seeds 1000 to 1007, one per thread, make the shapes and values repeatable whatever
            // the scheduling.
            std::mt19937_64 random(1000 + t);
            std::vector<std::unique_ptr<PackedIntArrayDescription>> descriptions;
            std::vector<std::unique_ptr<PackedIntArrayDescription::MultiFieldTemplate>> templates;
            std::vector<Testing::RandomShape> shapes;
            for (int i = 0; i < templates_per_thread; ++i) {
                shapes.push_back(Testing::random_shape(random));
                descriptions.push_back(std::make_unique<PackedIntArrayDescription>(shapes.back().maximum_values,
                                                                                   shapes.back().placed_first));
                templates.push_back(descriptions.back()->template_for_fields(0, descriptions.back()->field_count()));
            }
            for (int i = 0; i < templates_per_thread; ++i) {
                PackedIntArrayDescription const& description = *descriptions[i];
                if (!templates[i]->uses_generated_code())
                    ++fallbacks;
                auto values = Testing::random_values(random, shapes[i].maximum_values, 0, description.field_count());
                auto generated = Testing::garbage_words(random, description.word_count());
                // Both setters start from the same garbage, so a bit outside the fields that just
                // one of them changes also shows up as a difference.
                auto reference = generated;
                templates[i]->set_fields(generated.data(), values.data());
                templates[i]->set_fields_field_by_field(reference.data(), values.data());
                if (generated != reference)
                    ++failures;
            }
            // Templates go away while other threads are still generating.
            templates.clear();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // A template that fell back would not have exercised the generated code, so even one fails the
    // test.
    EXPECT_EQ(fallbacks.load(), 0);
}

} // namespace
} // namespace Corvane
