// The archive side of the high-level machine: its export key, and the check
// that a loaded machine's indices, tables and leaves fit together before
// anything reads it (exploration indexes them without checks).
#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <algorithm>
#include <string>

#include "lts/enumerated_machine_divergences.h"
#include "lts/high_level_machine.h"

// Registers the class under its export key, so that a machine held by a base class pointer can be
// archived and read back as its real type. The macro instantiates the serialization code for the
// archive types known at this point, so the archive headers have to be included above it.
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::HighLevelMachine)

namespace Corvane {

namespace {

// A failed check leaves by exception with the archive library's stream error code, so a caller
// sees bad contents the same way as a broken stream.
void require(bool condition, char const* what)
{
    if (!condition)
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                                (std::string("damaged high-level machine: ") + what).c_str());
}

// The ascent is strict, so duplicates fail too: with limit 6, {0, 2, 5} passes, while {0, 2, 2}
// and {0, 6} do not. An empty list passes.
bool ascending_below(std::vector<std::uint32_t> const& values, std::size_t limit)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] >= limit || (i > 0 && values[i] <= values[i - 1]))
            return false;
    return true;
}

// The same rule for the component numbers of an event list, so a component takes part at most once
// in a rule. The events themselves are not checked.
bool events_ascending_below(std::vector<HighLevelMachine::ComponentEvent> const& events, std::size_t limit)
{
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].component >= limit || (i > 0 && events[i].component <= events[i - 1].component))
            return false;
    return true;
}

// Every member of the rule set names a rule of the format.
bool rules_below(BitSet const& set, std::size_t rule_count)
{
    // The empty test comes first because an empty set has no largest member.
    return set.empty() || set.largest_member() < rule_count;
}

} // namespace

