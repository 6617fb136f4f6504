/*
 * Enumerates joint transitions in two layers: cart_product_synchronised_events finds each event's
 * run of pairs in every list, and cart_product steps through the combinations of one pair per run.
 * The lists must go through sort_sync_vectors first, because the cursors only move forward. Both
 * layers return false as soon as the visitor does, so that the caller can stop too.
 */
#include "csp/synchronisation.h"

#include <algorithm>

#include "csp/conventions.h"
#include "processes/operator_process.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::CSP {

void sort_sync_vectors(SyncVectors& lists)
{
    auto const by_event = [](auto const& a, auto const& b) { return a.first < b.first; };
    // Arguments mostly report their transitions by event already; a stable
    // sort keeps each argument's own order among pairs of one event.
    for (auto& list : lists)
        if (!std::is_sorted(list.begin(), list.end(), by_event))
            std::stable_sort(list.begin(), list.end(), by_event);
}

bool cart_product(FixedArray<ProcessPtr> const& arguments, SyncVectors const& lists,
                  FixedArray<unsigned int> const& starts, FixedArray<unsigned int> const& ends,
                  FixedArray<ProcessPtr>& successors, FixedArray<unsigned int>& positions,
                  Process::TransitionVisitor visitor, unsigned int event, OperatorPtr const& op)
{
    unsigned long const n = arguments.size();
    CORVANE_ASSERT(n > 0);
    // Each range must be non-empty, because its first pair is read before any bound is tested.
    for (unsigned long i = 0; i < n; ++i) {
        positions[i] = starts[i];
        successors[i] = lists[i][starts[i]].second;
    }
    for (;;) {
        bool const go_on = event == TICK ? visitor(TICK, STOP) : visitor(event, new OperatorProcess(op, successors));
        if (!go_on)
            return false;
        // Counts like an odometer from the last argument. Ranges of 2 and 3 pairs give (0,0),
        // (0,1), (0,2), then the last position resets and carries to (1,0), making six reports in
        // all.
        unsigned long i = n - 1;
        ++positions[i];
        while (positions[i] == ends[i]) {
            if (i == 0)
                return true;
            positions[i] = starts[i];
            successors[i] = lists[i][starts[i]].second;
            --i;
            ++positions[i];
        }
        // Only the position advanced last still needs its successor; those after it were reset in
        // the loop.
        successors[i] = lists[i][positions[i]].second;
    }
}

bool cart_product_synchronised_events(BitSet const& sync, SyncVectors const& lists,
                                      FixedArray<ProcessPtr> const& arguments, Process::TransitionVisitor visitor,
                                      OperatorPtr const& op)
{
    unsigned long const n = arguments.size();
    FixedArray<unsigned int> cursors(n);
    FixedArray<unsigned int> ends(n);
    FixedArray<unsigned int> positions(n);
    FixedArray<ProcessPtr> successors(n);
    for (unsigned int event : sync) {
        bool every_argument = true;
        for (unsigned long i = 0; i < n && every_argument; ++i) {
            auto const& list = lists[i];
            unsigned int& cursor = cursors[i];
            // The events of the set arrive in increasing order, so pairs passed over here cannot
            // be needed again.
            while (cursor < list.size() && list[cursor].first < event)
                ++cursor;
            // One argument without the event blocks it for all; the cursors of later arguments
            // stay behind and catch up at a later event.
            if (cursor == list.size() || list[cursor].first != event) {
                every_argument = false;
                break;
            }
            unsigned int end = cursor + 1;
            while (end < list.size() && list[end].first == event)
                ++end;
            ends[i] = end;
        }
        if (every_argument && !cart_product(arguments, lists, cursors, ends, successors, positions, visitor, event, op))
            return false;
    }
    return true;
}

} // namespace Corvane::ProcessCompiler::CSP
