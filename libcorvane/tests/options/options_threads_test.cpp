// The registry read by engine threads while a console command sets and resets values, as the graphical
// program does during a check.
#include "runtime/options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Corvane {
namespace {

// Four readers run against one writer. The two texts have different lengths, 12 and 19 characters,
// so a read that mixed them would match neither.
TEST(OptionsThreads, ReadersSeeWholeValuesWhileAnotherThreadSetsAndResets)
{
    Options::add_option<std::string>("t.threads.text", "default text", "", {}, {}, false, false);
    Options::add_option<unsigned int>("t.threads.count", 7, "", {}, {}, false, false);
    std::atomic<int> notified{0};
    // Only the thread below sets the count, so each call must find the 8 that was just stored.
    unsigned int const notifier = Options::add_notifier("t.threads.count", [&] {
        // A notifier may read the registry.
        notified += Options::value<unsigned int>("t.threads.count") == 8 ? 1 : 0;
    });

    std::atomic<bool> done{false};
    // Counted in the readers and checked once at the end, which keeps the test framework out of
    // the reading loop.
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&] {
            while (!done) {
                std::string const text = Options::value_text("t.threads.text");
                if (text != "default text" && text != "a value with blanks")
                    ++torn;
                unsigned int const count = Options::value<unsigned int>("t.threads.count");
                if (count != 7 && count != 8)
                    ++torn;
                if (Options::option_information("t.threads.text") == nullptr || Options::available_options().empty())
                    ++torn;
            }
        });
    }
    // Each round takes both options away from their defaults and back, so readers meet changes in
    // both directions.
    for (int round = 0; round < 10000; ++round) {
        ASSERT_EQ(Options::set_value("t.threads.text", "a value with blanks"), "");
        ASSERT_EQ(Options::set_value("t.threads.count", "8"), "");
        Options::reset_value("t.threads.text");
        Options::reset_value("t.threads.count");
    }
    // The readers loop until they see this, so it has to come before the joins.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    Options::remove_notifier(notifier);
    EXPECT_EQ(torn, 0);
    // One call for each successful set of the count; the resets add none.
    EXPECT_EQ(notified, 10000);
}

} // namespace
} // namespace Corvane
