#pragma once

// The progress of a breadth-first search: the ply (the depth) it explores and
// the states and transitions it visited so far.

#include <cstdint>
#include <memory>

#include "orvel/assertions/progress.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ProgressFactory;

// An immutable snapshot; any thread may read it.
class ORVEL_EXPORT BFSRefinementProgress : public Progress {
public:
    ~BFSRefinementProgress() override;

    std::uint64_t plys() const;
    std::uint64_t state_pairs_count() const;
    std::uint64_t transition_count() const;

private:
    friend class ProgressFactory;
    struct Data;

    explicit BFSRefinementProgress(std::unique_ptr<Data> data);

    std::unique_ptr<Data> data_;
};

} // namespace Orvel::Assertions
