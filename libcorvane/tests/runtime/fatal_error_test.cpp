/*
 * Runs the fatal error functions in death-test child processes and compares what they write to
 * stderr with the exact expected text. The expected text is escaped and used as a regular
 * expression, and the shared predicate requires the child to die from SIGABRT.
 */
#include "runtime/fatal_error.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

std::string const banner =
    "panic: the program has detected an inconsistent internal state.\n"
    "    This means that there is a bug in orvel, not a bug in your input script.\n"
    "\n"
    "    In particular, please include the input script that caused this error and a brief\n"
    "    description of how to reproduce the problem. Please also include the following message:\n"
    "\n";

// Puts a backslash before each character with a special meaning in a regular expression, so that
// "a.b" becomes "a\.b" and matches literally.
std::string regex_escape(std::string const& text)
{
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            out += '\\';
        out += c;
    }
    return out;
}

using FatalErrorDeathTest = ::testing::Test;

// Fatal reports end the process with abort(), not merely a failing status.
::testing::KilledBySignal const aborted(SIGABRT);

TEST_F(FatalErrorDeathTest, PanicPrintsBannerAndIndentedMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Corvane::panic(""), aborted, "^" + regex_escape(banner + "        \n") + "$");
    // Only the first line of the message is indented; the second starts at the margin. Without a
    // leading "^" the pattern leaves the banner before it unchecked.
    EXPECT_EXIT(Corvane::panic("two\nlines"), aborted, regex_escape("        two\nlines\n") + "$");
}

TEST_F(FatalErrorDeathTest, AssertionFailureLayout)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message under the banner is empty here, which leaves a line of eight spaces before the
    // assertion details.
    std::string const tail = "        \nAssertion failed:\n    Unreachable\n\n    In: F\n\n    On line 201 of P\n";
    EXPECT_EXIT(Corvane::assertion_failure("Unreachable", "F", 201, "P"), aborted,
                "^" + regex_escape(banner + tail) + "$");
}

TEST_F(FatalErrorDeathTest, SystemErrorWithAndWithoutErrno)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string const head = "Orvel is unable to continue. The following error was detected:\n";
    // An error number of 0 leaves out the line with the system's description.
    EXPECT_EXIT(Corvane::system_error("msg", 0), aborted, "^" + regex_escape(head + "msg\n") + "$");
    EXPECT_EXIT(Corvane::system_error("msg", ENOENT), aborted,
                "^" + regex_escape(head + "msg\n" + std::strerror(ENOENT) + "\n") + "$");
}

TEST_F(FatalErrorDeathTest, ConcurrentPanicsPrintOneReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto many = [] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([i] { Corvane::panic("thread " + std::to_string(i)); });
        for (auto& t : threads)
            t.join();
    };
    // Counts the occurrences of "panic:", which the banner contains once, so a second report would
    // raise the count to 2. The "thread " check shows that a message was printed as well.
    auto one_report = [](std::string const& err) {
        std::size_t count = 0;
        for (auto at = err.find("panic:"); at != std::string::npos; at = err.find("panic:", at + 1))
            ++count;
        return count == 1 && err.find("thread ") != std::string::npos;
    };
    EXPECT_EXIT(many(), aborted, ::testing::Truly(one_report));
}

TEST(SafeMalloc, ReturnsUsableBlock)
{
    void* block = Corvane::safe_malloc(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, 64);
    // The block is released with std::free, so it must come from the malloc family.
    std::free(block);
}

} // namespace
