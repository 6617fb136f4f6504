/*
 * Works out the derived figures of a check: rates, times, summed storage and the text on bytes per
 * state. Nothing is kept between calls. While a check runs, check_rates compares the assertion's
 * last two samples, narrowed by breadth_first; otherwise it takes the counts of the record passed
 * in. bytes_per_state_line puts its ratio through scaling_ratio before per_gigastate multiplies by
 * it.
 */
#include "core/assertion_figures.h"

#include <cmath>

#include <QDateTime>

#include "core/input/interactive_assertion.h"
#include "core/pretty_print.h"
#include "refinement/bfs_progress.h"

namespace Corvane::GUI {

namespace {

// The bytes of a gigastate of states of that size, at the ratio.
QString per_gigastate(std::uint32_t bytes, double ratio)
{
    // 16 bytes at a ratio of 0.5 give 16 * 1e9 * 0.5 = 8e9 bytes. The product is tested before it
    // is converted, as converting a double beyond an integer's range is undefined.
    double product = static_cast<double>(bytes) * 1e9 * ratio;
    // 2^64: the first value that no unsigned 64-bit count holds.
    if (!std::isfinite(product) || product < 0 || product >= 18446744073709551616.0)
        product = static_cast<double>(bytes) * 1e9;
    return format_bytes(static_cast<unsigned long>(product));
}

} // namespace

BFSProgress const* breadth_first(Progress const* progress)
{
    // The static_cast checks nothing itself, so the kind has to be tested first.
    return progress && progress->kind() == 0 ? static_cast<BFSProgress const*>(progress) : nullptr;
}

CachingStorageManager::Statistics total_storage(BFSProgress const& progress)
{
    CachingStorageManager::Statistics total;
    total.combine(progress.done_storage_statistics());
    total.combine(progress.next_level_storage_statistics());
    total.combine(progress.history_storage_statistics());
    total.combine(progress.current_level_storage_statistics());
    return total;
}

double seconds_between(QDateTime const& from, QDateTime const& to)
{
    if (from.isNull() || to.isNull())
        return 0;
    return from.msecsTo(to) / 1000.0;
}

CheckRates check_rates(InteractiveAssertion const& assertion, BFSProgress const& progress)
{
    CheckRates rates;
    if (assertion.status() == InteractiveAssertion::Checking) {
        unsigned const count = assertion.progress_sample_count();
        if (count >= 2) {
            BFSProgress const* const older = breadth_first(assertion.progress_sample(count - 2).second);
            BFSProgress const* const newer = breadth_first(assertion.progress_sample(count - 1).second);
            std::int64_t interval =
                assertion.progress_sample_milliseconds(count - 1) - assertion.progress_sample_milliseconds(count - 2);
            // Two samples within one millisecond would otherwise divide by zero.
            if (interval <= 0)
                interval = 1;
            auto const rate = [&](auto count_of) {
                // From 1000 to 6000 states in 250 milliseconds is 5000 / 250 * 1000 = 20000 a
                // second. An older sample that is no breadth-first record counts as 0.
                std::uint64_t const gain = (newer ? count_of(*newer) : 0) - (older ? count_of(*older) : 0);
                return static_cast<double>(gain) / static_cast<double>(interval) * 1000;
            };
            rates.states = rate([](BFSProgress const& p) { return p.visited_states(); });
            rates.transitions = rate([](BFSProgress const& p) { return p.visited_transitions(); });
            rates.divergence_states = rate([](BFSProgress const& p) { return p.divergence_visited_states(); });
        }
    } else {
        double seconds = assertion.checking_start_time().msecsTo(assertion.checking_end_time()) / 1000.0;
        if (seconds <= 0)
            seconds = 1;
        rates.states = progress.visited_states() / seconds;
        rates.transitions = progress.visited_transitions() / seconds;
        rates.divergence_states = progress.divergence_visited_states() / seconds;
    }
    // At 1000000 states a second this is 1e9 / 60000000, about 16.7 minutes. At rate 0 the default
    // of 1e9 stays, which avoids a division by zero.
    if (rates.states != 0)
        rates.minutes_per_gigastate = 1e9 / (rates.states * 60);
    return rates;
}

double scaling_ratio(double ratio)
{
    return std::isfinite(ratio) ? ratio : 1.0;
}

QString bytes_per_state_line(std::pair<std::uint32_t, std::uint32_t> bytes, double ratio)
{
    ratio = scaling_ratio(ratio);
    auto const [least, greatest] = bytes;
    if (least == greatest)
        return QStringLiteral("Requires %1 bytes per state (%2 per gigastate)")
            .arg(least)
            .arg(per_gigastate(least, ratio));
    return QStringLiteral("Requires between %1 and %2 bytes per state (%3 - %4 per gigastate)")
        .arg(least)
        .arg(greatest)
        .arg(per_gigastate(least, ratio), per_gigastate(greatest, ratio));
}

} // namespace Corvane::GUI
