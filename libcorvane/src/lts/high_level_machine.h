#pragma once

// The high-level machine: a machine whose states combine the states of
// component machines under synchronisation rules, without ever building their
// product. Every parallel composition, hiding, renaming and choice of a script
// becomes one. This file holds the records (formats, rules, leaf components),
// the machine's queries and printed forms, and its archive form. Precompilation
// and compilation live in high_level_machine_compiler.cpp, exploration in
// high_level_machine_accessor.h, behaviour division in
// high_level_machine_division.cpp.

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/unique_ptr.hpp>
#include <boost/serialization/unordered_map.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/bit_set.h"
#include "lts/compact_tabular_enumerated_machine_group.h"
#include "lts/enumerated_machine.h"
#include "lts/high_level_node.h"
#include "lts/machine.h"
#include "runtime/intrusive_ptr_serialization.h"

namespace Corvane {

namespace ParallelExecution {
class JobScheduler;
}

// A machine built from given components (any machines with an explicit view,
// or high-level machines) and formats over them. The builder hands over the
// components and uncompiled formats; precompile flattens the components into
// leaves and resolves the synchronisation into compiled formats; compile adds
// the per-state rule tables. Shared through intrusive pointers. Precompilation
// runs on one thread at a time; compile locks the machine; once compiled every
// operation is const and any number of threads may read the machine.
class HighLevelMachine : public Machine {
public:
    // One component's part in a rule: in an uncompiled rule a given component
    // index, in a compiled rule an on-index of the rule's own format.
    struct ComponentEvent {
        std::uint32_t component = 0;
        std::uint32_t event = 0;

        friend bool operator==(ComponentEvent const& a, ComponentEvent const& b)
        {
            return a.component == b.component && a.event == b.event;
        }
        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& component;
            archive& event;
        }
    };

    // Names one compiled rule: its format and its index there.
    struct RuleIdentifier {
        std::uint32_t format = 0;
        std::uint32_t rule = 0;

        friend bool operator==(RuleIdentifier const& a, RuleIdentifier const& b)
        {
            return a.format == b.format && a.rule == b.rule;
        }
        friend bool operator<(RuleIdentifier const& a, RuleIdentifier const& b)
        {
            return a.format != b.format ? a.format < b.format : a.rule < b.rule;
        }
    };

    struct Format;

