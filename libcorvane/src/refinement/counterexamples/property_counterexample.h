#pragma once

// Counterexamples of checks on a single machine: deadlock and divergence
// freedom. Each holds one behaviour and the state it ends in.

#include <memory>
#include <vector>

#include "lts/events.h"
#include "lts/node.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane {

class Canceller;
class NodePathReconstructor;

// One behaviour of the machine under test and its last node (the error node).
// Owned by whoever holds the check's result; immutable, so any thread may read it.
class PropertyCounterexample : public Counterexample {
public:
    // What a single-machine checker keeps of a violation: the error node.
    class Reconstructor : public Counterexample::Reconstructor {
    public:
        Reconstructor() = default;
        explicit Reconstructor(Node const& node) : error_node_(node.clone()) {}

        // Null in a default-made reconstructor.
        Node const* error_node() const { return error_node_.get(); }

        // The full counterexample, from the explorer's path to the error node;
        // null when there is no path (no history kept, or cancelled). No step
        // of its trace is taken by `termination_event` (INVALID_EVENT: none is
        // left out): a deadlock check does not follow termination, so where
        // termination and another event both lead to a node on the path, the
        // trace names the other event.
        virtual std::unique_ptr<Counterexample> reconstruct(NodePathReconstructor const& reconstructor,
                                                            MachinePtr const& machine, Canceller* canceller,
                                                            unsigned int termination_event = INVALID_EVENT) const = 0;

    private:
        friend class boost::serialization::access;
        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& boost::serialization::base_object<Counterexample::Reconstructor>(*this);
            archive& error_node_;
        }

        std::unique_ptr<Node> error_node_;
    };

    // The behaviour's node path must not be empty.
    explicit PropertyCounterexample(std::unique_ptr<Behaviour>&& behaviour);
    ~PropertyCounterexample() override;

    Behaviour const& behaviour() const { return *behaviour_; }
    Node const& error_node() const { return *error_node_; }

private:
    std::unique_ptr<Node> error_node_;
    std::unique_ptr<Behaviour> behaviour_;
};

// The machine reaches a state that refuses every event: the behaviour is a
// minimal acceptance behaviour with the empty acceptance.
class DeadlockCounterexample : public PropertyCounterexample {
public:
    class Reconstructor : public PropertyCounterexample::Reconstructor {
    public:
        Reconstructor() = default;
        explicit Reconstructor(Node const& node) : PropertyCounterexample::Reconstructor(node) {}

        std::unique_ptr<Counterexample> reconstruct(NodePathReconstructor const& reconstructor,
                                                    MachinePtr const& machine, Canceller* canceller,
                                                    unsigned int termination_event = INVALID_EVENT) const override;

    private:
        friend class boost::serialization::access;
        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& boost::serialization::base_object<PropertyCounterexample::Reconstructor>(*this);
        }
    };

    explicit DeadlockCounterexample(std::unique_ptr<Behaviour>&& behaviour)
        : PropertyCounterexample(std::move(behaviour))
    {}

    std::unique_ptr<Counterexample> clone() const override
    {
        return std::make_unique<DeadlockCounterexample>(behaviour().clone());
    }
    Type type() const override { return 10; }
};

// The machine can perform internal events forever: the behaviour ends in an
// explicitly divergent node or in a tau loop.
class DivergenceCounterexample : public PropertyCounterexample {
public:
    class Reconstructor : public PropertyCounterexample::Reconstructor {
    public:
        Reconstructor() = default;
        // divergence_path is empty when node is explicitly divergent, else a tau
        // path from node that ends in an explicitly divergent or repeated node.
        Reconstructor(std::vector<std::unique_ptr<Node>> const& divergence_path, Node const& node)
            : PropertyCounterexample::Reconstructor(node), divergence_path_(Corvane::clone(divergence_path))
        {}

        std::vector<std::unique_ptr<Node>> const& divergence_path() const { return divergence_path_; }

        std::unique_ptr<Counterexample> reconstruct(NodePathReconstructor const& reconstructor,
                                                    MachinePtr const& machine, Canceller* canceller,
                                                    unsigned int termination_event = INVALID_EVENT) const override;

        // Appends the divergence path after its first node to path (whose last
        // entry is that first node, taken by extend_with) and answers the index
        // in the extended path of the node that closes the cycle.
        template <class Entry, class ExtendWith>
        static unsigned int extend_path(std::vector<std::unique_ptr<Entry>>& path,
                                        std::vector<std::unique_ptr<Node>> const& divergence_path,
                                        ExtendWith extend_with)
        {
            unsigned int loop_start = static_cast<unsigned int>(path.size()) - 1;
            if (divergence_path.empty())
                return loop_start;
            Node const& last = *divergence_path.back();
            for (auto const& node : divergence_path) {
                if (*node == last)
                    break;
                ++loop_start;
            }
            for (std::size_t i = 1; i < divergence_path.size(); ++i)
                path.push_back(extend_with(*divergence_path[i]));
            return loop_start;
        }

    private:
        friend class boost::serialization::access;
        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& boost::serialization::base_object<PropertyCounterexample::Reconstructor>(*this);
            archive& divergence_path_;
        }

        std::vector<std::unique_ptr<Node>> divergence_path_;
    };

    explicit DivergenceCounterexample(std::unique_ptr<Behaviour>&& behaviour)
        : PropertyCounterexample(std::move(behaviour))
    {}

    std::unique_ptr<Counterexample> clone() const override
    {
        return std::make_unique<DivergenceCounterexample>(behaviour().clone());
    }
    Type type() const override { return 9; }
};

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::PropertyCounterexample::Reconstructor)
BOOST_CLASS_EXPORT_KEY2(Corvane::PropertyCounterexample::Reconstructor,
                        "Corvane::PropertyCounterexample::Reconstructor")
BOOST_CLASS_EXPORT_KEY2(Corvane::DeadlockCounterexample::Reconstructor,
                        "Corvane::DeadlockCounterexample::Reconstructor")
BOOST_CLASS_EXPORT_KEY2(Corvane::DivergenceCounterexample::Reconstructor,
                        "Corvane::DivergenceCounterexample::Reconstructor")
