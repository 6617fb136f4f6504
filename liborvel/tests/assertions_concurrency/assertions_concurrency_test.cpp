// Sessions, assertions and debug contexts under threads: progress polled while
// a check runs, a session read and evaluated in while another thread loads it,
// and a debug context queried while another thread initialises it. The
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
#include "orvel/assertions/behaviour/behaviour.h"
#include "orvel/assertions/bfs_refinement_progress.h"
#include "orvel/assertions/counterexample/property_counterexample.h"
#include "orvel/assertions/debug_context.h"
#include "orvel/error.h"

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

TEST(AssertionConcurrencyTest, ADebugContextQueriedWhileAnotherThreadInitialisesIt)
{
    // Two processes that meet on a and go on alone: the behaviour divides into theirs.
    auto const session = Testing::loaded_text("channel a, b, c\n"
                                              "P = a -> b -> STOP\n"
                                              "Q = a -> c -> STOP\n"
                                              "assert (P [| {a} |] Q) \\ {b} :[deadlock free [F]]\n");
    auto const& assertion = session->assertions().at(0);
    assertion->execute();
    auto const counterexample = std::dynamic_pointer_cast<PropertyCounterexample>(assertion->counterexamples().at(0));
    ASSERT_NE(counterexample, nullptr);
    // What each kind of context answers on one thread.
    std::size_t expected[2];
    for (bool eliding : {false, true}) {
        DebugContext context(*counterexample, eliding);
        context.initialise();
        expected[eliding] = context.behaviour_children(*context.root_behaviours().at(0)).size();
        ASSERT_GT(expected[eliding], 0u);
    }
    // Two threads initialise at once while a third queries: one initialise divides, the other is
    // refused, and the queries see the context undivided or whole.
    for (int round = 0; round < 50; ++round) {
        bool const eliding = round % 2 == 0;
        DebugContext context(*counterexample, eliding);
        std::atomic<int> finished{0};
        std::atomic<int> refused{0};
        std::size_t children = 0;
        auto initialise = [&] {
            try {
                context.initialise();
            } catch (PreconditionError const&) {
                ++refused;
            }
            ++finished;
        };
        std::thread first(initialise);
        std::thread second(initialise);
        std::thread reader([&] {
            for (bool last = false; !last;) {
                last = finished.load() == 2;
                try {
                    auto const roots = context.root_behaviours();
                    children = context.behaviour_children(*roots.at(0)).size();
                    context.reveal_taus_in_trace(*roots.at(0));
                    context.full_alphabet();
                } catch (PreconditionError const&) {
                    // Not yet divided.
                }
            }
        });
        first.join();
        second.join();
        reader.join();
        EXPECT_EQ(refused, 1);
        EXPECT_EQ(children, expected[eliding]);
    }
}

} // namespace
} // namespace Orvel::Assertions