    // A rule as the builder writes it, over given components.
    struct UnCompiledRule {
        std::uint32_t event = 0;
        std::uint32_t target_format = 0;
        std::vector<ComponentEvent> component_events;
        std::vector<std::uint32_t> reset_components;

        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& event;
            archive& target_format;
            archive& component_events;
            archive& reset_components;
        }
    };

    struct UnCompiledFormat {
        std::deque<UnCompiledRule> rules;
        std::vector<std::uint32_t> components;

        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& rules;
            archive& components;
        }
    };

    // A rule over leaves, made by precompilation.
    struct Rule {
        std::uint32_t event = 0;
        std::uint32_t target_format = 0;
        // On-index in this rule's format and the leaf's event, ascending.
        std::vector<ComponentEvent> component_events;
        // Only when components_changed: per target on-index, the source on-index
        // whose state carries over, or -1 for the leaf's root state.
        std::vector<std::int32_t> source_on_indices;
        std::uint32_t uncompiled_rule = 0;
        bool components_changed = false;

        unsigned int event_for_component(unsigned int on_index) const
        {
            return HighLevelMachine::event_for_component(component_events, on_index);
        }
        bool component_is_reset(unsigned int target_on_index) const
        {
            return components_changed && source_on_indices[target_on_index] == -1;
        }
        // Whether the leaf at on_index of this rule's own format (numbered format) restarts.
        bool component_is_reset(unsigned int on_index, unsigned int format, std::deque<Format> const& formats) const;

        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& event;
            archive& target_format;
            archive& component_events;
            archive& source_on_indices;
            archive& uncompiled_rule;
            archive& components_changed;
        }
    };

    // A compiled format: the switched-on leaves, the rules, and the rule tables
    // of the precomputed leaves.
    struct Format {
        std::vector<Rule> rules;
        std::vector<BitSet> active_rules;
        std::vector<std::uint32_t> active_rules_offsets;
        // On-index, then state, then minimal acceptance of that state.
        std::vector<std::vector<std::vector<BitSet>>> acceptance_rules;
        std::vector<std::uint32_t> components;
        std::uint32_t uncompiled_format = 0;
        std::vector<std::uint32_t> component_formats;

        // The position of the leaf in components; 0xFFFFFFFF when it is off.
        unsigned int on_index_of_component(unsigned int leaf) const;
        BitSet& active_rules_for_state(unsigned int on_index, unsigned int state)
        {
            return active_rules[active_rules_offsets[on_index] + state];
        }
        BitSet const& active_rules_for_state(unsigned int on_index, unsigned int state) const
        {
            return active_rules[active_rules_offsets[on_index] + state];
        }

        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& rules;
            archive& active_rules;
            archive& active_rules_offsets;
            archive& acceptance_rules;
            archive& components;
            archive& uncompiled_format;
            archive& component_formats;
        }
    };

    // One leaf: its machine, the machine's explicit view, and the tables that
    // compilation records for it. state_count 0 marks a lazy leaf.
    struct Component {
        boost::intrusive_ptr<Machine> machine;
        EnumeratedMachine* enumerated_machine = nullptr;
        std::uint32_t state_count = 0;
        std::vector<std::uint32_t> min_acceptance_counts;

        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& machine;
            archive& state_count;
            archive& min_acceptance_counts;
            enumerated_machine = machine == nullptr ? nullptr : machine->view_as_enumerated_machine();
        }
    };

    class Compiler;

    HighLevelMachine(std::vector<boost::intrusive_ptr<Machine>> const& components,
                     std::unique_ptr<std::deque<UnCompiledFormat>>& formats, unsigned int root_format);
    // An empty machine for loading from an archive.
    HighLevelMachine();
    ~HighLevelMachine() override;

    // Flattens the components and compiles the formats; does nothing when
    // already started. A cancelled precompilation leaves no leaves and no formats.
    void precompile(Canceller* canceller);
    // Precompiles if needed and tabulates every leaf, one job per leaf on the
    // scheduler (or on a scheduler of its own when it is null). The machine
    // must be held by an intrusive pointer: the jobs keep it alive.
    void compile(Canceller* canceller, ParallelExecution::JobScheduler* scheduler);
    bool compiled() const { return compiled_; }
    bool precompiled() const { return precompiled_; }

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override;
    std::unique_ptr<Node> node_for_unpacking() const override;
    std::unique_ptr<Node> root_node() const override;
    bool initials_are_min_acceptances() const override { return all_initials_are_min_acceptances_; }
    bool has_divergence_markings() const override { return !no_divergence_markings_; }
    bool is_explicitly_divergent(Node const& node) const override;
    BitSet alphabet(bool include_tau) const override;
    std::vector<boost::intrusive_ptr<Machine>> component_machines() const override { return machines_; }

    // Behaviour division: one behaviour per given component (a segmented one
    // for a component that was restarted). Null where the behaviour is not one
    // this machine can have made: a step no rule explains, no node to divide,
    // or a minimal acceptance no combination of the components' gives.
    using Machine::divide_behaviour;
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
    unsigned int division_type(Behaviour const& behaviour) const override;
    unsigned int division_alignment(Behaviour const& behaviour) const override;
    // One node per given component, null for a component the node's format switches off.
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divide_node(Node const& node) const override;
    std::unique_ptr<MachineAccessor> new_accessor(Properties properties) const override;
    HighLevelMachine* view_as_high_level_machine() override { return this; }

    std::vector<Component> const& leaf_components() const { return leaves_; }
    std::deque<Format> const& compiled_formats() const { return formats_; }
    unsigned int root_format() const { return compiled_root_format_; }
    std::deque<UnCompiledFormat> const& uncompiled_formats() const { return uncompiled_formats_; }
    unsigned int uncompiled_root_format() const { return uncompiled_root_format_; }
    CompactTabularEnumeratedMachineGroup const* compact_group() const { return compact_group_.get(); }

    BitSet alphabet_of_format(unsigned int format) const;
    BitSet active_rules_for_node(HighLevelNode const& node) const;
    BitSet active_rules_for_lazy_component(Format const& format, unsigned int on_index, unsigned int state) const;
    Rule const* rule_from_node(HighLevelNode const& node, unsigned int event) const;

    // The event of the entry for component, 0 when there is none; the list is
    // ascending, so the walk stops at the first larger component.
    static unsigned int event_for_component(std::vector<ComponentEvent> const& events, unsigned int component);

    // Per given component, the segments of its part of a behaviour: a new
    // segment starts each time a rule restarts the component.
    using SegmentPaths = std::vector<std::vector<std::vector<std::unique_ptr<Node>>>>;
    using SegmentTraces = std::vector<std::vector<std::vector<unsigned int>>>;

    // The node of uncompiled format u (which must switch on every given
    // component) made of one node per switched-on given component; null when
    // no compiled format matches.
    std::unique_ptr<HighLevelNode> undivide_node(unsigned int uncompiled_format,
                                                 std::vector<std::unique_ptr<Node>> const& nodes) const;
    // The first enabled rule of from on event that leads to to, or null.
    Rule const* rule_between_nodes(HighLevelNode const& from, unsigned int event, HighLevelNode const& to) const;
    // Fills the empty structures with every given component's part of the
    // behaviour; false when a step is not one of this machine's.
    bool component_paths(Behaviour const& behaviour, SegmentPaths& paths, SegmentTraces& traces) const;
    // One behaviour per given component: its entry of last, or a segmented
    // behaviour of its earlier segments and that entry. Takes over last's entries.
    static std::unique_ptr<Behaviours> create_behaviour_segments(
        std::vector<boost::intrusive_ptr<Machine>> const& given, SegmentPaths& paths, SegmentTraces& traces,
        Behaviours& last);
    // The order of a format's rules: by event.
    static bool compare_rules(Rule const& a, Rule const& b) { return a.event < b.event; }

