/*
 * Builds, copies and sums the progress records of a breadth-first search, and registers them with
 * Boost serialization. A sum can start from a default record or a clone, into which combine adds
 * others one at a time. The archive headers are included here because the export macros at the end
 * instantiate the serialization code for the archive types known at that point.
 */
#include "refinement/bfs_progress.h"

#include <algorithm>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

namespace Corvane {

namespace {

// Adds the other list into this one over their common length.
void add_entries(std::vector<unsigned long>& into, std::vector<unsigned long> const& other)
{
    // Entries past the end of the shorter list are left as they are: adding {1, 3} into {1, 4, 9}
    // gives {2, 7, 9}, and adding {1, 4, 9} into {1, 3} gives {2, 7}. Adding into an empty list
    // leaves it empty, so a default record gains totals but no per-ply entries.
    std::size_t const common = std::min(into.size(), other.size());
    for (std::size_t i = 0; i < common; ++i)
        into[i] += other[i];
}

} // namespace

// The parameter order differs from the member order, and several neighbouring parameters are plain
// integers, so swapped arguments would compile unnoticed.
BFSProgress::BFSProgress(unsigned int worker_count, unsigned long visited_states, unsigned long visited_transitions,
                         unsigned long divergence_visited_states, unsigned int current_ply,
                         unsigned long current_ply_size, unsigned long current_ply_transition_count,
                         std::vector<unsigned long> const& visited_plys,
                         std::vector<unsigned long> const& visited_transitions_by_ply, Statistics const& history,
                         Statistics const& done, Statistics const& current_level, Statistics const& next_level)
    : worker_count_(worker_count), current_ply_(current_ply), current_ply_size_(current_ply_size),
      current_ply_transition_count_(current_ply_transition_count), visited_plys_(visited_plys),
      visited_transitions_by_ply_(visited_transitions_by_ply), visited_states_(visited_states),
      visited_transitions_(visited_transitions), divergence_visited_states_(divergence_visited_states),
      history_storage_statistics_(history), done_storage_statistics_(done),
      current_level_storage_statistics_(current_level), next_level_storage_statistics_(next_level)
{}

// Goes through the full constructor, so a new field has to be added to the constructor and to this
// call, as well as to combine and serialize, or copies lose it.
std::unique_ptr<Progress> BFSProgress::clone() const
{
    return std::make_unique<BFSProgress>(worker_count_, visited_states_, visited_transitions_,
                                         divergence_visited_states_, current_ply_, current_ply_size_,
                                         current_ply_transition_count_, visited_plys_, visited_transitions_by_ply_,
                                         history_storage_statistics_, done_storage_statistics_,
                                         current_level_storage_statistics_, next_level_storage_statistics_);
}

void BFSProgress::combine(BFSProgress const& other)
{
    // The current ply is left out of the sums because it is a position in the search, not an
    // amount: two records at ply 7 still describe ply 7.
    worker_count_ += other.worker_count_;
    current_ply_size_ += other.current_ply_size_;
    current_ply_transition_count_ += other.current_ply_transition_count_;
    add_entries(visited_plys_, other.visited_plys_);
    add_entries(visited_transitions_by_ply_, other.visited_transitions_by_ply_);
    visited_states_ += other.visited_states_;
    visited_transitions_ += other.visited_transitions_;
    divergence_visited_states_ += other.divergence_visited_states_;
    history_storage_statistics_.combine(other.history_storage_statistics_);
    done_storage_statistics_.combine(other.done_storage_statistics_);
    current_level_storage_statistics_.combine(other.current_level_storage_statistics_);
    next_level_storage_statistics_.combine(other.next_level_storage_statistics_);
}

} // namespace Corvane

BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::Progress)
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::BFSProgress)
