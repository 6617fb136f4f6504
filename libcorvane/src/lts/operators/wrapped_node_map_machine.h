#pragma once

// The wrapped result of an operator that produced a node map: the map leads
// every state of the new machine to the original nodes it stands for, and
// divides behaviours of the new machine into behaviours of the original.

#include <memory>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/unique_ptr.hpp>

#include "lts/inter_machine_node_relation.h"
#include "lts/operators/wrapped_machine.h"

namespace Corvane {

// Owns the node map. When every path of the new machine matches a path of the
// original step for step (paths are one-one), a behaviour divides into the same
// behaviour over the representatives of its nodes; otherwise division searches
// the original (as the anti-refinement wrapper does). Immutable after
// construction; any number of threads may read it.
class WrappedNodeMapMachine : public WrappedMachine {
public:
    // Takes the node map out of the caller's pointer, leaving it empty.
    WrappedNodeMapMachine(boost::intrusive_ptr<Machine> const& new_machine,
                          boost::intrusive_ptr<Machine> const& original, Node const& original_start,
                          unsigned int old_states, unsigned int old_transitions,
                          std::unique_ptr<InterMachineNodeRelation>& node_map, bool paths_are_one_one,
                          AlterationType alteration);
    // Empty, for loading.
    WrappedNodeMapMachine();
    ~WrappedNodeMapMachine() override;

    InterMachineNodeRelation const& node_map() const { return *node_map_; }
    bool paths_are_one_one() const { return paths_are_one_one_; }

    // The path with every node replaced by its representative; null entries stay null.
    std::vector<std::unique_ptr<Node>> unproject_node_path(std::vector<std::unique_ptr<Node>> const& path) const;

    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(SegmentedBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    unsigned int division_type(Behaviour const& behaviour) const override;
    unsigned int division_alignment(Behaviour const& behaviour) const override;
    // A list holding the representative of the node when paths are one-one, else null.
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divide_node(Node const& node) const override;

private:
    std::unique_ptr<Node> representative(Node const& node) const;

    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<WrappedMachine>(*this);
        archive& node_map_;
        archive& paths_are_one_one_;
        if constexpr (Archive::is_loading::value)
            check_loaded();
    }
    // A loaded node map must relate every state of the new machine to a node of
    // the original; a damaged one throws the archive library's input-stream error.
    void check_loaded() const;

    std::unique_ptr<InterMachineNodeRelation> node_map_;
    bool paths_are_one_one_ = false;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::WrappedNodeMapMachine, "Corvane::WrappedNodeMapMachine")