// Goes from the given machines and uncompiled formats to the leaves, the compiled formats and the
// compact group, throwing at the first mismatch and changing nothing. Range checks stand before
// the lookups that use the index, such as the target format's before its components are read.
void HighLevelMachine::check_loaded() const
{
    std::size_t const given = machines_.size();
    for (auto const& machine : machines_)
        require(machine != nullptr && (machine->view_as_high_level_machine() != nullptr ||
                                       machine->view_as_enumerated_machine() != nullptr),
                "a given component is neither high-level nor explicit");
    // Without uncompiled formats there is no root to check, but then the machine may not claim to
    // be precompiled.
    require(uncompiled_formats_.empty() ? !precompiled_ : uncompiled_root_format_ < uncompiled_formats_.size(),
            "root uncompiled format out of range");
    for (UnCompiledFormat const& format : uncompiled_formats_) {
        require(ascending_below(format.components, given), "uncompiled format components");
        // Uncompiled rules number the given machines directly, whereas compiled rules number
        // positions in their format's component list.
        for (UnCompiledRule const& rule : format.rules)
            require(rule.target_format < uncompiled_formats_.size() &&
                        events_ascending_below(rule.component_events, given) &&
                        ascending_below(rule.reset_components, given),
                    "uncompiled rule");
    }

    bool const acceptance_tables = !all_initials_are_min_acceptances_;
    for (Component const& leaf : leaves_) {
        require(leaf.machine != nullptr && leaf.enumerated_machine != nullptr, "a leaf without an explicit view");
        TabularEnumeratedMachine* tabular = leaf.enumerated_machine->view_as_tabular_enumerated_machine();
        // A state count of 0 marks a lazy leaf, which needs no table. Any other count must match
        // the leaf's table, because the rule tables below are sized by it.
        require(leaf.state_count == 0 || (tabular != nullptr && tabular->state_count() == leaf.state_count),
                "leaf state count");
        require(leaf.min_acceptance_counts.empty() ||
                    (acceptance_tables && leaf.min_acceptance_counts.size() == leaf.state_count),
                "leaf acceptance counts");
    }
    require(!compiled_ || (precompiled_ && !formats_.empty()), "compiled without formats");
    require(formats_.empty() || compiled_root_format_ < formats_.size(), "root format out of range");

    for (Format const& format : formats_) {
        // On-indices are positions in this list: with components {2, 5}, on-index 1 is leaf 5.
        std::size_t const on_count = format.components.size();
        require(ascending_below(format.components, leaves_.size()), "format components");
        require(format.uncompiled_format < uncompiled_formats_.size() && format.component_formats.size() == given,
                "format key");
        for (std::size_t r = 0; r < format.rules.size(); ++r) {
            Rule const& rule = format.rules[r];
            require(rule.target_format < formats_.size() && events_ascending_below(rule.component_events, on_count),
                    "rule target or component events");
            // Neighbours that compare equal pass; only a rule that sorts before its predecessor
            // fails.
            require(r == 0 || !compare_rules(rule, format.rules[r - 1]), "rules out of event order");
            std::vector<std::uint32_t> const& target = formats_[rule.target_format].components;
            // Such a rule carries no source map, so both formats must list the same leaves for an
            // on-index to mean the same leaf before and after.
            if (!rule.components_changed) {
                require(rule.source_on_indices.empty() && target == format.components, "unchanged rule changes leaves");
                continue;
            }
            // One entry per leaf of the target format, giving its on-index in this format, or -1
            // for a leaf with no source here.
            require(rule.source_on_indices.size() == target.size(), "source on-indices");
            for (std::int32_t source : rule.source_on_indices)
                require(source >= -1 && (source == -1 || static_cast<std::size_t>(source) < on_count),
                        "source on-index out of range");
        }
        // The tables checked below belong to a compiled machine only.
        if (!compiled_)
            continue;
        require(format.active_rules_offsets.size() == on_count, "rule table offsets");
        // The offsets are running sums of the state counts: leaves with 3, 0 and 2 states need
        // offsets 0, 3, 3 and a table of 5 sets. A lazy leaf takes up no entries.
        std::uint32_t total = 0;
        for (std::size_t i = 0; i < on_count; ++i) {
            require(format.active_rules_offsets[i] == total, "rule table offsets");
            total += leaves_[format.components[i]].state_count;
        }
        require(format.active_rules.size() == total, "rule table size");
        for (BitSet const& set : format.active_rules)
            require(rules_below(set, format.rules.size()), "rule table entry");
        require(format.acceptance_rules.size() == (acceptance_tables ? on_count : 0), "acceptance tables");
        for (std::size_t i = 0; i < format.acceptance_rules.size(); ++i) {
            Component const& leaf = leaves_[format.components[i]];
            require(format.acceptance_rules[i].size() == leaf.state_count, "acceptance table size");
            for (std::size_t s = 0; s < format.acceptance_rules[i].size(); ++s) {
                require(format.acceptance_rules[i][s].size() == leaf.min_acceptance_counts[s],
                        "acceptance table entry");
                for (BitSet const& set : format.acceptance_rules[i][s])
                    require(rules_below(set, format.rules.size()), "acceptance table entry");
            }
        }
    }
    if (compiled_ && acceptance_tables)
        for (Component const& leaf : leaves_)
            require(leaf.min_acceptance_counts.size() == leaf.state_count, "leaf acceptance counts");

    if (compact_group_ != nullptr) {
        auto const& group = *compact_group_;
        // The group's three lists run parallel to the leaves and are indexed by leaf number.
        require(group.machines().size() == leaves_.size() && group.first_offsets().size() == leaves_.size() &&
                    group.first_transitions().size() == leaves_.size(),
                "compact group members");
        // Each tabulated leaf's slice of the shared table must be the leaf's own table.
        for (std::size_t l = 0; l < leaves_.size(); ++l) {
            require(group.machines()[l] == leaves_[l].machine, "compact group members");
            if (leaves_[l].state_count == 0)
                continue;
            auto const* tabular = leaves_[l].machine->view_as_tabular_enumerated_machine();
            // The leaf check above asked the explicit view for its table; this one asks the
            // machine itself, so it needs its own null check.
            require(tabular != nullptr, "compact group member is not tabular");
            auto const& offsets = tabular->state_offsets();
            auto const& transitions = tabular->transitions();
            std::size_t first_offset = group.first_offsets()[l];
            std::size_t first_transition = group.first_transitions()[l];
            // Subtracting after the bound check avoids a sum that could wrap. With 10 shared
            // offsets, a slice starting at 8 has room for 2, so a leaf with 3 is refused.
            require(first_offset <= group.offsets().size() && group.offsets().size() - first_offset >= offsets.size() &&
                        first_transition <= group.transitions().size() &&
                        group.transitions().size() - first_transition >= transitions.size(),
                    "compact group slice");
            // Offsets are compared unshifted: the group keeps them relative to the leaf's own
            // first transition, not to the start of the shared table.
            require(std::equal(offsets.begin(), offsets.end(), group.offsets().begin() + first_offset),
                    "compact group offsets");
            require(std::equal(transitions.begin(), transitions.end(), group.transitions().begin() + first_transition,
                               [](auto const& a, auto const& b) { return a.event == b.event && a.target == b.target; }),
                    "compact group transitions");
        }
    }
}

} // namespace Corvane
