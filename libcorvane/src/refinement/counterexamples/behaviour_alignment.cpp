/*
 * Compares a parent's trace with a child's and works out where events must be removed or inserted
 * for the two to line up. It only reads the traces and returns positions, leaving the edits to the
 * caller. Positions allow for the earlier edits in the same list, so they must be applied in
 * order.
 */
#include "refinement/counterexamples/behaviour_alignment.h"

#include <algorithm>
#include <cstddef>

#include "lts/events.h"

namespace Corvane {

namespace {

bool visible(unsigned int event)
{
    return event != TAU && event != INVALID_EVENT;
}

} // namespace

// A removed TAU does not advance n, so later positions already count it as gone. For parent TAU,
// a, TAU and child a the result is 0, 1: removing 0 leaves a, TAU, and then 1 is the second TAU.
std::vector<unsigned int> compute_taus_to_remove(std::vector<unsigned int> const& parent,
                                                 std::vector<unsigned int> const& child)
{
    std::vector<unsigned int> positions;
    std::size_t q = 0;
    unsigned int n = 0;
    for (std::size_t p = 0;; ++p) {
        while (q < child.size() && child[q] == INVALID_EVENT)
            ++q;
        for (; p < parent.size() && parent[p] == INVALID_EVENT; ++p)
            ++n;
        if (p >= parent.size())
            break;
        if (parent[p] == TAU) {
            if (q < child.size() && child[q] == TAU) {
                ++q;
                ++n;
            } else {
                positions.push_back(n);
            }
        } else {
            ++n;
            // A visible parent event uses up the child through its next visible event, passing
            // over child TAUs the parent did not match.
            while (q < child.size())
                if (visible(child[q++]))
                    break;
        }
    }
    return positions;
}

// Here n advances for inserted events too. Parent a, b and child a, TAU, TAU, b give positions 1
// and 2.
std::vector<AlignmentPosition> compute_simple_tau_alignment(std::vector<unsigned int> const& parent,
                                                            unsigned int parent_loop_start,
                                                            std::vector<unsigned int> const& child,
                                                            unsigned int child_loop_start)
{
    std::vector<AlignmentPosition> positions;
    bool const child_has_invalid = std::find(child.begin(), child.end(), INVALID_EVENT) != child.end();
    std::size_t p = 0;
    unsigned int n = 0;
    for (std::size_t j = 0; j < child.size(); ++j) {
        bool const in_loop = j >= child_loop_start;
        // Idle parent steps are passed over only when the child records none itself, and not into
        // the parent's loop while the child is still before its own.
        if (!child_has_invalid)
            for (; p < parent.size() && parent[p] == INVALID_EVENT && (in_loop || p < parent_loop_start); ++p)
                ++n;
        if (child[j] != TAU) {
            if (p < parent.size())
                ++p;
        } else if (p < parent.size() && parent[p] == TAU) {
            ++p;
        } else {
            positions.emplace_back(n, in_loop);
        }
        ++n;
    }
    return positions;
}

std::vector<AlignmentPosition> compute_simple_invalid_event_alignment(std::vector<unsigned int> const& parent,
                                                                      std::vector<unsigned int> const& child,
                                                                      unsigned int parent_loop_start)
{
    std::vector<AlignmentPosition> positions;
    std::size_t q = 0;
    for (std::size_t p = 0; p < parent.size(); ++p) {
        bool const child_invalid = q < child.size() && child[q] == INVALID_EVENT;
        if (parent[p] == INVALID_EVENT && !child_invalid)
            positions.emplace_back(static_cast<unsigned int>(p), p >= parent_loop_start);
        else if (q < child.size())
            ++q;
    }
    return positions;
}

// Without a visible event in the repeated part the count could never reach n, hence the early 0.
// For a, TAU, b with start 1 and n = 2 the walk is TAU, b, TAU, b, so 4 steps.
unsigned int compute_loop_shift(std::vector<unsigned int> const& trace, unsigned int start, unsigned int n)
{
    if (n == 0 || start >= trace.size() || std::none_of(trace.begin() + start, trace.end(), visible))
        return 0;
    unsigned int steps = 0;
    for (std::size_t i = start; n > 0; i = i + 1 == trace.size() ? start : i + 1) {
        if (visible(trace[i]))
            --n;
        ++steps;
    }
    return steps;
}

} // namespace Corvane
