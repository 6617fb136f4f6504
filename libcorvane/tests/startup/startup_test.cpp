// The engine's entry points: the LD_PRELOAD edit, start-up once under its
// lock, and the best-effort out-of-memory score.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/library.h"

namespace Corvane {
namespace {

// An unset variable gives nullopt and a variable set to nothing gives an empty string, a
// difference the cases below depend on. The value is copied because a later setenv or unsetenv may
// invalidate the pointer that getenv returned.
std::optional<std::string> environment(char const* name)
{
    char const* const value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(EngineStartUp, PostDynamicLoadDropsTheLastPreloadEntry)
{
    struct Case {
        std::optional<std::string> before;
        std::optional<std::string> after;
    };
    // The text is cut at its last colon, so "a:b:c" becomes "a:b" and "a:" becomes "a". With no
    // colon there is just one entry, and the variable is removed; ":" still leaves it set.
    std::vector<Case> const cases{
        {std::nullopt, std::nullopt}, {"a", std::nullopt}, {"a:b", "a"}, {"a:b:c", "a:b"}, {"a:", "a"}, {":", ""}};
    // The environment belongs to the whole process, so the value is kept and put back after the
    // loop. The loop uses EXPECT and not ASSERT, so a failed case still reaches the restoring
    // code.
    std::optional<std::string> const saved = environment("LD_PRELOAD");
    for (Case const& c : cases) {
        if (c.before)
            setenv("LD_PRELOAD", c.before->c_str(), 1);
        else
            unsetenv("LD_PRELOAD");
        library_post_dynamic_load();
        EXPECT_EQ(environment("LD_PRELOAD"), c.after) << (c.before ? *c.before : "(unset)");
    }
    if (saved)
        setenv("LD_PRELOAD", saved->c_str(), 1);
    else
        unsetenv("LD_PRELOAD");
}

TEST(EngineStartUp, EightThreadsAtOnceRunEachStepOnce)
{
    std::atomic<int> scores{0}, generators{0}, plugins{0};
    std::atomic<int> finished_before_initialised{0};
    // The three steps capture the counters by reference, so the counters are declared first and
    // outlive the object that calls them.
    EngineStartUp start_up({[&] { ++scores; }, [&] { ++generators; }, [&](int*, char***) { ++plugins; }});
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            start_up.run(nullptr, nullptr);
            // Each thread checks this right after its own call. A thread that lost the race must
            // therefore have waited inside run until the winner was done, not just have seen that
            // start-up was under way.
            if (!start_up.initialised())
                ++finished_before_initialised;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(scores, 1);
    EXPECT_EQ(generators, 1);
    EXPECT_EQ(plugins, 1);
    EXPECT_EQ(finished_before_initialised, 0);
    // A later call from a single thread must find the work done and leave the counter at 1.
    start_up.run(nullptr, nullptr);
    EXPECT_EQ(scores, 1);
}

TEST(EngineStartUp, InitialisesOnceWithNullArgumentsAndNotAgainAfterExit)
{
    library_init(nullptr, nullptr);
    std::string score;
    // The score is read before the probe below writes it, so the value checked is the one that
    // library_init left.
    std::ifstream(out_of_memory_score_path()) >> score;
    if (!raise_out_of_memory_score(out_of_memory_score_path()))
        GTEST_SKIP() << "this process may not write its out-of-memory score";
    EXPECT_EQ(score, "1000");
    // Lower it again: a second start-up, also after shut-down, must not write it.
    std::ofstream(out_of_memory_score_path()) << "500";
    // The score is read back and not assumed to be 500, since the system may refuse the lower
    // value. The final comparison is with what it really holds.
    std::string lowered;
    std::ifstream(out_of_memory_score_path()) >> lowered;
    library_init(nullptr, nullptr);
    library_exit();
    library_init(nullptr, nullptr);
    std::string after;
    std::ifstream(out_of_memory_score_path()) >> after;
    EXPECT_EQ(after, lowered);
}

TEST(EngineStartUp, AScoreFileThatCannotBeWrittenIsIgnoredSilently)
{
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The folder does not exist, so the file cannot be opened. The failure shows in the return
    // value alone, and both output streams must stay empty.
    EXPECT_FALSE(raise_out_of_memory_score("/nonexistent-folder/oom_score_adj"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace Corvane
