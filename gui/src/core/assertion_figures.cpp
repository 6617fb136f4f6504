#include "core/assertion_figures.h"

#include <cmath>

#include "core/input/interactive_assertion.h"
#include "core/pretty_print.h"
#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"
#include "refinement/negated_assertion.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"

namespace Corvane::GUI {

namespace {

// The progress of a sample when it is a breadth-first one.
BFSProgress const* breadth_first(Progress const* progress)
{
    return progress && progress->kind() == 0 ? static_cast<BFSProgress const*>(progress) : nullptr;
}

// The bytes of a gigastate of states of that size, at the ratio.
QString per_gigastate(std::uint32_t bytes, double ratio)
{
    double product = static_cast<double>(bytes) * 1e9 * ratio;
    // 2^64: the first value that no unsigned 64-bit count holds.
    if (!std::isfinite(product) || product < 0 || product >= 18446744073709551616.0)
        product = static_cast<double>(bytes) * 1e9;
    return format_bytes(static_cast<unsigned long>(product));
}

} // namespace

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
            if (interval <= 0)
                interval = 1;
            auto const rate = [&](auto count_of) {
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

boost::intrusive_ptr<Machine> extract_machine(boost::intrusive_ptr<Assertion> const& assertion)
{
    if (!assertion)
        return nullptr;
    switch (assertion->kind()) {
    case 0:
        if (auto const* negated = dynamic_cast<NegatedAssertion const*>(assertion.get()))
            return extract_machine(negated->get_inner_assertion());
        return nullptr;
    case 1:
        if (auto const* property = dynamic_cast<PropertyAssertion const*>(assertion.get()))
            return property->machine();
        return nullptr;
    case 2:
        if (auto const* refinement = dynamic_cast<RefinementAssertion const*>(assertion.get()))
            return refinement->implementation();
        return nullptr;
    default: return nullptr;
    }
}

} // namespace Corvane::GUI
