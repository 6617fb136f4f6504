/*
 * Tests lazy processes through WordLazyProcess, which stands for an atom and counts each attempt
 * to expand it. A question such as the hash or the printed text triggers the expansion, and later
 * questions reuse the stored result, so the counter shows how often the work was really done.
 * Context objects are passed to each lazy process and also hold a canceller and the bindings from
 * name numbers to processes. The last test asks one process from eight threads while they bind
 * names in the same context.
 */
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "process_fixtures.h"
#include "processes/lazy_process.h"
#include "processes/named_process.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::atom;

// Expands to an atom of its word, failing the first `failures` times.
class WordLazyProcess : public LazyProcess {
public:
    WordLazyProcess(Context& context, std::string word, unsigned int failures = 0)
        : LazyProcess(context), word_(std::move(word)), failures_(failures)
    {}

    // A clone gets the same context and word but no failures, and its own counter starts at zero,
    // so its first expansion succeeds.
    ProcessPtr clone(bool) const override { return new WordLazyProcess(context(), word_); }

    mutable std::atomic<unsigned int> expansions{0};

protected:
    ProcessPtr expand() const override
    {
        // fetch_add returns the count before this attempt. With failures_ at 1, the first attempt
        // sees 0 and throws, the second sees 1 and succeeds, and the counter ends at 2 because
        // failed attempts count too.
        if (expansions.fetch_add(1) < failures_)
            throw std::runtime_error("evaluation failed");
        return atom(word_, {2});
    }

private:
    std::string word_;
    unsigned int failures_;
};

TEST(LazyProcess, QuestionsGoToTheExpansion)
{
    LazyProcess::Context context(nullptr);
    boost::intrusive_ptr<WordLazyProcess> const lazy = new WordLazyProcess(context, "P");
    EXPECT_EQ(lazy->kind(), 1);
    // Asking for the kind has to come before this check: it shows that the kind is answered
    // without expanding.
    EXPECT_EQ(lazy->expansions.load(), 0u);
    // The expansion performs event 2 and this atom performs none, yet the hashes agree because
    // Atom hashes its word alone.
    EXPECT_EQ(lazy->hash_code(), atom("P")->hash_code());
    EXPECT_EQ(Testing::printed(*lazy), "P");
    EXPECT_EQ(lazy->pretty_print_information(), (PrintingInformation{0, PrettyPrinter::NonAssociative}));
    EXPECT_EQ(lazy->high_level_formats({}), nullptr);
    unsigned int transitions = 0;
    EXPECT_TRUE(lazy->visit_transitions(Testing::NoNames(), [&](unsigned int event, ProcessPtr const&) {
        EXPECT_EQ(event, 2u);
        return ++transitions, true;
    }));
    EXPECT_EQ(transitions, 1u);
    EXPECT_EQ(lazy->expansions.load(), 1u);
    // Atom equality does compare events, so the expected atom needs the event 2 that expand()
    // gives it.
    EXPECT_TRUE(*lazy->inner_process() == *atom("P", {2}));
}

TEST(LazyProcess, EqualOnlyWithinOneContext)
{
    LazyProcess::Context first(nullptr), second(nullptr);
    ProcessPtr const p = new WordLazyProcess(first, "P");
    EXPECT_TRUE(*p == *new WordLazyProcess(first, "P"));
    EXPECT_FALSE(*p == *new WordLazyProcess(first, "Q"));
    EXPECT_TRUE(*p != *new WordLazyProcess(first, "Q"));
    EXPECT_FALSE(*p == *new WordLazyProcess(second, "P"));
    EXPECT_TRUE(*p != *new WordLazyProcess(second, "P"));
    // The atom equals what p expands to, but a lazy process still differs from its own expansion.
    EXPECT_FALSE(*p == *atom("P", {2}));
}

TEST(LazyProcess, AFailedExpansionIsTriedAgain)
{
    LazyProcess::Context context(nullptr);
    boost::intrusive_ptr<WordLazyProcess> const lazy = new WordLazyProcess(context, "P", 1);
    // The exception reaches the caller and leaves the process unexpanded, so the printing below
    // starts a second attempt.
    EXPECT_THROW(lazy->hash_code(), std::runtime_error);
    EXPECT_EQ(Testing::printed(*lazy), "P");
    EXPECT_EQ(lazy->expansions.load(), 2u);
    lazy->ensure_expanded();
    EXPECT_EQ(lazy->expansions.load(), 2u);
}

TEST(LazyProcess, ContextsKeepTheFirstBindingOfAName)
{
    // Only the address matters here: the test compares the pointer and never uses it as a
    // Canceller.
    int canceller_stand_in = 0;
    auto* const canceller = reinterpret_cast<Canceller*>(&canceller_stand_in);
    LazyProcess::Context context(canceller);
    EXPECT_EQ(context.canceller(), canceller);
    context.set_canceller(nullptr);
    EXPECT_EQ(context.canceller(), nullptr);

    CompilableProcessPtr const p = new Testing::Atom("P");
    context.add_named_lazy_process(3, p);
    context.add_named_lazy_process(3, new Testing::Atom("Q"));
    EXPECT_EQ(context.process_for_name(3), p);
    EXPECT_EQ(context.process_for_name(4), nullptr);

    std::vector<unsigned int> events;
    // The context serves as the source of names: 3 leads to the first atom bound, which has no
    // events, so the visitor is not called.
    NamedProcess(3).visit_transitions(context, [&](unsigned int event, ProcessPtr const&) {
        events.push_back(event);
        return true;
    });
    EXPECT_TRUE(events.empty());
}

// Eight threads ask one unexpanded process for its hash at once: one expands
// it, and all see the same expansion.
TEST(LazyProcessConcurrency, EightThreadsExpandOnce)
{
    LazyProcess::Context context(nullptr);
    for (unsigned int round = 0; round < 20; ++round) {
        // A process expands only once, so each round needs a new one to repeat the race.
        boost::intrusive_ptr<WordLazyProcess> const lazy = new WordLazyProcess(context, "P" + std::to_string(round));
        std::vector<std::uint64_t> hashes(8);
        std::vector<Process const*> inner(8);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (unsigned int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Threads wait here until all eight exist, which makes their first questions
                // likely to overlap.
                while (!go.load())
                    std::this_thread::yield();
                hashes[t] = lazy->hash_code();
                inner[t] = lazy->inner_process().get();
                // Expansions bind names in the shared context meanwhile.
                context.add_named_lazy_process(round * 2 + t % 2, new Testing::Atom("bound"));
                // In round 3 the names are 6 and 7, with four threads binding each. Whichever
                // thread binds first, the lookup must find a process.
                EXPECT_NE(context.process_for_name(round * 2 + t % 2), nullptr);
            });
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(lazy->expansions.load(), 1u);
        for (unsigned int t = 0; t < 8; ++t) {
            EXPECT_EQ(hashes[t], hashes[0]);
            EXPECT_EQ(inner[t], inner[0]);
        }
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler
