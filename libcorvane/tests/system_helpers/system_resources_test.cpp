#include "runtime/system_resources.h"
#include "runtime/address_space.h"
#include "runtime/fatal_error.h"
#include "runtime/memory_map_pool.h"
#include "runtime/out_of_memory.h"
#include "runtime/safe_memory_resource.h"
#include "runtime/trace_helpers.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory_resource>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Corvane {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif
#else
constexpr bool sanitized_build = false;
#endif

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

    // Small maps, and maps of a huge page or more, which start on a huge-page
    // boundary; each is zeroed, writable to its last byte and freed whole.
    for (unsigned long const length : {3ul * page_size(), 2ul << 20, (5ul << 20) + 3 * page_size()}) {
        auto* const memory = static_cast<unsigned char*>(create_anonymous_memory_map(length));
        EXPECT_EQ(memory[0] | memory[length - 1], 0) << length;
        if (length >= 2ul << 20) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % (2ul << 20), 0u) << length;
        }
        memory[length - 1] = 7;
        free_memory_map(memory, length);
    }
}

// Whether the system's record of the map holding `address` carries the advice
// for huge pages; nullopt when the record cannot be read.
std::optional<bool> advised_for_huge_pages(void const* address)
{
    std::ifstream maps("/proc/self/smaps");
    auto const wanted = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= wanted && wanted < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" hg ") != std::string::npos;
    }
    return std::nullopt;
}

TEST(SystemResources, AMapKeepsItsSmallPagePartOutOfTheHugePageAdvice)
{
    unsigned long const huge = huge_page_bytes;
    // Without a small-page part the whole map is advised.
    auto* const whole = static_cast<unsigned char*>(create_anonymous_memory_map(huge));
    std::optional<bool> const advised = advised_for_huge_pages(whole);
    free_memory_map(whole, huge);
    if (!advised.value_or(false))
        GTEST_SKIP() << "the system does not record the advice for huge pages";

    // The part asked for is rounded up to a whole huge page.
    auto* const memory = static_cast<unsigned char*>(create_anonymous_memory_map(4 * huge, huge / 2));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % huge, 0u);
    EXPECT_FALSE(advised_for_huge_pages(memory).value_or(true));
    EXPECT_FALSE(advised_for_huge_pages(memory + huge - 1).value_or(true));
    EXPECT_TRUE(advised_for_huge_pages(memory + huge).value_or(false));
    EXPECT_TRUE(advised_for_huge_pages(memory + 4 * huge - 1).value_or(false));
    free_memory_map(memory, 4 * huge);

    // With nothing left beyond the small-page part, none of it.
    auto* const none = static_cast<unsigned char*>(create_anonymous_memory_map(huge, huge));
    EXPECT_FALSE(advised_for_huge_pages(none).value_or(true));
    free_memory_map(none, huge);
}

// Only the pages wholly within the range are given back, whatever the
// range's ends: they read as zero, the rest of the map keeps its bytes.
TEST(SystemResources, DiscardedPagesReadAsZeroAndTheirNeighboursKeepTheirBytes)
{
    std::size_t const page = page_size();
    struct Case {
        std::size_t start, length;
        std::vector<bool> cleared; // of the map's five pages
    };
    for (Case const& c : std::vector<Case>{
             {page / 2, 3 * page, {false, true, true, false, false}}, // ends within pages
             {page, 2 * page, {false, true, true, false, false}}, // ends on page bounds
             {page + 1, page, {false, false, false, false, false}}, // no page whole
             {0, 5 * page, {true, true, true, true, true}},
         }) {
        auto* const memory = static_cast<unsigned char*>(create_anonymous_memory_map(5 * page));
        std::memset(memory, 0xab, 5 * page);
        discard_pages(memory + c.start, c.length);
        for (std::size_t p = 0; p < 5; ++p) {
            unsigned char const expected = c.cleared[p] ? 0 : 0xab;
            EXPECT_EQ(memory[p * page], expected) << c.start << " " << c.length << " page " << p;
            EXPECT_EQ(memory[p * page + page - 1], expected) << c.start << " " << c.length << " page " << p;
        }
        free_memory_map(memory, 5 * page);
    }
}

