// The high-level machine's behaviour division: a behaviour of the whole
// machine becomes one behaviour per given component, each a path through that
// component's own machine with its own events. The rule of every step is
// found again from the two nodes around it.
#include "lts/high_level_machine.h"

#include <algorithm>
#include <ranges>

#include "lts/int_node.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane {

namespace {

using NodeList = std::vector<std::unique_ptr<Node>>;

// The list must be ascending, as the component lists of formats and rules are taken to be; on an
// unsorted list the search could miss the value.
bool contains(std::vector<std::uint32_t> const& ascending, unsigned int value)
{
    return std::binary_search(ascending.begin(), ascending.end(), value);
}

// A component that is no high-level machine counts as one leaf. For a nested machine the number is
// right only once it has been precompiled, because that is what fills its leaf list.
unsigned int leaf_count_of(Machine& given)
{
    HighLevelMachine const* high_level = given.view_as_high_level_machine();
    return high_level == nullptr ? 1u : static_cast<unsigned int>(high_level->leaf_components().size());
}

// The last entry of the path that is not null; null when every entry is.
Node const* last_known(NodeList const& path)
{
    // A null entry stands for a step that did not give the component a new node, so the last entry
    // that is not null is the state it is still in.
    for (auto entry = path.rbegin(); entry != path.rend(); ++entry)
        if (*entry != nullptr)
            return entry->get();
    return nullptr;
}

// The format number in a node refers to the compiled formats, and the compiled format names the
// uncompiled one it was made from. The reference points into the machine, which must outlive its
// use.
HighLevelMachine::UnCompiledFormat const& uncompiled_format_of(HighLevelMachine const& machine,
                                                               HighLevelNode const& node)
{
    return machine.uncompiled_formats()[machine.compiled_formats()[node.format()].uncompiled_format];
}

// Each given component's path gets its entry of the divided node (all null without one).
void append_nodes(HighLevelMachine::SegmentPaths& paths, std::unique_ptr<NodeList> divided)
{
    // Each path grows by exactly one entry per node of the whole behaviour, null or not. The loop
    // division counts on this when it converts positions.
    for (std::size_t c = 0; c < paths.size(); ++c)
        paths[c].back().push_back(divided == nullptr ? nullptr : std::move((*divided)[c]));
}

void append_events(HighLevelMachine::SegmentTraces& traces, std::vector<HighLevelMachine::ComponentEvent> const* events)
{
    for (std::size_t c = 0; c < traces.size(); ++c)
        traces[c].back().push_back(events == nullptr ?
                                       INVALID_EVENT :
                                       HighLevelMachine::event_for_component(*events, static_cast<unsigned int>(c)));
}

// The step from one node to the next on the event: the rule that explains it
// says which components moved, stayed, were switched off or restarted. False
// when no rule explains it.
bool append_step(HighLevelMachine const& machine, HighLevelNode const& from, unsigned int event,
                 HighLevelNode const& to, HighLevelMachine::SegmentPaths& paths,
                 HighLevelMachine::SegmentTraces& traces)
{
    // Looked up before anything is appended, so a step that cannot be explained leaves paths and
    // traces as they were.
    HighLevelMachine::Rule const* rule = machine.rule_between_nodes(from, event, to);
    if (rule == nullptr)
        return false;
    HighLevelMachine::UnCompiledFormat const& source = uncompiled_format_of(machine, from);
    HighLevelMachine::UnCompiledRule const& uncompiled_rule = source.rules[rule->uncompiled_rule];
    HighLevelMachine::UnCompiledFormat const& target = machine.uncompiled_formats()[uncompiled_rule.target_format];
    std::unique_ptr<NodeList> divided = machine.divide_node(to);
    // Has to come before a restart opens a new segment: the event that restarts a component
    // belongs to the end of its old segment. The test for taking part below also reads it back
    // from there.
    append_events(traces, &uncompiled_rule.component_events);
    for (unsigned int c = 0; c < paths.size(); ++c) {
        bool before = contains(source.components, c);
        bool after = contains(target.components, c);
        bool restart = contains(uncompiled_rule.reset_components, c);
        bool took_part = traces[c].back().back() != INVALID_EVENT;
        bool switched_on = after && !before;
        // A component gets no node if it was switched off, or if it neither performed an event nor
        // was switched on or restarted. A restart does not open a new segment when the same step
        // switches the component off.
        if ((before && !after) || (!took_part && !switched_on && !restart)) {
            paths[c].back().push_back(nullptr);
            continue;
        }
        // The restarting event ends the old segment; the new one begins with the node after it.
        if (restart) {
            // Path and trace get their new segment together, so the same index selects both. After
            // nodes n0, n1 with events e1, e2, where e2 restarts, the old segment keeps two nodes
            // and two events, and the new one starts with its node and an empty trace.
            paths[c].emplace_back();
            traces[c].emplace_back();
        }
        paths[c].back().push_back(std::move((*divided)[c]));
    }
    return true;
}

// The component merely follows its last segment: with no event at the end, it makes no claim
// beyond having reached that point.
std::unique_ptr<Behaviour> trace_without_event(boost::intrusive_ptr<Machine> const& machine,
                                               HighLevelMachine::SegmentPaths const& paths,
                                               HighLevelMachine::SegmentTraces const& traces, std::size_t c)
{
    return std::make_unique<TraceBehaviour>(machine, paths[c].back(), traces[c].back(), INVALID_EVENT);
}

// The odometer over one choice per position, the last position fastest; false once exhausted.
bool advance(std::vector<std::size_t>& positions, std::vector<std::vector<BitSet>> const& choices)
{
    // With 2 and 3 choices, positions 0 and 2 advance to 1 and 0. Each position needs at least one
    // choice, since the caller reads entry 0 after a wrap.
    for (std::size_t g = positions.size(); g-- > 0;) {
        if (++positions[g] < choices[g].size())
            return true;
        positions[g] = 0;
    }
    return false;
}

} // namespace

