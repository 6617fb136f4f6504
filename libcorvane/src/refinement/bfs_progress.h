#pragma once

// The progress record of a breadth-first search: states and transitions in
// total and per ply, the ply being explored, and the storage figures of the
// search's stores. Cluster nodes sum their records with combine; the record
// travels between processes in a Boost archive as a polymorphic Progress.

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/vector.hpp>

#include "refinement/progress.h"
#include "storage/caching_storage_manager.h"

namespace Corvane {

// A value with one owner; any thread may read it. In a refinement check the
// states are state pairs.
class BFSProgress : public Progress {
public:
    using Statistics = CachingStorageManager::Statistics;

    // Every count 0: the start of a sum, and the target of an archive.
    BFSProgress() = default;
    BFSProgress(unsigned int worker_count, unsigned long visited_states, unsigned long visited_transitions,
                unsigned long divergence_visited_states, unsigned int current_ply, unsigned long current_ply_size,
                unsigned long current_ply_transition_count, std::vector<unsigned long> const& visited_plys,
                std::vector<unsigned long> const& visited_transitions_by_ply, Statistics const& history,
                Statistics const& done, Statistics const& current_level, Statistics const& next_level);

    void accept(Visitor& visitor) const override { visitor.visit_progress(*this); }
    std::unique_ptr<Progress> clone() const override;
    unsigned int kind() const override { return 0; }

    // Adds the other record in: counts add up, the current ply stays this
    // record's, and the per-ply lists add entry by entry over their common length.
    void combine(BFSProgress const& other);

    std::uint32_t worker_count() const { return worker_count_; }
    std::uint32_t current_ply() const { return current_ply_; }
    std::uint64_t current_ply_size() const { return current_ply_size_; }
    std::uint64_t current_ply_transition_count() const { return current_ply_transition_count_; }
    std::vector<unsigned long> const& visited_plys() const { return visited_plys_; }
    std::vector<unsigned long> const& visited_transitions_by_ply() const { return visited_transitions_by_ply_; }
    std::uint64_t visited_states() const { return visited_states_; }
    std::uint64_t visited_transitions() const { return visited_transitions_; }
    std::uint64_t divergence_visited_states() const { return divergence_visited_states_; }
    Statistics const& history_storage_statistics() const { return history_storage_statistics_; }
    Statistics const& done_storage_statistics() const { return done_storage_statistics_; }
    Statistics const& current_level_storage_statistics() const { return current_level_storage_statistics_; }
    Statistics const& next_level_storage_statistics() const { return next_level_storage_statistics_; }

    void set_divergence_visited_states(unsigned long states) { divergence_visited_states_ = states; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<Progress>(*this);
        archive& worker_count_;
        archive& current_ply_;
        archive& current_ply_size_;
        archive& current_ply_transition_count_;
        archive& visited_plys_;
        archive& visited_transitions_by_ply_;
        archive& visited_states_;
        archive& visited_transitions_;
        archive& divergence_visited_states_;
        archive& history_storage_statistics_;
        archive& done_storage_statistics_;
        archive& current_level_storage_statistics_;
        archive& next_level_storage_statistics_;
    }

    std::uint32_t worker_count_ = 0;
    std::uint32_t current_ply_ = 0;
    std::uint64_t current_ply_size_ = 0;
    std::uint64_t current_ply_transition_count_ = 0;
    std::vector<unsigned long> visited_plys_;
    std::vector<unsigned long> visited_transitions_by_ply_;
    std::uint64_t visited_states_ = 0;
    std::uint64_t visited_transitions_ = 0;
    std::uint64_t divergence_visited_states_ = 0;
    Statistics history_storage_statistics_;
    Statistics done_storage_statistics_;
    Statistics current_level_storage_statistics_;
    Statistics next_level_storage_statistics_;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::BFSProgress, "Corvane::BFSProgress")
