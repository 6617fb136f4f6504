#pragma once

// The counterexamples that a rank's node checkers report, kept until the
// message processor sends them to rank 0, newest first. Node checkers add on
// worker threads, the processor takes on the main thread.

#include <memory>
#include <mutex>
#include <vector>

#include "refinement/counterexamples/counterexample.h"

namespace Corvane::Cluster::MPI {

class PendingReconstructors {
public:
    // Takes the record out of the caller's pointer.
    void add(std::unique_ptr<Counterexample::Reconstructor>& record)
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(record));
    }
    // The newest record, or none.
    std::unique_ptr<Counterexample::Reconstructor> take_newest()
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty())
            return nullptr;
        std::unique_ptr<Counterexample::Reconstructor> newest = std::move(pending_.back());
        pending_.pop_back();
        return newest;
    }
    bool empty()
    {
        std::lock_guard lock(mutex_);
        return pending_.empty();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Counterexample::Reconstructor>> pending_;
};

} // namespace Corvane::Cluster::MPI
