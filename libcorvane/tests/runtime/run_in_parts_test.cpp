#include <atomic>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "runtime/run_in_parts.h"

namespace Corvane::Testing {
namespace {

// A part that fails on another thread ends the work on the calling thread
// with its exception (the first part's, when several fail), once every part
// has run: it never ends the process.
TEST(RunInParts, AFailureOnAnotherThreadIsThrownToTheCallerOnceEveryPartHasRun)
{
    std::atomic<unsigned int> ran{0};
    EXPECT_THROW(run_in_parts(6,
                              [&](unsigned int part) {
                                  ++ran;
                                  if (part == 3)
                                      throw std::bad_alloc();
                                  if (part == 5)
                                      throw std::runtime_error("later part");
                              }),
                 std::bad_alloc);
    EXPECT_EQ(ran.load(), 6u);

    ran = 0;
    run_in_parts(4, [&](unsigned int) { ++ran; });
    EXPECT_EQ(ran.load(), 4u);
}

} // namespace
} // namespace Corvane::Testing
