// Several threads exploring one network of operator processes at once: the
// hash caches and the machine leaves' shared accessors are the only shared
// state, and every thread finds the system one thread finds.

#include <thread>

#include <gtest/gtest.h>

#include "support/term_generator.h"
#include "support/transition_system.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

TEST(OperatorConcurrency, EightThreadsFindWhatOneThreadFinds)
{
    // The first generated term of a few hundred states or more.
    TermPtr term;
    std::uint32_t seed = 0;
    for (;; ++seed) {
        TermGenerator generator(seed, true);
        term = generator.term(4);
        try {
            if (explore_process(to_process(*term), 3000).state_count() >= 200)
                break;
        } catch (std::runtime_error const&) {}
    }
    ProcessPtr const process = to_process(*term);
    std::string const expected = explore_process(to_process(*term)).text();
    std::vector<std::string> found(8);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { found[t] = explore_process(process).text(); });
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned int t = 0; t < 8; ++t)
        EXPECT_EQ(found[t], expected) << "thread " << t << ", seed " << seed << ": " << term->text();
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
