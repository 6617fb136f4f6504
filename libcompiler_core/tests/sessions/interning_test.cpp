/*
 * Pins down how a session numbers events and process names. An id is given on first use, an equal
 * object gets the id already given, and the uncompile calls lead from an id back to the stored
 * object. Event ids start at 2, because 0 is no event and 1 is tau, and clones draw from the same
 * counter; names have a counter of their own that starts at 1. The later tests take the counters
 * to their 32-bit limit and then run interning from sixteen threads, where no id may be skipped or
 * given twice.
 */
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::TestSession;
using Testing::word_event;
using Testing::word_name;

TEST(Interning, EventIdsFollowFirstUseAndKeepTheFirstObject)
{
    TestSession session;
    EventPtr const a = word_event("a");
    EventPtr const equal_a = word_event("a");
    EXPECT_EQ(session.compile_event(a), 2u);
    EXPECT_EQ(session.compile_event(equal_a), 2u);
    // The session hands back the object that was interned first, a, and not the equal one that
    // came later.
    EXPECT_EQ(session.uncompile_event(2), a);
    EXPECT_EQ(session.uncompile_event(0), nullptr);
    EXPECT_EQ(static_cast<Testing::WordEvent const&>(*session.uncompile_event(1)).word(), "tau");
    // Tau is present from the start under id 1, so interning its word uses up no id and "b" gets
    // 3.
    EXPECT_EQ(session.compile_event(word_event("tau")), 1u);
    EXPECT_EQ(session.compile_event(word_event("b")), 3u);
}

TEST(Interning, ClonesStandForTheSameEventAndLeadBackToTheFirstId)
{
    TestSession session;
    // The seven words a to g take ids 2 to 8, which makes 5 the id of "d".
    for (char c = 'a'; c <= 'g'; ++c)
        session.compile_event(word_event(std::string(1, c)));
    ASSERT_EQ(session.compile_event(word_event("g")), 8u); // the next id is 9
    EXPECT_EQ(session.clone_event(5), 9u);
    EXPECT_EQ(session.uncompile_event(9), session.uncompile_event(5));
    EXPECT_EQ(session.unclone_event(9), 5u);
    // Cloning a clone leads straight back to the first id: 10 was made from 9, yet it uncloned to
    // 5.
    EXPECT_EQ(session.clone_event(9), 10u);
    EXPECT_EQ(session.unclone_event(10), 5u);
    EXPECT_EQ(session.unclone_event(5), 5u);
    // A clone shares the event object of its original, and interning that object must still give
    // 5. Making a clone therefore must not change the mapping from event to id.
    EXPECT_EQ(session.compile_event(session.uncompile_event(10)), 5u);
    // The two clones used up 9 and 10, so the next new event gets 11.
    EXPECT_EQ(session.compile_event(word_event("h")), 11u);
    EXPECT_TRUE(session.event_slots_match_next_id());
}

TEST(Interning, ProcessNamesHaveOneNamedProcessEach)
{
    TestSession session;
    EXPECT_EQ(session.compile_proc_name(word_name("P")), 1u);
    EXPECT_EQ(session.compile_proc_name(word_name("P")), 1u);
    EXPECT_EQ(session.compile_proc_name(word_name("Q")), 2u);
    auto const first = session.named_process_for_proc_name(1);
    EXPECT_EQ(first, session.named_process_for_proc_name(1));
    EXPECT_EQ(first->name(), 1u);
    // Id 0 and ids not yet given out, here 3, yield null from the lookups instead of stopping the
    // program.
    EXPECT_EQ(session.uncompile_proc_name(0), nullptr);
    EXPECT_EQ(session.named_process_for_proc_name(0), nullptr);
    EXPECT_EQ(session.named_process_for_proc_name(3), nullptr);
    EXPECT_EQ(session.uncompile_proc_name(3), nullptr);
    EXPECT_EQ(session.uncompile_event(3), nullptr);
    EXPECT_TRUE(session.name_slots_match_next_id());
}

TEST(Interning, EventSetsNumberNewEventsInTheSetsOrder)
{
    TestSession session;
    EXPECT_TRUE(session.compile_event_set(Testing::WordEventSet(0)).empty());
    // With "b" already at 2, the set c, b, a gives 3 to "c", leaves "b" alone and gives 4 to "a".
    // The bit set would look the same in another order, so the last two checks are what prove the
    // numbering.
    session.compile_event(word_event("b"));
    Testing::WordEventSet set(3);
    set[0] = word_event("c");
    set[1] = word_event("b");
    set[2] = word_event("a");
    EXPECT_EQ(session.compile_event_set(set), (BitSet{2, 3, 4}));
    EXPECT_EQ(session.compile_event(word_event("c")), 3u);
    EXPECT_EQ(session.compile_event(word_event("a")), 4u);
}

