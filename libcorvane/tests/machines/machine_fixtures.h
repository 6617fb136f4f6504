/*
 * Shared event numbers and helpers for the machine tests. One helper builds a machine ready for
 * queries, and the others turn node lists and accessor cursors into plain vectors that matchers
 * can compare. The cursor helpers consume what they read, so a cursor must be reset or set up
 * again before a second walk.
 */
#pragma once

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "lts/enumerated_machine_divergences.h"
#include "lts/int_node.h"

namespace Corvane::Testing {

// Events start at 2, the lowest number find_lowest_free_event ever hands out in the tests.
constexpr unsigned int a = 2;
constexpr unsigned int b = 3;
constexpr unsigned int c = 4;
constexpr unsigned int d = 5;

inline boost::intrusive_ptr<MutableEnumeratedMachine> finalised(
    std::initializer_list<EnumeratedMachine::Transition> const& transitions)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine(transitions));
    machine->finalise();
    return machine;
}

// Every node must be an IntNode, because the cast is unchecked.
inline std::vector<unsigned int> states_of(std::vector<std::unique_ptr<Node>> const& nodes)
{
    std::vector<unsigned int> states;
    for (auto const& node : nodes)
        states.push_back(static_cast<IntNode const&>(*node).state());
    return states;
}

// The (event, target) pairs the accessor's after cursor walks from where it stands.
inline std::vector<std::pair<unsigned int, unsigned int>> walk(MachineAccessor& accessor)
{
    std::vector<std::pair<unsigned int, unsigned int>> afters;
    for (; accessor.has_current_after(); accessor.advance_after())
        afters.emplace_back(accessor.current_after_event(),
                            static_cast<IntNode const&>(accessor.current_after()).state());
    return afters;
}

inline std::vector<BitSet> acceptances_of(MachineAccessor& accessor)
{
    std::vector<BitSet> sets;
    for (; accessor.has_current_min_acceptance(); accessor.advance_min_acceptance())
        sets.push_back(accessor.current_min_acceptance());
    // The sets are copies, so they stay valid when the accessor moves to another node.
    return sets;
}

inline boost::shared_ptr<BitSet> shared_set(std::initializer_list<unsigned int> events)
{
    return boost::shared_ptr<BitSet>(new BitSet(events));
}

} // namespace Corvane::Testing