private:
    friend class boost::serialization::access;

    void compile_locked(Canceller* canceller, ParallelExecution::JobScheduler* scheduler);
    bool compile_component(unsigned int leaf, Properties properties, bool acceptances, Canceller* canceller);
    void build_compact_group_if_small();

    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<Machine>(*this);
        archive& uncompiled_root_format_;
        archive& uncompiled_formats_;
        archive& compiled_;
        archive& precompiled_;
        archive& all_initials_are_min_acceptances_;
        archive& no_divergence_markings_;
        archive& compiled_root_format_;
        archive& leaves_;
        archive& machines_;
        archive& compact_group_;
        archive& formats_;
        if constexpr (Archive::is_loading::value)
            check_loaded();
    }
    // Archives come from other processes: a loaded machine whose parts do not
    // fit together throws the archive library's input-stream error.
    void check_loaded() const;

    std::uint32_t uncompiled_root_format_ = 0;
    std::deque<UnCompiledFormat> uncompiled_formats_;
    std::mutex compile_mutex_;
    bool compiled_ = false;
    bool precompiled_ = false;
    bool all_initials_are_min_acceptances_ = true;
    bool no_divergence_markings_ = true;
    std::uint32_t compiled_root_format_ = 0;
    std::vector<Component> leaves_;
    std::vector<boost::intrusive_ptr<Machine>> machines_;
    std::unique_ptr<CompactTabularEnumeratedMachineGroup> compact_group_;
    std::deque<Format> formats_;
};

using HighLevelMachinePtr = boost::intrusive_ptr<HighLevelMachine>;

std::ostream& operator<<(std::ostream& stream, HighLevelMachine::ComponentEvent const& event);
std::ostream& operator<<(std::ostream& stream, HighLevelMachine::RuleIdentifier const& identifier);
std::ostream& operator<<(std::ostream& stream, HighLevelMachine::Rule const& rule);

} // namespace Corvane

// Component events key hash maps (partial order reduction's dependency graphs).
template <>
struct std::hash<Corvane::HighLevelMachine::ComponentEvent> {
    std::size_t operator()(Corvane::HighLevelMachine::ComponentEvent const& event) const noexcept
    {
        constexpr std::uint64_t k = 0x9e3779b97f4a8006ULL;
        std::uint64_t a = std::uint64_t{event.component ^ event.event} * k;
        std::uint64_t b = (event.component ^ a ^ (a >> 47)) * k;
        return (b ^ (b >> 47)) * k;
    }
};

namespace Corvane {

// Numberings of component events, as partial order reduction keeps them in its
// archived dependency graphs (Boost's unordered-map archive form).
using ComponentEventNumbers = std::unordered_map<HighLevelMachine::ComponentEvent, std::uint32_t>;
using NumberedComponentEvents = std::unordered_map<std::uint32_t, HighLevelMachine::ComponentEvent>;

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::HighLevelMachine, "Corvane::HighLevelMachine")