// Past the last 32-bit id the counter would wrap to 0 (no event) and 1 (tau).
TEST(InterningDeathTest, RunningOutOfIdsStopsWithAnErrorThatNamesTheLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        TestSession session;
        // Leaves exactly two ids, 0xFFFFFFFE and 0xFFFFFFFF. The event takes the first and the
        // clone the second, which shows that clones count towards the same limit.
        session.set_next_event_id(0xFFFFFFFEu);
        EXPECT_EQ(session.compile_event(word_event("a")), 0xFFFFFFFEu);
        EXPECT_EQ(session.clone_event(1), 0xFFFFFFFFu);
        EXPECT_DEATH(session.compile_event(word_event("b")), "4,294,967,295 event ids");
        EXPECT_DEATH(session.clone_event(2), "4,294,967,295 event ids");
        // An event that already has an id can still be interned when the counter is used up, since
        // no new id is needed. The death checks above ran in child processes and left this session
        // unchanged.
        EXPECT_EQ(session.compile_event(word_event("a")), 0xFFFFFFFEu);
    }
    TestSession session;
    session.set_next_process_name_id(0xFFFFFFFFu);
    EXPECT_EQ(session.compile_proc_name(word_name("P")), 0xFFFFFFFFu);
    EXPECT_DEATH(session.compile_proc_name(word_name("Q")), "4,294,967,295 process-name ids");
}

// Sixteen threads intern overlapping streams of words as events and names,
// with clones and lookups mixed in; the ids are checked against a reference
// built afterwards.
TEST(InterningConcurrency, IdsAreUniqueAndDenseOnSixteenThreads)
{
    constexpr unsigned int threads = 16;
    // Gives 12500 words per thread. Thread t starts at word t * 977, so neighbouring streams
    // overlap heavily, and the last one runs from 14655 to 27154 and wraps round at 20000.
    // Together they cover every word, which the size check on event_ids needs; keep that true when
    // changing these numbers.
    constexpr unsigned int stream_length = 100000 / threads * 2;
    constexpr unsigned int distinct_words = 20000;
    TestSession session;
    // Sized before the threads start, and each thread writes only to its own element, so these
    // need no lock.
    std::vector<std::vector<std::pair<std::string, unsigned int>>> events(threads);
    std::vector<std::vector<std::pair<std::string, unsigned int>>> names(threads);
    std::vector<std::vector<std::pair<unsigned int, unsigned int>>> clones(threads);
    std::atomic<bool> slots_matched{true};
    std::vector<std::thread> workers;
    for (unsigned int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Seeding with the thread number repeats the same choices in each run; only the
            // interleaving differs.
            std::mt19937 random(t);
            for (unsigned int i = 0; i < stream_length; ++i) {
                std::string const word = "e" + std::to_string((t * 977 + i) % distinct_words);
                unsigned int const id = session.compile_event(word_event(word));
                events[t].emplace_back(word, id);
                if (random() % 8 == 0)
                    clones[t].emplace_back(session.clone_event(id), id);
                if (random() % 4 == 0) {
                    std::string const name = "P" + std::to_string(random() % 5000);
                    names[t].emplace_back(name, session.compile_proc_name(word_name(name)));
                }
                if (session.uncompile_event(id) == nullptr || !session.event_slots_match_next_id())
                    slots_matched = false;
            }
        });
    }
    // The results are read only after all threads have finished.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_TRUE(slots_matched);
    EXPECT_TRUE(session.name_slots_match_next_id());

    std::map<std::string, unsigned int> event_ids;
    std::map<unsigned int, std::string> owners;
    for (auto const& stream : events) {
        for (auto const& [word, id] : stream) {
            // The first sighting of a word fixes its id and later sightings, from whichever
            // thread, must agree. The owners map checks the other direction, that two words did
            // not get one id.
            auto const [entry, added] = event_ids.emplace(word, id);
            EXPECT_EQ(entry->second, id) << word;
            if (added) {
                EXPECT_TRUE(owners.emplace(id, word).second) << "id " << id << " given twice";
            }
        }
    }
    // Event ids and clone ids go into one set because they share a counter, so a clone must not
    // collide with either kind.
    std::set<unsigned int> all_ids;
    for (auto const& [id, word] : owners)
        all_ids.insert(id);
    for (auto const& stream : clones) {
        for (auto const& [clone, original] : stream) {
            EXPECT_TRUE(all_ids.insert(clone).second) << "clone id " << clone << " given twice";
            EXPECT_EQ(session.unclone_event(clone), original);
            EXPECT_EQ(session.uncompile_event(clone), session.uncompile_event(original));
        }
    }
    EXPECT_EQ(event_ids.size(), distinct_words);
    ASSERT_FALSE(all_ids.empty());
    EXPECT_EQ(*all_ids.begin(), 2u);
    // Distinct ids that start at 2 have no gap exactly when the largest is their count plus one.
    // With 20000 words and, say, 5 clones that would be 20006.
    EXPECT_EQ(*all_ids.rbegin(), all_ids.size() + 1) << "the ids are not dense";
    for (auto const& [word, id] : event_ids)
        EXPECT_EQ(static_cast<Testing::WordEvent const&>(*session.uncompile_event(id)).word(), word);

    std::map<std::string, unsigned int> name_ids;
    std::set<unsigned int> distinct_name_ids;
    for (auto const& stream : names) {
        for (auto const& [name, id] : stream) {
            auto const [entry, added] = name_ids.emplace(name, id);
            EXPECT_EQ(entry->second, id);
            if (added)
                distinct_name_ids.insert(id);
        }
    }
    EXPECT_EQ(distinct_name_ids.size(), name_ids.size());
    if (!distinct_name_ids.empty()) {
        // Name ids start at 1, so without gaps the largest equals the count.
        EXPECT_EQ(*distinct_name_ids.rbegin(), distinct_name_ids.size());
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler
