/*
 * Checks that breadth-first search progress records can be merged, archived and copied without
 * losing or mixing up their figures. Each test builds its input with a helper that fills a record
 * from fixed totals, a list of ply sizes and a seed for the storage statistics, so every expected
 * number can be worked out by hand. The archive test passes a record through a stream by its base
 * pointer and compares the result with the source, storage statistics included.
 */
#include <memory>
#include <sstream>
#include <vector>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/unique_ptr.hpp>
#include <gtest/gtest.h>

#include "refinement/bfs_progress.h"

namespace Corvane {
namespace {

using Statistics = CachingStorageManager::Statistics;

// The arguments are consecutive numbers from the seed up to seed + 10, so a value that lands in
// the wrong field shows up. The two stores also get lists of different lengths, one entry against
// two.
Statistics statistics(std::uint32_t seed)
{
    return Statistics(seed, seed + 1, seed + 2, seed + 3, BackingStore::Statistics({seed + 4ul}, seed + 5, seed + 6),
                      BackingStore::Statistics({seed + 7ul, seed + 8ul}, seed + 9, seed + 10));
}

// The current ply is one past the completed ones and each ply gets twice as many transitions as
// states: plys {1, 2} give current ply 3 and transitions {2, 4}. The seeds of the four storage
// statistics lie 20 apart, more than the span of one set, so their values never overlap.
BFSProgress record(unsigned int workers, std::vector<unsigned long> const& plys, unsigned int seed = 100)
{
    std::vector<unsigned long> transitions;
    for (unsigned long states : plys)
        transitions.push_back(2 * states);
    return BFSProgress(workers, 50, 70, 9, static_cast<unsigned int>(plys.size() + 1), 5, 6, plys, transitions,
                       statistics(seed), statistics(seed + 20), statistics(seed + 40), statistics(seed + 60));
}

void expect_same_statistics(Statistics const& loaded, Statistics const& saved)
{
    EXPECT_EQ(loaded.cache_size(), saved.cache_size());
    EXPECT_EQ(loaded.allocated_blocks(), saved.allocated_blocks());
    // Hits and misses are not carried through the archive: the saved record has nonzero seeded
    // values, yet the loaded one must start again from zero.
    EXPECT_EQ(loaded.cache_hits(), 0u);
    EXPECT_EQ(loaded.cache_misses(), 0u);
    for (auto [l, s] : {std::pair{&loaded.compressed_store_statistics(), &saved.compressed_store_statistics()},
                        std::pair{&loaded.ultimate_store_statistics(), &saved.ultimate_store_statistics()}}) {
        EXPECT_EQ(l->incorporated_backing_stores(), s->incorporated_backing_stores());
        EXPECT_EQ(l->stored_bytes(), s->stored_bytes());
        EXPECT_EQ(l->free_bytes(), s->free_bytes());
    }
}

TEST(BFSProgress, CombineAddsCountsAndPliesOverTheCommonLength)
{
    BFSProgress two = record(4, {1, 2});
    two.combine(record(4, {10, 20, 30}, 500));
    EXPECT_EQ(two.worker_count(), 8u);
    EXPECT_EQ(two.current_ply(), 3u);
    // The receiver keeps its own length and current ply: the third entry, 30, is dropped, while
    // the totals above and below are still summed.
    EXPECT_EQ(two.visited_plys(), (std::vector<unsigned long>{11, 22}));
    EXPECT_EQ(two.visited_transitions_by_ply(), (std::vector<unsigned long>{22, 44}));
    EXPECT_EQ(two.visited_states(), 100u);
    EXPECT_EQ(two.visited_transitions(), 140u);
    EXPECT_EQ(two.divergence_visited_states(), 18u);
    EXPECT_EQ(two.current_ply_size(), 10u);
    EXPECT_EQ(two.current_ply_transition_count(), 12u);
    // The done statistics use seed + 20, hence 120 and 520. The next level uses seed + 60 and its
    // ultimate store's bytes add 9, hence 169 and 569.
    EXPECT_EQ(two.done_storage_statistics().cache_size(), 120u + 520u);
    EXPECT_EQ(two.next_level_storage_statistics().ultimate_store_statistics().stored_bytes(), 169u + 569u);

    // With the longer record as receiver, its last ply has no partner and stays 30.
    BFSProgress three = record(1, {10, 20, 30});
    three.combine(record(1, {1, 2}));
    EXPECT_EQ(three.visited_plys(), (std::vector<unsigned long>{11, 22, 30}));
    EXPECT_EQ(three.current_ply(), 4u);
}

TEST(BFSProgress, ArchiveRoundTripThroughTheBase)
{
    std::unique_ptr<Progress> saved = record(3, {1, 4, 9}).clone();
    std::stringstream stream;
    {
        // The inner scope destroys the output archive, which completes its writing, before the
        // stream is read.
        boost::archive::binary_oarchive archive(stream);
        archive << saved;
    }
    std::unique_ptr<Progress> loaded;
    {
        boost::archive::binary_iarchive archive(stream);
        archive >> loaded;
    }
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->kind(), 0u);
    auto const& in = static_cast<BFSProgress const&>(*saved);
    // The cast to a reference throws if loading through the base did not restore the derived type.
    auto const& out = dynamic_cast<BFSProgress const&>(*loaded);
    EXPECT_EQ(out.worker_count(), in.worker_count());
    EXPECT_EQ(out.current_ply(), in.current_ply());
    EXPECT_EQ(out.current_ply_size(), in.current_ply_size());
    EXPECT_EQ(out.current_ply_transition_count(), in.current_ply_transition_count());
    EXPECT_EQ(out.visited_plys(), in.visited_plys());
    EXPECT_EQ(out.visited_transitions_by_ply(), in.visited_transitions_by_ply());
    EXPECT_EQ(out.visited_states(), in.visited_states());
    EXPECT_EQ(out.visited_transitions(), in.visited_transitions());
    EXPECT_EQ(out.divergence_visited_states(), in.divergence_visited_states());
    expect_same_statistics(out.history_storage_statistics(), in.history_storage_statistics());
    expect_same_statistics(out.done_storage_statistics(), in.done_storage_statistics());
    expect_same_statistics(out.current_level_storage_statistics(), in.current_level_storage_statistics());
    expect_same_statistics(out.next_level_storage_statistics(), in.next_level_storage_statistics());
}

TEST(BFSProgress, CloneIsIndependentAndVisitorsSeeTheRecord)
{
    BFSProgress source = record(2, {1});
    std::unique_ptr<Progress> copy = source.clone();
    static_cast<BFSProgress&>(*copy).set_divergence_visited_states(77);
    EXPECT_EQ(source.divergence_visited_states(), 9u);

    // The base overload fails the test, so a copy must dispatch as its concrete type; states
    // starts at 0, so 50 proves that the right overload ran.
    struct Visitor : Progress::Visitor {
        void visit_progress(BFSProgress const& progress) override { states = progress.visited_states(); }
        void visit_progress(Progress const&) override { ADD_FAILURE(); }
        std::uint64_t states = 0;
    } visitor;
    copy->accept(visitor);
    EXPECT_EQ(visitor.states, 50u);
}

} // namespace
} // namespace Corvane
