#pragma once

// Partial order reduction of high-level machines. The reduction machine wraps
// a compiled high-level machine, presents exactly its states, and in each
// state offers only a stubborn subset of the enabled rules, so that checks
// over it give the verdicts of the full machine while most interleavings of
// independent rules are never explored. compile analyses the machine once
// (component relations, rule dependencies, the dependency graph); the
// accessors reduce each state as it is visited. This file holds the machine,
// its modes and its behaviour division; the analysis is implemented in
// partial_order_reduction_machine_analysis.cpp, the per-state reduction in
// partial_order_reduction_machine_accessor.h.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/access.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/bit_set_relation.h"
#include "lts/hash_relation.h"
#include "lts/high_level_machine.h"
#include "lts/machine.h"
#include "lts/operators/altered_machine.h"
#include "por/candidate_stubborn_set.h"
#include "por/component_information.h"
#include "por/global_dependency_graph.h"

namespace Corvane {
class Canceller;
class Task;
} // namespace Corvane

namespace Corvane::POR {

// A machine made by the reduction strategy from a machine that supports_machine
// accepts. Built and compiled by one thread, then shared read-only (through
// intrusive pointers) by any number of accessors, one per explorer thread.
// Holds the wrapped machine through its AlteredMachine part.
class PartialOrderReductionMachine : public Machine, public AlteredMachine {
public:
    // How a state is reduced; the values travel in archives.
    enum class Mode : std::uint8_t { standard = 0, precise = 1, hybrid = 2, fast = 3 };

    // What compile learns of one leaf component (component_information.h).
    using ComponentInformation = POR::ComponentInformation;
    using RuleRelation = HashRelation<HighLevelMachine::RuleIdentifier>;

    // Preconditions: supports_machine(machine) and the machine is compiled.
    PartialOrderReductionMachine(boost::intrusive_ptr<Machine> const& machine, Node const& root, Mode mode);
    // Empty, for loading.
    PartialOrderReductionMachine();
    ~PartialOrderReductionMachine() override;

    // A compiled high-level machine with minimal acceptances as initials, no
    // divergence markings and a state table for every leaf.
    static bool supports_machine(boost::intrusive_ptr<Machine> const& machine);

    // The static analysis; returns early (analysis incomplete) when cancelled.
    virtual void compile(Task* task, Canceller* canceller);

    Mode mode() const { return mode_; }
    HighLevelMachine const& high_level_machine() const { return *high_level_machine_; }
    GlobalDependencyGraph const& global_dependency_graph() const { return graph_; }
    // Built by compile in mode fast only.
    std::vector<CandidateStubbornSet> const& candidate_stubborn_sets() const { return candidates_; }

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    std::unique_ptr<Node> node_for_unpacking() const override;
    std::unique_ptr<Node> root_node() const override;
    bool initials_are_min_acceptances() const override;
    bool has_divergence_markings() const override;
    bool is_explicitly_divergent(Node const& node) const override;
    BitSet alphabet(bool include_tau) const override;

