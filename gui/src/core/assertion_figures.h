#pragma once

// The figures of a check that the statistics command and the assertion
// information window both show: the rates of a search, the bytes each state
// needs, and the compression ratio as they use it.

#include <cstdint>
#include <utility>

#include <QString>

#include "storage/caching_storage_manager.h"

class QDateTime;

namespace Corvane {
class BFSProgress;
class Progress;
} // namespace Corvane

namespace Corvane::GUI {

class InteractiveAssertion;

// The progress when it is a breadth-first record, else null.
BFSProgress const* breadth_first(Progress const* progress);

// The sum of a breadth-first record's four stores: done, next ply, history and
// current ply.
CachingStorageManager::Statistics total_storage(BFSProgress const& progress);

// Seconds from one time to another; 0 when either was never recorded.
double seconds_between(QDateTime const& from, QDateTime const& to);

// Per second, and the minutes a gigastate takes at the state rate.
struct CheckRates {
    double states = 0;
    double transitions = 0;
    double divergence_states = 0;
    double minutes_per_gigastate = 1e9;
};

// While checking (status 5): the gains between the last two samples over the
// milliseconds between them (at least 1), all 0 with fewer than two samples.
// Otherwise the progress's counts over the seconds of the check (at least 1).
CheckRates check_rates(InteractiveAssertion const& assertion, BFSProgress const& progress);

// A compression ratio that scales byte counts: 1 unless a finite number.
double scaling_ratio(double ratio);

// "Requires %1 bytes per state (%2 per gigastate)", or the "between" form when
// the least and the greatest differ; the gigastate figures are scaled by the
// ratio, and by 1 where the product is no finite 64-bit count.
QString bytes_per_state_line(std::pair<std::uint32_t, std::uint32_t> bytes, double ratio);

} // namespace Corvane::GUI