unsigned int HighLevelMachine::division_type(Behaviour const& behaviour) const
{
    return behaviour.node_path().empty() ? 0 : 2;
}

unsigned int HighLevelMachine::division_alignment(Behaviour const&) const
{
    return 0;
}

// A behaviour passed as the plain base type is not divided. The overloads for specific kinds
// return the same null when they cannot explain a behaviour.
std::unique_ptr<Behaviours> HighLevelMachine::divide_behaviour(Behaviour const&, Task*, Canceller*) const
{
    return nullptr;
}

// Returns one entry per given component, null for those switched off. The node must be a
// HighLevelNode of this machine, as the cast is not checked.
std::unique_ptr<NodeList> HighLevelMachine::divide_node(Node const& node) const
{
    auto const& whole = static_cast<HighLevelNode const&>(node);
    Format const& format = formats_[whole.format()];
    UnCompiledFormat const& uncompiled = uncompiled_formats_[format.uncompiled_format];
    auto nodes = std::make_unique<NodeList>();
    // Rebuilds the leaf numbering used in precompilation by summing the leaf counts. It has to
    // advance for switched-off components too, since their leaves keep their numbers.
    unsigned int first_leaf = 0;
    for (unsigned int c = 0; c < machines_.size(); ++c) {
        HighLevelMachine const* high_level = machines_[c]->view_as_high_level_machine();
        unsigned int leaf_count = leaf_count_of(*machines_[c]);
        auto on_indices = std::views::iota(0u, static_cast<unsigned int>(format.components.size()));
        // Tells whether the leaf at this on-index belongs to component c. For a component owning
        // leaves 1 to 3 and a format with leaves 0, 2, 3, 5, the on-indices 1 and 2 pass.
        auto in_range = [&](unsigned int i) {
            return format.components[i] >= first_leaf && format.components[i] < first_leaf + leaf_count;
        };
        if (!contains(uncompiled.components, c)) {
            nodes->push_back(nullptr);
        } else if (high_level != nullptr) {
            auto part = std::make_unique<HighLevelNode>(leaf_count);
            // The compiled format remembers which of its own formats each component is in, and the
            // nested machine needs that number to interpret the states.
            unsigned int part_format = format.component_formats[c];
            part->set_format(part_format,
                             static_cast<unsigned int>(high_level->compiled_formats()[part_format].components.size()));
            unsigned int j = 0;
            // The filter keeps the ascending leaf order, which is also the order of leaves in the
            // nested format, so the states can be numbered from 0 without a further lookup.
            for (unsigned int i : on_indices | std::views::filter(in_range))
                part->set_state(j++, whole.state(i));
            nodes->push_back(std::move(part));
        } else {
            // The component has just one leaf, so the first on-index in its range is the only one.
            auto found = std::ranges::find_if(on_indices, in_range);
            nodes->push_back(found == on_indices.end() ? nullptr : std::make_unique<IntNode>(whole.state(*found)));
        }
        first_leaf += leaf_count;
    }
    return nodes;
}

std::unique_ptr<HighLevelNode> HighLevelMachine::undivide_node(unsigned int uncompiled_format,
                                                               std::vector<std::unique_ptr<Node>> const& nodes) const
{
    if (uncompiled_format >= uncompiled_formats_.size())
        return nullptr;
    UnCompiledFormat const& uncompiled = uncompiled_formats_[uncompiled_format];
    if (nodes.size() != uncompiled.components.size())
        return nullptr;
    std::vector<std::uint32_t> key;
    std::vector<unsigned int> states;
    for (std::size_t g = 0; g < nodes.size(); ++g) {
        if (nodes[g] == nullptr)
            return nullptr;
        if (machines_[uncompiled.components[g]]->view_as_high_level_machine() != nullptr) {
            auto const& part = static_cast<HighLevelNode const&>(*nodes[g]);
            key.push_back(part.format());
            // Only the states of the leaves switched on in the part's format are taken. Appending
            // them component by component gives the same ascending leaf order that the compiled
            // formats use.
            states.insert(states.end(), part.states(), part.states() + part.format_on_component_count());
        } else {
            key.push_back(0);
            states.push_back(static_cast<IntNode const&>(*nodes[g]).state());
        }
    }
    for (std::size_t f = 0; f < formats_.size(); ++f) {
        Format const& format = formats_[f];
        if (format.uncompiled_format != uncompiled_format || format.component_formats != key)
            continue;
        if (states.size() != format.components.size())
            return nullptr;
        auto node = std::make_unique<HighLevelNode>(static_cast<unsigned int>(leaves_.size()));
        node->set_format(static_cast<unsigned int>(f), static_cast<unsigned int>(states.size()));
        std::copy(states.begin(), states.end(), node->states());
        return node;
    }
    return nullptr;
}

// Nodes do not record the rule that led to them, so each enabled rule with the right event and
// target format is tried leaf by leaf. If several fit, the first one met is returned; null means
// that none does.
HighLevelMachine::Rule const* HighLevelMachine::rule_between_nodes(HighLevelNode const& from, unsigned int event,
                                                                   HighLevelNode const& to) const
{
    Format const& source = formats_[from.format()];
    Format const& target = formats_[to.format()];
    auto leaf_agrees = [&](Rule const& rule, unsigned int i) {
        unsigned int leaf = source.components[i];
        // State positions differ between the two formats, so the leaf is looked up in the target
        // by its number. A leaf that is off afterwards has no state there and cannot contradict
        // the rule.
        auto position = std::ranges::lower_bound(target.components, leaf);
        if (position == target.components.end() || *position != leaf)
            return true;
        auto j = static_cast<unsigned int>(position - target.components.begin());
        EnumeratedMachine const& machine = *leaves_[leaf].enumerated_machine;
        unsigned int state = from.state(i);
        unsigned int leaf_event = rule.event_for_component(i);
        // Must be tested before the event: a restarted leaf is at its root whatever it performed
        // in this step, so comparing it with the successors of its event could reject the correct
        // rule.
        if (rule.component_is_reset(j))
            return to.state(j) == machine.enumerated_root_node();
        if (leaf_event == INVALID_EVENT)
            return to.state(j) == state;
        // A leaf may have several successors for one event, and reaching one of them is enough.
        return machine.enumerated_afters(state, leaf_event).contains(to.state(j));
    };
    for (unsigned int r : active_rules_for_node(from)) {
        Rule const& rule = source.rules[r];
        if (rule.event != event || rule.target_format != to.format())
            continue;
        bool agrees = true;
        for (unsigned int i = 0; agrees && i < source.components.size(); ++i)
            agrees = leaf_agrees(rule, i);
        if (agrees)
            return &rule;
    }
    return nullptr;
}

