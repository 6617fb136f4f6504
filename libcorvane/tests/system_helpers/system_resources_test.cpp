#include "runtime/system_resources.h"
#include "runtime/trace_helpers.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace Corvane {
namespace {

// Runs the function in a forked child, so that limits and affinity it changes do
// not touch the test process, and returns the text the child produced.
std::string in_child(std::function<std::string()> const& function)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return "pipe failed";
    pid_t const child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::string const text = function();
        ssize_t const written = write(pipe_ends[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string text;
    char buffer[256];
    for (ssize_t length; (length = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(length));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return text;
}

std::string with_open_file_limits(rlim_t soft, rlim_t hard)
{
    rlimit limit{soft, hard};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::string("setrlimit failed: ") + std::strerror(errno);
    std::string const message = file_handle_limit_is_ok();
    getrlimit(RLIMIT_NOFILE, &limit);
    return message + "|" + std::to_string(limit.rlim_cur);
}

TEST(SystemResources, OpenFileLimit)
{
    rlimit current{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &current), 0);
    if (current.rlim_max < 4096)
        GTEST_SKIP() << "the hard open-file limit is below 4096 here";

    EXPECT_EQ(in_child([] { return with_open_file_limits(1000, 1023); }),
              "The maximum number of open-files is set to a limit that is too low (1023).\n"
              "Increase the hard limit for `nofile` to at least 1024.|1000");
    EXPECT_EQ(in_child([] { return with_open_file_limits(1024, 4096); }), "|4096");
}

TEST(SystemResources, ProcessorCountFollowsAffinity)
{
    EXPECT_GE(hardware_thread_count(), 1u);
    std::string const pinned = in_child([] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(static_cast<int>(sched_getcpu()), &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            return std::string("sched_setaffinity failed");
        return std::to_string(hardware_thread_count());
    });
    EXPECT_EQ(pinned, "1");
}

TEST(SystemResources, MemoryPagesAndCacheLine)
{
    EXPECT_GT(installed_physical_memory(), 0u);
    EXPECT_LE(free_physical_memory(), installed_physical_memory());
    EXPECT_EQ(page_size(), static_cast<unsigned int>(sysconf(_SC_PAGESIZE)));

    unsigned int const line = cache_line_size();
    EXPECT_GE(line, 8u);
    EXPECT_EQ(line & (line - 1), 0u) << line;

    unsigned long const length = 3 * page_size();
    auto* const memory = static_cast<unsigned char*>(create_anonymous_memory_map(length));
    EXPECT_EQ(memory[0] | memory[length - 1], 0);
    memory[length - 1] = 7;
    free_memory_map(memory, length);
}

TEST(TraceHelpers, EraseAndCountVisibleEvents)
{
    std::vector<unsigned int> values{3, 1, 3, 2};
    erase(values, 3);
    EXPECT_EQ(values, (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(count_visible_events({0, 1, 2, 5}), 2u);
}

} // namespace
} // namespace Corvane

namespace {

TEST(SystemResources, CacheLineFallsBackTo64WithOneWarningWhenNoProbeAnswers)
{
    ::testing::internal::CaptureStderr();
    unsigned int const line = Corvane::compute_cache_line_size({[] { return -1L; }, [] { return 0L; }});
    EXPECT_EQ(line, 64u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not detect cache-line size - assuming 64 bytes\n");
    // The first probe that answers decides, raised to at least 8 bytes.
    EXPECT_EQ(Corvane::compute_cache_line_size({[] { return 0L; }, [] { return 4L; }, [] { return 128L; }}), 8u);
    EXPECT_EQ(Corvane::compute_cache_line_size({[] { return 128L; }}), 128u);
}

} // namespace