// In a map offered for huge pages only the huge pages wholly within the range
// are given back, and their bytes are the count returned.
TEST(SystemResources, DiscardedHugePagesAreOnlyThoseWhollyWithinTheRange)
{
    std::size_t const huge = huge_page_bytes;
    struct Case {
        std::size_t start, length;
        std::vector<bool> cleared; // of the map's three huge pages
    };
    for (Case const& c : std::vector<Case>{
             {huge / 2, 2 * huge, {false, true, false}}, // ends within huge pages
             {huge, huge, {false, true, false}}, // ends on huge-page bounds
             {4096, 2 * huge - 8192, {false, false, false}}, // no huge page whole
             {0, 3 * huge, {true, true, true}},
         }) {
        auto* const memory = static_cast<unsigned char*>(create_anonymous_memory_map(3 * huge));
        std::memset(memory, 0xab, 3 * huge);
        std::size_t const expected_bytes = huge * std::count(c.cleared.begin(), c.cleared.end(), true);
        EXPECT_EQ(discard_huge_pages(memory + c.start, c.length), expected_bytes) << c.start << " " << c.length;
        for (std::size_t p = 0; p < 3; ++p) {
            unsigned char const expected = c.cleared[p] ? 0 : 0xab;
            EXPECT_EQ(memory[p * huge], expected) << c.start << " " << c.length << " huge page " << p;
            EXPECT_EQ(memory[p * huge + huge - 1], expected) << c.start << " " << c.length << " huge page " << p;
        }
        free_memory_map(memory, 3 * huge);
    }
}

TEST(AddressSpace, AReservationIsAShareOfTheLimitWithinItsBounds)
{
    struct Case {
        std::optional<std::uint64_t> limit;
        std::uint64_t wanted, share, least, fitted;
    };
    for (Case const& c : std::vector<Case>{
             {std::nullopt, 256, 64, 16, 256}, // no limit: the full size
             {6400, 256, 64, 16, 100}, // a share of the limit
             {640, 256, 64, 16, 16}, // never below the least
             {64000, 256, 64, 16, 256}, // never above what is wanted
             {640, 8, 64, 16, 8}, // nor when the least is more than that
         })
        EXPECT_EQ(fit_to_limit(c.limit, c.wanted, c.share, c.least), c.fitted) << c.limit.value_or(0);
}

// Under a limit the memory figures stay within it; a map, block or buffer's block that does not fit throws
// (the engine's own failure, naming the request), and the pool of released maps keeps at most an eighth of the
// limit.
std::string under_an_address_space_limit()
{
    std::uint64_t const limit = address_space_in_use() + (std::uint64_t{512} << 20);
    rlimit const set{limit, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &set) != 0)
        return "setrlimit failed";
    std::string problems;
    auto expect = [&problems](bool holds, char const* what) {
        if (!holds)
            problems += std::string(what) + "; ";
    };
    expect(address_space_limit() == limit, "the limit is read");
    expect(installed_physical_memory() <= limit, "installed memory within the limit");
    expect(free_physical_memory() <= limit - address_space_in_use() + (std::uint64_t{16} << 20),
           "free memory within what the limit leaves");
    expect(memory_limit_description().starts_with("the address-space limit (ulimit -v) of "), "the limit named");
    try {
        create_anonymous_memory_map(std::uint64_t{2} << 30);
        problems += "a map past the limit was made; ";
    } catch (OutOfMemoryError const& error) {
        expect(std::string(error.what()) == "Out of memory: could not map 2.15GB", error.what());
    }
    try {
        safe_malloc(std::size_t{2} << 30);
        problems += "a block past the limit was allocated; ";
    } catch (std::bad_alloc const&) {}
    try {
        std::pmr::monotonic_buffer_resource blocks(4096, safe_memory_resource());
        blocks.allocate(std::size_t{2} << 30);
        problems += "a block of a buffer past the limit was allocated; ";
    } catch (OutOfMemoryError const& error) {
        expect(std::string(error.what()).starts_with("Out of memory: could not allocate "), error.what());
    } catch (std::bad_alloc const&) {
        problems += "a buffer's block past the limit threw a bare bad_alloc; ";
    }
    std::uint64_t const map = std::uint64_t{32} << 20;
    MemoryMapPool::clear();
    std::vector<void*> maps;
    for (int i = 0; i < 4; ++i)
        maps.push_back(MemoryMapPool::acquire(map));
    for (void* address : maps)
        MemoryMapPool::release(address, map);
    expect(MemoryMapPool::kept_count() * map <= limit / 8, "the pool keeps an eighth of the limit");
    expect(MemoryMapPool::kept_count() > 0, "the pool keeps what fits");
    return problems;
}

TEST(AddressSpace, UnderALimitFiguresAndReservationsStayWithinIt)
{
    if (sanitized_build)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit in an address-space limit";
    EXPECT_EQ(in_child(under_an_address_space_limit), "");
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