// Replays the whole behaviour and fills in one list of segments per component, a new segment
// beginning at each restart. Returns false if a step cannot be explained, and the callers then
// give up and drop what was filled in.
bool HighLevelMachine::component_paths(Behaviour const& behaviour, SegmentPaths& paths, SegmentTraces& traces) const
{
    // The divided nodes are passed on to the nested machines, which are asked about their formats,
    // initials and acceptances. With a null canceller these compilations run to their end.
    for (auto const& machine : machines_)
        if (HighLevelMachine* high_level = machine->view_as_high_level_machine())
            high_level->compile(nullptr, nullptr);
    paths.resize(machines_.size());
    traces.resize(machines_.size());
    // Each component starts with one empty segment, so that the appending functions can take the
    // last one without a test.
    for (std::size_t c = 0; c < machines_.size(); ++c) {
        paths[c].emplace_back();
        traces[c].emplace_back();
    }
    NodeList const& path = behaviour.node_path();
    std::vector<unsigned int> const& trace = behaviour.trace();
    std::size_t t = 0;
    // The node from which the next event is explained. It is null while the current state of the
    // machine is unknown, and then no rule can be looked up.
    HighLevelNode const* anchor = nullptr;
    for (std::size_t k = 0; k < path.size(); ++k) {
        auto const* node = static_cast<HighLevelNode const*>(path[k].get());
        if (k > 0) {
            // A path longer than its trace allows is not a behaviour of this machine.
            if (t == trace.size())
                return false;
            unsigned int event = trace[t++];
            if (anchor != nullptr && node != nullptr) {
                if (!append_step(*this, *anchor, event, *node, paths, traces))
                    return false;
                anchor = node;
                continue;
            }
            // The node is null here, since the case with two known nodes has been handled above.
            // The blank entries keep each component's path and trace in step with the whole
            // behaviour.
            if (anchor != nullptr && event == INVALID_EVENT) {
                // A blank step: the next step starts from the anchor again.
                append_events(traces, nullptr);
                append_nodes(paths, nullptr);
                continue;
            }
            if (anchor != nullptr) {
                // Without the next node, the rule is chosen from the event alone. That settles
                // which events the components perform but not where they end up, so the anchor is
                // dropped afterwards.
                Rule const* rule = rule_from_node(*anchor, event);
                if (rule == nullptr)
                    return false;
                auto const& uncompiled_rule = uncompiled_format_of(*this, *anchor).rules[rule->uncompiled_rule];
                append_events(traces, &uncompiled_rule.component_events);
                append_nodes(paths, nullptr);
                anchor = nullptr;
                continue;
            }
            // With no known node before the event, it cannot be traced to the components, so each
            // gets a blank one. A node that follows becomes the new anchor.
            append_events(traces, nullptr);
        }
        append_nodes(paths, node == nullptr ? nullptr : divide_node(*node));
        anchor = node;
    }
    return true;
}

// Joins each component's final behaviour, built by the caller from the last segment, with plain
// traces for the segments before it. The entries of last that need no joining are moved out, so
// the caller must not use them again.
std::unique_ptr<Behaviours> HighLevelMachine::create_behaviour_segments(
    std::vector<boost::intrusive_ptr<Machine>> const& given, SegmentPaths& paths, SegmentTraces& traces,
    Behaviours& last)
{
    auto behaviours = std::make_unique<Behaviours>();
    for (std::size_t c = 0; c < given.size(); ++c) {
        if (paths[c].size() == 1) {
            behaviours->push_back(std::move(last[c]));
            continue;
        }
        // Every earlier segment ends with the event of the step that restarted the component.
        std::vector<std::unique_ptr<TraceBehaviour>> sections;
        // An earlier segment has as many events as nodes, the last event being the restarting one.
        // Nodes n0, n1 with events e1, e2 become the trace e1 followed by the final event e2. The
        // trace is not empty, because append_step enters that event before it opens a new segment.
        for (std::size_t i = 0; i + 1 < paths[c].size(); ++i) {
            std::vector<unsigned int> trace = traces[c][i];
            unsigned int restarting_event = trace.back();
            trace.pop_back();
            sections.push_back(std::make_unique<TraceBehaviour>(given[c], paths[c][i], trace, restarting_event));
        }
        behaviours->push_back(std::make_unique<SegmentedBehaviour>(last[c], sections));
    }
    return behaviours;
}

