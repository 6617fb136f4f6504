#include "lts/operators/tau_targets.h"

#include <algorithm>
#include <numeric>

#include "lts/events.h"
#include "runtime/run_in_parts.h"

namespace Corvane {

namespace {

// Below this many states per thread the table is read on fewer threads.
constexpr unsigned int states_per_thread = 65536;

} // namespace

TauTargets::TauTargets(TabularEnumeratedMachine::CompactTransition const* transitions, unsigned int const* offsets,
                       unsigned int states, unsigned int threads)
    : offsets_(std::size_t{states} + 1)
{
    unsigned int const parts = parts_for_count(states, states_per_thread, threads);
    auto const first_state = [&](unsigned int part) {
        return static_cast<unsigned int>(part_bounds(states, part, parts).first);
    };
    // Each part counts its states' tau transitions, running totals from 0,
    // then adds the totals of the parts before; the table's own offsets are
    // unsigned int, so every sum fits.
    std::vector<std::uint64_t> totals(std::size_t{parts} + 1, 0);
    offsets_[0] = 0;
    run_in_parts(parts, [&](unsigned int part) {
        std::uint64_t total = 0;
        for (unsigned int state = first_state(part); state < first_state(part + 1); ++state) {
            unsigned int const end = offsets[state + 1];
            unsigned int const first = TabularEnumeratedMachine::first_tau(transitions, offsets[state], end);
            unsigned int last = first;
            while (last < end && transitions[last].event == TAU)
                ++last;
            offsets_[state + 1] = static_cast<unsigned int>(total += last - first);
        }
        totals[part + 1] = total;
    });
    std::partial_sum(totals.begin(), totals.end(), totals.begin());
    if (totals[parts] == 0) {
        // No tau transition: every range is empty, and no offsets are kept.
        Array().swap(offsets_);
        return;
    }
    targets_.resize(totals[parts]);
    // Each part's offsets moved up by the totals before it as its targets are written.
    run_in_parts(parts, [&](unsigned int part) {
        auto const base = static_cast<unsigned int>(totals[part]);
        unsigned int* out = targets_.data() + totals[part];
        for (unsigned int state = first_state(part); state < first_state(part + 1); ++state) {
            offsets_[state + 1] += base;
            unsigned int const end = offsets[state + 1];
            for (unsigned int i = TabularEnumeratedMachine::first_tau(transitions, offsets[state], end);
                 i < end && transitions[i].event == TAU; ++i)
                *out++ = transitions[i].target;
        }
    });
}

} // namespace Corvane
