#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/access.hpp>
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/export.hpp>
#include <boost/shared_ptr.hpp>

#include "lts/bit_set.h"
#include "lts/events.h"
#include "lts/node.h"
#include "runtime/atomic_reference_counted.h"

namespace Corvane {

class Behaviour;
class Canceller;
class DivergenceBehaviour;
class EnumeratedMachine;
class HighLevelMachine;
class LoopBehaviour;
class MachineAccessor;
class MinAcceptanceBehaviour;
class NodePacker;
class ParallelDivergenceChecker;
class SegmentedBehaviour;
class TabularEnumeratedMachine;
class Task;
class TraceBehaviour;

using Behaviours = std::vector<std::unique_ptr<Behaviour>>;

// A labelled transition system: a root node and, for every node, the events it
// can perform and the nodes they lead to. Built once, then shared read-only by
// many threads; fast reading goes through per-thread accessors (new_accessor).
class Machine : public AtomicReferenceCounted {
public:
    // What an accessor will be asked for: a mask of the bits below.
    using Properties = unsigned int;
    static constexpr Properties transitions_property = 1;
    static constexpr Properties min_acceptances_property = 2;
    static constexpr Properties divergences_property = 4;

    Machine();
    ~Machine() override;

    // One entry per node shape: the largest value each packed field of that shape can take.
    virtual std::vector<std::vector<unsigned int>> node_packed_array_fields() const = 0;
    virtual std::unique_ptr<Node> node_for_unpacking() const = 0;
    virtual std::unique_ptr<Node> root_node() const = 0;

    // Convenience queries: each builds a temporary accessor for one answer.
    virtual BitSet initials(Node const& node) const;
    // Successors on the event (0: every event), sorted and without duplicates.
    virtual std::vector<std::unique_ptr<Node>> afters(Node const& node, unsigned int event) const;
    virtual std::vector<boost::shared_ptr<BitSet>> minimal_acceptances(Node const& node) const;

    virtual bool initials_are_min_acceptances() const = 0;
    virtual bool has_divergence_markings() const = 0;
    virtual bool is_explicitly_divergent(Node const& node) const = 0;
    virtual bool is_divergent(Node const& node, Canceller* canceller) const;
    virtual std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Node const& node,
                                                                                Canceller* canceller) const;

    virtual BitSet alphabet(bool include_tau) const = 0;

    // Division of behaviours into the behaviours of the machine's components
    // (null: this machine does not divide the behaviour).
    virtual std::unique_ptr<Behaviours> divide_behaviour(Behaviour const& behaviour, Task* task,
                                                         Canceller* canceller) const;
    virtual std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                         Canceller* canceller) const;
    virtual std::unique_ptr<Behaviours> divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task* task,
                                                         Canceller* canceller) const;
    virtual std::unique_ptr<Behaviours> divide_behaviour(LoopBehaviour const& behaviour, Task* task,
                                                         Canceller* canceller) const;
    virtual std::unique_ptr<Behaviours> divide_behaviour(DivergenceBehaviour const& behaviour, Task* task,
                                                         Canceller* canceller) const;
    virtual std::unique_ptr<Behaviours> divide_behaviour(SegmentedBehaviour const& behaviour, Task* task,
                                                         Canceller* canceller) const;
    // 0: not divided; 1: divided, one wrapped machine; 2: divided into components.
    virtual unsigned int division_type(Behaviour const& behaviour) const;
    // Only asked of behaviours the machine divides; the base divides none.
    virtual unsigned int division_alignment(Behaviour const& behaviour) const;
    virtual std::unique_ptr<std::vector<std::unique_ptr<Node>>> divide_node(Node const& node) const;
    virtual std::vector<boost::intrusive_ptr<Machine>> component_machines() const;

    // An accessor for the calling thread, able to answer what the properties ask for.
    virtual std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const = 0;

    virtual EnumeratedMachine* view_as_enumerated_machine();
    virtual TabularEnumeratedMachine* view_as_tabular_enumerated_machine();
    virtual HighLevelMachine* view_as_high_level_machine();

    virtual std::unique_ptr<ParallelDivergenceChecker> create_divergence_checker() const;

    // The machine's shared divergence checker, made on first use; thread-safe.
    ParallelDivergenceChecker& divergence_checker() const;
    // The machine's node packer, made on first use; thread-safe.
    NodePacker const& node_packer() const;

private:
    friend class boost::serialization::access;
    // The reference count and the lazy packer and checker are not saved.
    template <class Archive>
    void serialize(Archive&, unsigned int)
    {}

    mutable std::atomic<ParallelDivergenceChecker*> divergence_checker_{nullptr};
    mutable std::atomic<NodePacker*> node_packer_{nullptr};
};

using MachinePtr = boost::intrusive_ptr<Machine>;

// Sorts a list of owned nodes by the node order and drops every node equal to its predecessor.
void pointer_vector_remove_duplicates(std::vector<std::unique_ptr<Node>>& nodes);

} // namespace Corvane

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Corvane::Machine)
BOOST_CLASS_EXPORT_KEY2(Corvane::Machine, "Corvane::Machine")