std::unique_ptr<Behaviours> HighLevelMachine::divide_behaviour(TraceBehaviour const& behaviour, Task*, Canceller*) const
{
    SegmentPaths paths;
    SegmentTraces traces;
    if (!component_paths(behaviour, paths, traces))
        return nullptr;
    // Stays null when the behaviour has no final event or its path has no known node; each
    // component then ends without an event too.
    std::vector<ComponentEvent> const* final_events = nullptr;
    // The last entry of the path may be null, and the final event starts from the last node that
    // is known.
    auto const* last = static_cast<HighLevelNode const*>(last_known(behaviour.node_path()));
    if (last != nullptr && behaviour.event() != INVALID_EVENT) {
        Rule const* rule = rule_from_node(*last, behaviour.event());
        if (rule == nullptr)
            return nullptr;
        final_events = &uncompiled_format_of(*this, *last).rules[rule->uncompiled_rule].component_events;
    }
    Behaviours finals;
    for (unsigned int c = 0; c < machines_.size(); ++c)
        finals.push_back(std::make_unique<TraceBehaviour>(
            machines_[c], paths[c].back(), traces[c].back(),
            final_events == nullptr ? INVALID_EVENT : event_for_component(*final_events, c)));
    return create_behaviour_segments(machines_, paths, traces, finals);
}

// Each switched-on component's minimal acceptances allow some of the enabled
// rules; the first combination, one acceptance per component, whose common
// rules perform exactly the behaviour's acceptance (and no tau) is the answer.
std::unique_ptr<Behaviours> HighLevelMachine::divide_behaviour(MinAcceptanceBehaviour const& behaviour, Task*,
                                                               Canceller*) const
{
    SegmentPaths paths;
    SegmentTraces traces;
    if (!component_paths(behaviour, paths, traces))
        return nullptr;
    auto const* last = static_cast<HighLevelNode const*>(last_known(behaviour.node_path()));
    if (last == nullptr)
        return nullptr;
    Format const& format = formats_[last->format()];
    UnCompiledFormat const& uncompiled = uncompiled_formats_[format.uncompiled_format];
    BitSet enabled = active_rules_for_node(*last);
    std::size_t on_count = uncompiled.components.size();
    std::vector<std::vector<boost::shared_ptr<BitSet>>> acceptances(on_count);
    std::vector<std::vector<BitSet>> allowed_rules(on_count);
    // Components that could move internally but that no enabled rule lets:
    // they wait offering their visible events, and refuse nothing of their own.
    std::vector<bool> held(on_count, false);
    for (std::size_t g = 0; g < on_count; ++g) {
        unsigned int c = uncompiled.components[g];
        // Taken from the last segment only, because a restart makes the component's earlier states
        // meaningless for where it is now.
        Node const* node = last_known(paths[c].back());
        if (node == nullptr)
            return nullptr;
        acceptances[g] = machines_[c]->minimal_acceptances(*node);
        // No minimal acceptance is the sign of a state that is not stable. It can still be used if
        // the internal move is blocked in this composition, which the next lines find out.
        if (acceptances[g].empty()) {
            BitSet offered = machines_[c]->initials(*node);
            held[g] = offered.member(TAU);
            // One enabled rule that lets the component perform tau is enough to show that it is
            // not held back.
            for (unsigned int r : enabled)
                if (event_for_component(uncompiled.rules[format.rules[r].uncompiled_rule].component_events, c) == TAU)
                    held[g] = false;
            if (held[g]) {
                offered.remove(TAU);
                acceptances[g].push_back(boost::shared_ptr<BitSet>(new BitSet(offered)));
            }
        }
        for (auto const& acceptance : acceptances[g]) {
            // Allowed rules are recorded by uncompiled number, as several compiled rules can come
            // from one uncompiled rule and perform the same events. Rules in which the component
            // takes no part are allowed under each of its acceptances.
            BitSet& rules = allowed_rules[g].emplace_back(static_cast<unsigned int>(uncompiled.rules.size()));
            for (unsigned int r : enabled) {
                unsigned int w = format.rules[r].uncompiled_rule;
                unsigned int event = event_for_component(uncompiled.rules[w].component_events, c);
                if (event == INVALID_EVENT || acceptance->member(event))
                    rules.insert(w);
            }
        }
        // This component can really move internally and so has no acceptance to contribute, which
        // leaves no combination to try.
        if (allowed_rules[g].empty())
            return nullptr;
    }
    std::vector<std::size_t> positions(on_count, 0);
    // With no component switched on, allowed_rules has no entry 0 to read, so the search is
    // skipped.
    bool found = on_count == 0;
    while (!found) {
        // A rule can happen only if each switched-on component allows it. If one acceptance allows
        // rules 0 and 2 and another allows rules 0 and 1, only rule 0 remains, and its event alone
        // is compared with the behaviour's acceptance.
        BitSet common = allowed_rules[0][positions[0]];
        for (std::size_t g = 1; g < on_count; ++g)
            common.intersection(allowed_rules[g][positions[g]]);
        BitSet events;
        for (unsigned int w : common)
            events.insert(uncompiled.rules[w].event);
        found = !events.member(TAU) && events == behaviour.min_acceptance();
        if (!found && !advance(positions, allowed_rules))
            return nullptr;
    }
    Behaviours finals;
    for (unsigned int c = 0; c < machines_.size(); ++c) {
        // The search results are indexed by position among the switched-on components, so the
        // component number is translated first. Switched-off components contribute only their
        // trace.
        auto on = std::ranges::lower_bound(uncompiled.components, c);
        if (on == uncompiled.components.end() || *on != c) {
            finals.push_back(trace_without_event(machines_[c], paths, traces, c));
            continue;
        }
        std::size_t g = on - uncompiled.components.begin();
        if (held[g]) {
            finals.push_back(trace_without_event(machines_[c], paths, traces, c));
            continue;
        }
        finals.push_back(std::make_unique<MinAcceptanceBehaviour>(machines_[c], paths[c].back(), traces[c].back(),
                                                                  *acceptances[g][positions[g]]));
    }
    return create_behaviour_segments(machines_, paths, traces, finals);
}

