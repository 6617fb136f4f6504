// The high-level machine's construction, queries and printed forms.
#include "lts/high_level_machine.h"

#include <ostream>

#include "lts/high_level_machine_accessor.h"

namespace Corvane {

// Copies the component list and the formats, so the deque behind the pointer stays with the
// caller; the pointer must not be null. leaves_ and formats_ stay empty until precompilation fills
// them, and the queries that index them need that to have happened.
HighLevelMachine::HighLevelMachine(std::vector<boost::intrusive_ptr<Machine>> const& components,
                                   std::unique_ptr<std::deque<UnCompiledFormat>>& formats, unsigned int root_format)
    : uncompiled_root_format_(root_format), uncompiled_formats_(*formats), machines_(components)
{}

HighLevelMachine::HighLevelMachine() = default;

HighLevelMachine::~HighLevelMachine() = default;

// Gives per compiled format the largest state number of each switched-on leaf, in on-index order:
// a leaf of 5 states gives 4. A lazy leaf has state_count 0, and the unsigned subtraction wraps to
// 4294967295, which leaves it the full 32-bit range.
std::vector<std::vector<unsigned int>> HighLevelMachine::node_packed_array_fields() const
{
    std::vector<std::vector<unsigned int>> fields;
    fields.reserve(formats_.size());
    for (Format const& format : formats_) {
        std::vector<unsigned int>& maxima = fields.emplace_back();
        for (std::uint32_t leaf : format.components)
            maxima.push_back(leaves_[leaf].state_count - 1u);
    }
    return fields;
}

std::unique_ptr<Node> HighLevelMachine::node_for_unpacking() const
{
    return std::make_unique<HighLevelNode>(static_cast<unsigned int>(leaves_.size()));
}

std::unique_ptr<Node> HighLevelMachine::root_node() const
{
    auto node = std::make_unique<HighLevelNode>(static_cast<unsigned int>(leaves_.size()));
    Format const& format = formats_[compiled_root_format_];
    node->set_format(compiled_root_format_, static_cast<unsigned int>(format.components.size()));
    for (std::size_t i = 0; i < format.components.size(); ++i)
        node->set_state(static_cast<unsigned int>(i),
                        leaves_[format.components[i]].enumerated_machine->enumerated_root_node());
    return node;
}

// The node must belong to this machine, as the cast is unchecked. One divergent leaf among those
// switched on is enough; switched-off leaves are not asked.
bool HighLevelMachine::is_explicitly_divergent(Node const& node) const
{
    if (no_divergence_markings_)
        return false;
    auto const& high_level_node = static_cast<HighLevelNode const&>(node);
    Format const& format = formats_[high_level_node.format()];
    for (std::size_t i = 0; i < format.components.size(); ++i)
        if (leaves_[format.components[i]].enumerated_machine->enumerated_is_explicitly_divergent(
                high_level_node.state(static_cast<unsigned int>(i))))
            return true;
    return false;
}

// Collects the events of every compiled rule, whether or not a reachable node enables it, so the
// result can hold events that never occur.
BitSet HighLevelMachine::alphabet(bool include_tau) const
{
    BitSet events;
    for (Format const& format : formats_)
        for (Rule const& rule : format.rules)
            events.insert(rule.event);
    if (!include_tau)
        events.remove(TAU);
    return events;
}

std::unique_ptr<MachineAccessor> HighLevelMachine::new_accessor(Properties properties) const
{
    return std::make_unique<HighLevelMachineAccessor>(*this, *this, properties);
}

BitSet HighLevelMachine::alphabet_of_format(unsigned int format) const
{
    BitSet events;
    for (Rule const& rule : formats_[format].rules)
        events.insert(rule.event);
    return events;
}

// A rule is enabled when every switched-on leaf allows it, so the leaves' sets are intersected:
// {0,2,3} and {2,3,5} leave {2,3}. A format without components has nothing to restrict it, and all
// its rules are active.
BitSet HighLevelMachine::active_rules_for_node(HighLevelNode const& node) const
{
    Format const& format = formats_[node.format()];
    BitSet rules(static_cast<unsigned int>(format.rules.size()));
    if (format.components.empty()) {
        rules.insert_up_to(static_cast<unsigned int>(format.rules.size()));
        return rules;
    }
    for (std::size_t i = 0; i < format.components.size(); ++i) {
        auto on_index = static_cast<unsigned int>(i);
        unsigned int state = node.state(on_index);
        BitSet lazy;
        // Both branches yield an existing object, so no table entry is copied; lazy holds the set
        // computed for a lazy leaf and keeps the reference valid until the end of the pass.
        BitSet const& leaf_rules = leaves_[format.components[i]].state_count != 0 ?
                                       format.active_rules_for_state(on_index, state) :
                                       (lazy = active_rules_for_lazy_component(format, on_index, state));
        // rules starts out empty, so the first leaf's set is copied; intersecting with it would
        // leave nothing.
        if (i == 0)
            rules = leaf_rules;
        else
            rules.intersection(leaf_rules);
    }
    return rules;
}

BitSet HighLevelMachine::active_rules_for_lazy_component(Format const& format, unsigned int on_index,
                                                         unsigned int state) const
{
    BitSet initials = leaves_[format.components[on_index]].enumerated_machine->enumerated_initials(state);
    BitSet rules(static_cast<unsigned int>(format.rules.size()));
    for (std::size_t r = 0; r < format.rules.size(); ++r) {
        // A leaf with no event in the rule takes no part in it and so cannot block it.
        unsigned int event = format.rules[r].event_for_component(on_index);
        if (event == INVALID_EVENT || initials.member(event))
            rules.insert(static_cast<unsigned int>(r));
    }
    return rules;
}

// Gives the first active rule found on the event; several rules may share one, and the rest are
// not looked at. The pointer leads into formats_ and lasts no longer than they do.
HighLevelMachine::Rule const* HighLevelMachine::rule_from_node(HighLevelNode const& node, unsigned int event) const
{
    Format const& format = formats_[node.format()];
    for (unsigned int r : active_rules_for_node(node))
        if (format.rules[r].event == event)
            return &format.rules[r];
    return nullptr;
}

unsigned int HighLevelMachine::event_for_component(std::vector<ComponentEvent> const& events, unsigned int component)
{
    for (ComponentEvent const& entry : events) {
        if (entry.component == component)
            return entry.event;
        if (entry.component > component)
            break;
    }
    return INVALID_EVENT;
}

// source_on_indices is numbered by target on-index, so on_index is first turned into its leaf and
// the leaf looked up in the target format. A leaf that the target format switches off does not
// count as reset.
bool HighLevelMachine::Rule::component_is_reset(unsigned int on_index, unsigned int format,
                                                std::deque<Format> const& formats) const
{
    if (!components_changed)
        return false;
    unsigned int leaf = formats[format].components[on_index];
    unsigned int target_on_index = formats[target_format].on_index_of_component(leaf);
    return target_on_index != 0xFFFFFFFFu && component_is_reset(target_on_index);
}

unsigned int HighLevelMachine::Format::on_index_of_component(unsigned int leaf) const
{
    for (std::size_t i = 0; i < components.size(); ++i)
        if (components[i] == leaf)
            return static_cast<unsigned int>(i);
    return 0xFFFFFFFFu;
}

std::ostream& operator<<(std::ostream& stream, HighLevelMachine::ComponentEvent const& event)
{
    return stream << event.component << ':' << event.event;
}

std::ostream& operator<<(std::ostream& stream, HighLevelMachine::RuleIdentifier const& identifier)
{
    return stream << identifier.format << ':' << identifier.rule;
}

// Events 0->5 and 2->7 giving event 9 into format 1 print as {0->5,2->7} 9 New Format=1; a rule
// with changed components adds its sources, such as [0,-1].
std::ostream& operator<<(std::ostream& stream, HighLevelMachine::Rule const& rule)
{
    stream << '{';
    for (std::size_t i = 0; i < rule.component_events.size(); ++i)
        stream << (i == 0 ? "" : ",") << rule.component_events[i].component << "->" << rule.component_events[i].event;
    stream << "} " << rule.event << " New Format=" << rule.target_format;
    if (rule.components_changed) {
        stream << " [";
        for (std::size_t i = 0; i < rule.source_on_indices.size(); ++i)
            stream << (i == 0 ? "" : ",") << rule.source_on_indices[i];
        stream << ']';
    }
    return stream;
}

} // namespace Corvane