    // Every behaviour becomes the same behaviour of the wrapped machine.
    using Machine::divide_behaviour;
    std::unique_ptr<Behaviours> divide_behaviour(Behaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    std::unique_ptr<Behaviours> divide_behaviour(TraceBehaviour const& behaviour, Task* task,
                                                 Canceller* canceller) const override;
    // The acceptance is recomputed as the wrapped machine's own (unreduced) initials.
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
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divide_node(Node const& node) const override;
    std::vector<boost::intrusive_ptr<Machine>> component_machines() const override;

    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;
    // A reduction machine is never itself an explicit or high-level machine.
    EnumeratedMachine* view_as_enumerated_machine() override { return nullptr; }
    TabularEnumeratedMachine* view_as_tabular_enumerated_machine() override { return nullptr; }
    HighLevelMachine* view_as_high_level_machine() override { return nullptr; }

    // The analysis steps compile runs.
    void compute_component_relations(ComponentInformation& information, HighLevelMachine::Component const& component,
                                     Canceller* canceller) const;
    void compute_coenabled_event_sets(std::unordered_map<unsigned int, unsigned int>& representatives,
                                      HighLevelMachine::Component const& component, Canceller* canceller) const;
    bool rules_are_strongly_dependent(std::vector<ComponentInformation> const& information, unsigned int format,
                                      HighLevelMachine::Rule const& first, HighLevelMachine::Rule const& second) const;
    bool rules_are_weakly_dependent(std::vector<ComponentInformation> const& information, unsigned int first_format,
                                    HighLevelMachine::Rule const& first, unsigned int second_format,
                                    HighLevelMachine::Rule const& second) const;
    void compute_supercombinator_strong_dependency_relation(std::vector<ComponentInformation> const& information,
                                                            RuleRelation& relation, Task* task,
                                                            Canceller* canceller) const;
    void compute_supercombinator_weak_dependency_relation(std::vector<ComponentInformation> const& information,
                                                          RuleRelation& relation, Task* task,
                                                          Canceller* canceller) const;
    void build_supercombinator_dependency_graph(std::vector<ComponentInformation> const& information,
                                                RuleRelation const& strong_relation, RuleRelation const& weak_relation,
                                                Task* task, Canceller* canceller);

protected:
    // For machines that record another kind of reduction in their AlteredMachine part.
    PartialOrderReductionMachine(boost::intrusive_ptr<Machine> const& machine, Node const& root, Mode mode,
                                 AlterationType alteration);

    GlobalDependencyGraph& mutable_global_dependency_graph() { return graph_; }
    std::vector<CandidateStubbornSet>& mutable_candidate_stubborn_sets() { return candidates_; }

    // Raises the archive error unless a loaded machine can serve accessors:
    // a known mode, the graph over the wrapped high-level machine, candidates
    // within the graph.
    void check_loaded() const;
    // Raises the archive error unless every member of nodes is a graph node.
    void check_loaded_nodes(BitSet const& nodes) const;
    // Raises the archive error of a damaged archive.
    [[noreturn]] static void refuse_loaded_archive();

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        archive << boost::serialization::base_object<Machine>(*this);
        archive << boost::serialization::base_object<AlteredMachine>(*this);
        auto mode = static_cast<std::uint32_t>(mode_);
        archive << mode << high_level_machine_ << graph_ << candidates_;
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        archive >> boost::serialization::base_object<Machine>(*this);
        archive >> boost::serialization::base_object<AlteredMachine>(*this);
        std::uint32_t mode = 0;
        archive >> mode >> high_level_machine_ >> graph_ >> candidates_;
        mode_ = static_cast<Mode>(mode & 0xFF);
        check_loaded();
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    // Whether leaf component, restarted, can perform event in its root state.
    bool reset_can_enable(unsigned int component, unsigned int event) const;
    std::unique_ptr<Behaviours> one_behaviour(std::unique_ptr<Behaviour> behaviour) const;

    HighLevelMachine* high_level_machine_ = nullptr;
    Mode mode_ = Mode::standard;
    GlobalDependencyGraph graph_;
    std::vector<CandidateStubbornSet> candidates_;
    // Per leaf, the events its root state can perform (filled by compile).
    std::vector<BitSet> root_initials_;
};

using PartialOrderReductionMachinePtr = boost::intrusive_ptr<PartialOrderReductionMachine>;

// Reads one whole line: "fast", "hybrid", "precise" or "default"; any other
// text sets the fail bit and leaves the mode unchanged.
std::istream& operator>>(std::istream& stream, PartialOrderReductionMachine::Mode& mode);
std::ostream& operator<<(std::ostream& stream, PartialOrderReductionMachine::Mode mode);

} // namespace Corvane::POR

BOOST_CLASS_EXPORT_KEY2(Corvane::POR::PartialOrderReductionMachine, "Corvane::POR::PartialOrderReductionMachine")