// The first component whose last node its machine marks divergent diverges;
// the others only follow the trace.
std::unique_ptr<Behaviours> HighLevelMachine::divide_behaviour(DivergenceBehaviour const& behaviour, Task*,
                                                               Canceller*) const
{
    SegmentPaths paths;
    SegmentTraces traces;
    if (!component_paths(behaviour, paths, traces))
        return nullptr;
    Behaviours finals;
    bool diverged = false;
    for (unsigned int c = 0; c < machines_.size(); ++c) {
        // The divergence is looked for in the last segment only, since a restart has ended the
        // earlier ones.
        NodeList const& path = paths[c].back();
        if (!diverged && !path.empty() && path.back() != nullptr &&
            machines_[c]->is_explicitly_divergent(*path.back())) {
            finals.push_back(std::make_unique<DivergenceBehaviour>(machines_[c], path, traces[c].back()));
            diverged = true;
        } else {
            finals.push_back(trace_without_event(machines_[c], paths, traces, c));
        }
    }
    return create_behaviour_segments(machines_, paths, traces, finals);
}

// A component that performs an event in the loop loops too. Its loop start is
// counted in its last segment; a loop that starts before a component's restart
// cannot be told as a loop of that component, and the behaviour is not divided.
std::unique_ptr<Behaviours> HighLevelMachine::divide_behaviour(LoopBehaviour const& behaviour, Task*, Canceller*) const
{
    SegmentPaths paths;
    SegmentTraces traces;
    if (!component_paths(behaviour, paths, traces))
        return nullptr;
    std::size_t loop_start = behaviour.loop_start_index();
    Behaviours finals;
    for (unsigned int c = 0; c < machines_.size(); ++c) {
        // Counts the nodes before the last segment, which converts a position in the whole path to
        // one in that segment. With segments of 2 and 3 nodes, a loop starting at node 3 starts at
        // 3 - 2 = 1.
        std::size_t earlier_nodes = 0;
        std::vector<unsigned int> events;
        for (std::size_t i = 0; i < paths[c].size(); ++i) {
            if (i + 1 < paths[c].size())
                earlier_nodes += paths[c][i].size();
            // Joined over the segments, the events have one entry per step of the whole behaviour,
            // so loop_start can index them directly.
            events.insert(events.end(), traces[c][i].begin(), traces[c][i].end());
        }
        // The minimum keeps the start iterator within the list when the loop begins at or after
        // the last event; the range is then empty and the component does not count as moving.
        bool moves_in_loop = std::any_of(events.begin() + std::min(loop_start, events.size()), events.end(),
                                         [](unsigned int event) { return event != INVALID_EVENT; });
        if ((c == 0 || moves_in_loop) && loop_start < earlier_nodes)
            return nullptr;
        // For a component that moves in the loop, the test above has already returned if
        // loop_start lay before the last segment, so this unsigned subtraction cannot wrap around.
        if (moves_in_loop)
            finals.push_back(std::make_unique<LoopBehaviour>(machines_[c], paths[c].back(), traces[c].back(),
                                                             static_cast<unsigned int>(loop_start - earlier_nodes)));
        else
            finals.push_back(trace_without_event(machines_[c], paths, traces, c));
    }
    return create_behaviour_segments(machines_, paths, traces, finals);
}

} // namespace Corvane
