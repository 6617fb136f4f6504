// The large stacks that the front end's stages run on, under an address-space limit (ulimit -v) that
// has no room for the full size: half as much, and so on down to the least, rather than the caller's
// own small stack.

#include "scriptfront/syntax/large_stack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include <gtest/gtest.h>

namespace ScriptFront {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

size_t currentStackSize()
{
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

TEST(LargeStack, UnderAnAddressSpaceLimitAStackThatFitsIsTaken)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit in an address-space limit";
    pid_t const child = fork();
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        uint64_t pages = 0;
        statm >> pages;
        // Room for a 256 MiB stack but not for the 1 GiB one asked for.
        rlim_t const limit = pages * sysconf(_SC_PAGESIZE) + (uint64_t(400) << 20);
        rlimit const set{limit, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &set) != 0)
            _exit(2);
        size_t size = 0;
        bool large = false;
        runOnLargeStack(
            [&] {
                large = onLargeStack();
                size = currentStackSize();
            },
            size_t(1) << 30);
        _exit(large && size >= (size_t(256) << 20) && size < (size_t(512) << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
} // namespace ScriptFront
