#pragma once

// Wrapped machines over small explicit machines, and a behaviour whose search
// in another machine the test decides.

#include <memory>
#include <string>
#include <vector>

#include "../machines/machine_fixtures.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "lts/operators/wrapped_node_map_machine.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {

using NodePath = std::vector<std::unique_ptr<Node>>;
using Alteration = AlteredMachine::AlterationType;

// The original: a ring 0 -a-> 1 -b-> 2 -a-> 3 -b-> 0. The new machine merges
// it into 0 -a-> 1 -b-> 0, with new 0 standing for old 0 and 2, new 1 for 1 and 3.
inline boost::intrusive_ptr<MutableEnumeratedMachine> ring_original()
{
    return finalised({{0, a, 1}, {1, b, 2}, {2, a, 3}, {3, b, 0}});
}

inline boost::intrusive_ptr<MutableEnumeratedMachine> merged_ring()
{
    return finalised({{0, a, 1}, {1, b, 0}});
}

inline boost::intrusive_ptr<WrappedNodeMapMachine> wrapped_ring(bool paths_are_one_one)
{
    auto map = std::make_unique<InterMachineEnumeratedNodeRelation>();
    map->insert(0, 0);
    map->insert(0, 2);
    map->insert(1, 1);
    map->insert(1, 3);
    std::unique_ptr<InterMachineNodeRelation> relation = std::move(map);
    return boost::intrusive_ptr<WrappedNodeMapMachine>(new WrappedNodeMapMachine(
        merged_ring(), ring_original(), IntNode(0), 4, 4, relation, paths_are_one_one, Alteration::StrongBisimulate));
}

inline NodePath int_path(std::vector<int> const& states)
{
    NodePath path;
    for (int state : states)
        path.push_back(state < 0 ? nullptr : std::make_unique<IntNode>(static_cast<unsigned int>(state)));
    return path;
}

// A trace behaviour whose search finds what the test gives it, and remembers
// where it was asked to search.
class SearchedTraceBehaviour : public TraceBehaviour {
public:
    using TraceBehaviour::TraceBehaviour;

    std::unique_ptr<Behaviour> project_behaviour_onto_machine(MachinePtr const& machine, Node const& root, Task*,
                                                              Canceller*) const override
    {
        searched_machine = machine;
        searched_root = root.clone();
        return found == nullptr ? nullptr : found->clone();
    }

    std::unique_ptr<Behaviour> found;
    mutable MachinePtr searched_machine;
    mutable std::unique_ptr<Node> searched_root;
};

} // namespace Corvane::Testing
