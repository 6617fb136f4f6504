// Sessions and assertions under threads: progress polled while a check runs,
// and a session read and evaluated in while another thread loads it. The
// ThreadSanitizer build runs these too.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "../support/scripts.h"
#include "orvel/assertions/bfs_refinement_progress.h"

namespace Orvel::Assertions {
namespace {

struct Sample {
    std::uint64_t plys;
    std::uint64_t states;
    std::uint64_t transitions;
};

TEST(AssertionConcurrencyTest, ProgressPolledDuringACheckNeverGoesBack)
{
    auto const session = Testing::loaded_text(Testing::big_script(4));
    auto const& assertion = session->assertions()[0];
    std::atomic<bool> done{false};
    std::vector<Sample> samples;
    std::thread poller([&] {
        while (!done.load()) {
            if (auto const progress = std::dynamic_pointer_cast<BFSRefinementProgress>(assertion->progress()))
                samples.push_back({progress->plys(), progress->state_pairs_count(), progress->transition_count()});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    assertion->execute();
    done = true;
    poller.join();
    EXPECT_FALSE(assertion->passed());
    auto const last = std::dynamic_pointer_cast<BFSRefinementProgress>(assertion->progress());
    ASSERT_NE(last, nullptr);
    samples.push_back({last->plys(), last->state_pairs_count(), last->transition_count()});
    for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_LE(samples[i - 1].plys, samples[i].plys) << i;
        EXPECT_LE(samples[i - 1].states, samples[i].states) << i;
        EXPECT_LE(samples[i - 1].transitions, samples[i].transitions) << i;
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A search of seconds is seen under way, not only at its end.
    EXPECT_GT(samples.size(), 10u);
#endif
}

TEST(AssertionConcurrencyTest, ALoadIsSeenWholeOrNotAtAllFromAnotherThread)
{
    std::string const script = Testing::fixture_text("t.csp");
    for (int round = 0; round < 5; ++round) {
        Session session;
        std::atomic<bool> loaded{false};
        std::vector<std::size_t> counts;
        std::vector<std::string> values;
        std::thread reader([&] {
            bool last = false;
            while (!last) {
                last = loaded.load();
                counts.push_back(session.assertions().size());
                values.push_back(session.evaluate_expression("1+1").result());
            }
        });
        session.load_strings_as_file("t.csp", {{"t.csp", script}});
        loaded = true;
        reader.join();
        for (std::size_t count : counts)
            EXPECT_TRUE(count == 0 || count == 3) << count;
        EXPECT_EQ(counts.back(), 3u);
        for (std::string const& value : values)
            EXPECT_EQ(value, "2");
    }
}

} // namespace
} // namespace Orvel::Assertions
