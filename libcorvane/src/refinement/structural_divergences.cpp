#include "refinement/structural_divergences.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <typeinfo>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/filtered_graph.hpp>
#include <boost/graph/strong_components.hpp>

#include "lts/enumerated_machine_acceptances.h"
#include "lts/events.h"
#include "lts/high_level_machine.h"
#include "lts/high_level_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/tau_targets.h"
#include "lts/tabular_enumerated_machine.h"
#include "lts/tabular_machine_graph.h"
#include "runtime/cancellation.h"
#include "runtime/run_in_parts.h"

namespace Corvane {

namespace {

// Every this many edges a component search looks at its canceller.
constexpr std::uint64_t cancel_poll_edges = 1 << 16;
// Trimming an explicit machine's tau graph: the states a part takes at a
// time, how many transitions ahead a counter is fetched, and how many states
// found are passed on together.
constexpr unsigned int trim_block = 4096;
constexpr std::size_t fetch_ahead = 16;
constexpr std::size_t trim_batch = 32;
constexpr unsigned int trim_batches_between_polls = 2048;

// A tau transition, and what a part trimming the tau graph works with.
struct Edge {
    unsigned int source;
    unsigned int target;
};
struct Scratch {
    std::vector<Edge> edges;
    std::vector<unsigned int> found;
    std::vector<unsigned int> batch;
};

// An edge filter of Boost's filtered graph that keeps the edges whose
// transition's event is in the set (all of them without a set) and polls the
// canceller as the search goes; copies share the count.
template <class Table>
struct EdgesOnEvents {
    Table table = nullptr;
    BitSet const* events = nullptr;
    Canceller* canceller = nullptr;
    std::uint64_t* polled = nullptr;

    bool operator()(unsigned int edge) const
    {
        if (canceller != nullptr && ++*polled % cancel_poll_edges == 0)
            canceller->throw_if_cancelled();
        return events == nullptr || events->member(table->transitions()[edge].event);
    }
};

// The component of each vertex, numbered as Tarjan's search completes them:
// a component reached from another has a smaller number.
template <class Graph>
unsigned int components_of(Graph const& graph, unsigned int vertex_count, std::vector<unsigned int>& components)
{
    components.assign(vertex_count, 0);
    return static_cast<unsigned int>(boost::strong_components(
        graph, boost::make_iterator_property_map(components.begin(), boost::typed_identity_property_map<unsigned int>())));
}

// The tau targets of each state, read from the machine's table itself.
class TableTauRows {
public:
    explicit TableTauRows(TabularEnumeratedMachine const& machine)
        : transitions_(machine.transitions().data()), offsets_(machine.state_offsets().data())
    {}

    bool has_tau(unsigned int s) const
    {
        unsigned int const i = first_tau(s);
        return i != offsets_[s + 1] && transitions_[i].event == TAU;
    }
    template <class Visit>
    void for_each_target(unsigned int s, Visit const& visit) const
    {
        for (unsigned int i = first_tau(s); i < offsets_[s + 1] && transitions_[i].event == TAU; ++i)
            visit(transitions_[i].target);
    }

private:
    // The table index of a state's first tau transition.
    unsigned int first_tau(unsigned int s) const
    {
        return TabularEnumeratedMachine::first_tau(transitions_, offsets_[s], offsets_[s + 1]);
    }

    TabularEnumeratedMachine::CompactTransition const* transitions_;
    unsigned int const* offsets_;
};

// The same from the tau targets already taken out of the table, which are a
// fraction of its memory.
class ExtractedTauRows {
public:
    explicit ExtractedTauRows(TauTargets const& tau) : tau_(tau) {}

    bool has_tau(unsigned int s) const { return !tau_.empty() && tau_.begin(s) != tau_.end(s); }
    template <class Visit>
    void for_each_target(unsigned int s, Visit const& visit) const
    {
        if (!tau_.empty())
            for (unsigned int const* target = tau_.begin(s); target != tau_.end(s); ++target)
                visit(*target);
    }

private:
    TauTargets const& tau_;
};

// A state can start an unbounded run of tau events exactly when it lies on a
// tau cycle or reaches one: the states that cannot are found by trimming.
// Each state counts its tau transitions not yet known to lead to a state that
// cannot; a state without tau transitions cannot, and each state found so
// takes one from the count of each tau transition into it; a count that drops
// to zero finds another. The states whose count never drops to zero diverge.
// Each step is shared by the parts, which take the states in blocks; the
// counts drop by atomic steps, so that exactly one part goes on from a state
// whose count reaches zero, and which part that is changes nothing. The tau
// transitions are read through the rows (TableTauRows or ExtractedTauRows).
//
// One object trims one explicit machine's tau graph, once, from the thread
// that made it; its passes run on the parts' threads in turn.
template <class Rows>
class TauTrimming {
public:
    TauTrimming(Rows const& rows, unsigned int states, Canceller* canceller, unsigned int threads)
        : states_(states), rows_(rows), canceller_(canceller),
          parts_(static_cast<unsigned int>(std::clamp<std::uint64_t>(
              (std::uint64_t{states_} + trim_block - 1) / trim_block, 1, std::max(threads, 1u))))
    {}

    // The states whose count never drops to zero; none when the canceller
    // stopped the work.
    std::optional<BitSet> divergent_states()
    {
        if (!count_tau_transitions() || !fill_sources_by_target() || !trim())
            return std::nullopt;
        BitSet divergent;
        for (unsigned int s = 0; s < states_; ++s)
            if (remaining_[s] != 0)
                divergent.insert(s);
        return divergent;
    }

private:
    // Runs step(first, last, scratch) over the states in blocks that the
    // parts take in turn, each with scratch lists of its own; false when the
    // canceller stopped that.
    template <class Step>
    bool each_block(Step const& step)
    {
        // 64 bits: the blocks taken past the end must not wrap round to the start.
        std::atomic<std::uint64_t> next{0};
        run_in_parts(parts_, [&](unsigned int) {
            Scratch scratch;
            for (;;) {
                std::uint64_t const taken = next.fetch_add(trim_block, std::memory_order_relaxed);
                if (taken >= states_ || stopped_.load(std::memory_order_relaxed))
                    return;
                if (canceller_ != nullptr && canceller_->cancelled()) {
                    stopped_.store(true, std::memory_order_relaxed);
                    return;
                }
                auto const first = static_cast<unsigned int>(taken);
                step(first, first + std::min(trim_block, states_ - first), scratch);
            }
        });
        return !stopped_.load(std::memory_order_relaxed);
    }

    // The tau transitions of a block's states, as (source, target), in a
    // list of the part's own: their counters, at random places, are then
    // fetched ahead of their turn.
    std::vector<Edge>& tau_edges_of(unsigned int first, unsigned int last, Scratch& scratch) const
    {
        std::vector<Edge>& edges = scratch.edges;
        edges.clear();
        for (unsigned int s = first; s < last; ++s)
            rows_.for_each_target(s, [&edges, s](unsigned int target) { edges.push_back(Edge{s, target}); });
        return edges;
    }

    // The tau transitions by target: the count of those into each state, as
    // the end of its run of sources, which filling the runs from their ends
    // (once the counts are summed) turns into its start.
    bool count_tau_transitions()
    {
        remaining_.assign(states_, 0);
        start_.assign(std::size_t{states_} + 1, 0);
        return each_block([this](unsigned int first, unsigned int last, Scratch& scratch) {
            std::vector<Edge>& edges = tau_edges_of(first, last, scratch);
            for (std::size_t e = 0; e < edges.size(); ++e) {
                if (e + fetch_ahead < edges.size())
                    __builtin_prefetch(&start_[edges[e + fetch_ahead].target], 1);
                ++remaining_[edges[e].source];
                std::atomic_ref<unsigned int>(start_[edges[e].target]).fetch_add(1, std::memory_order_relaxed);
            }
        });
    }

    bool fill_sources_by_target()
    {
        for (unsigned int s = 0; s < states_; ++s)
            start_[s + 1] += start_[s];
        sources_.resize(start_[states_]);
        return each_block([this](unsigned int first, unsigned int last, Scratch& scratch) {
            std::vector<Edge>& edges = tau_edges_of(first, last, scratch);
            for (std::size_t e = 0; e < edges.size(); ++e) {
                if (e + fetch_ahead < edges.size())
                    __builtin_prefetch(&start_[edges[e + fetch_ahead].target], 1);
                // Where the source goes, roughly: the end of the run is loaded by now.
                if (e + fetch_ahead / 2 < edges.size()) {
                    unsigned int const end = std::atomic_ref<unsigned int>(start_[edges[e + fetch_ahead / 2].target])
                                                 .load(std::memory_order_relaxed);
                    if (end != 0)
                        __builtin_prefetch(sources_.data() + end - 1, 1);
                }
                // start_[target] is now the end of target's run (start_[target + 1] before the sums).
                unsigned int const end =
                    std::atomic_ref<unsigned int>(start_[edges[e].target]).fetch_sub(1, std::memory_order_relaxed);
                sources_[end - 1] = edges[e].source;
            }
        });
    }

    bool trim()
    {
        return each_block([this](unsigned int first, unsigned int last, Scratch& scratch) {
            // A state's count is zero at first only when it has no tau
            // transitions: a count that drops to zero later belongs to the part
            // that dropped it.
            for (unsigned int s = first; s < last; ++s)
                if (!rows_.has_tau(s))
                    scratch.found.push_back(s);
            pass_on_found(scratch);
        });
    }

    // The states found are passed on in batches from the top of the stack.
    // A chain of such states can run through the whole machine from one
    // block: the canceller is asked every so many batches.
    void pass_on_found(Scratch& scratch)
    {
        std::vector<unsigned int>& found = scratch.found;
        std::vector<unsigned int>& batch = scratch.batch;
        for (unsigned int batches = 0; !found.empty(); ++batches) {
            if (batches % trim_batches_between_polls == trim_batches_between_polls - 1 && canceller_ != nullptr &&
                canceller_->cancelled()) {
                stopped_.store(true, std::memory_order_relaxed);
                return;
            }
            std::size_t const taken = std::min(found.size(), trim_batch);
            batch.assign(found.end() - static_cast<std::ptrdiff_t>(taken), found.end());
            found.resize(found.size() - taken);
            pass_on_batch(batch, found);
        }
    }

    // Where the batch's sources are, then the sources' counts, are fetched
    // for the whole batch before any is read; a source whose count drops to
    // zero is found.
    void pass_on_batch(std::vector<unsigned int> const& batch, std::vector<unsigned int>& found)
    {
        for (unsigned int done : batch)
            __builtin_prefetch(sources_.data() + start_[done]);
        for (unsigned int done : batch)
            for (unsigned int j = start_[done]; j < start_[done + 1]; ++j)
                __builtin_prefetch(&remaining_[sources_[j]], 1);
        for (unsigned int done : batch)
            for (unsigned int j = start_[done]; j < start_[done + 1]; ++j) {
                unsigned int const source = sources_[j];
                if (std::atomic_ref<unsigned int>(remaining_[source]).fetch_sub(1, std::memory_order_relaxed) == 1) {
                    found.push_back(source);
                    __builtin_prefetch(&start_[source]);
                }
            }
    }

    unsigned int const states_;
    Rows const& rows_;
    Canceller* const canceller_;
    unsigned int const parts_;
    std::atomic<bool> stopped_{false};
    // Each state's tau transitions not yet known to lead to a state that
    // cannot diverge; where each state's run of sources starts in sources_;
    // the sources of the tau transitions, grouped by target.
    std::vector<unsigned int> remaining_;
    std::vector<unsigned int> start_;
    std::vector<unsigned int> sources_;
};

} // namespace

// The exact machine types whose transitions are their table and which mark no
// state divergent: a derived type may change either.
bool StructuralDivergences::is_plain_table(Machine const& machine)
{
    std::type_info const& type = typeid(machine);
    return type == typeid(MutableEnumeratedMachine) || type == typeid(EnumeratedMachineWithAcceptances) ||
           type == typeid(TabularEnumeratedMachine);
}

std::optional<StructuralDivergences> StructuralDivergences::of(Machine const& machine, Canceller* canceller,
                                                               unsigned int threads, TauTargets const* tau)
{
    StructuralDivergences result;
    try {
        if (is_plain_table(machine)) {
            std::optional<BitSet> divergent = explicit_divergent_states(
                dynamic_cast<TabularEnumeratedMachine const&>(machine), canceller, threads, tau);
            if (!divergent)
                return std::nullopt;
            result.kind_ = divergent->empty() ? Kind::none : Kind::explicitly;
            result.divergent_states_ = std::move(*divergent);
        } else if (typeid(machine) == typeid(HighLevelMachine)) {
            result.analyse_high_level_machine(static_cast<HighLevelMachine const&>(machine), canceller);
        }
    } catch (CancelledException const&) {
        return std::nullopt;
    }
    return result;
}

// The states found by trimming (TauTrimming, above).
std::optional<BitSet> StructuralDivergences::explicit_divergent_states(TabularEnumeratedMachine const& machine,
                                                                       Canceller* canceller, unsigned int threads,
                                                                       TauTargets const* tau)
{
    if (tau != nullptr) {
        ExtractedTauRows const rows(*tau);
        return TauTrimming(rows, machine.state_count(), canceller, threads).divergent_states();
    }
    TableTauRows const rows(machine);
    return TauTrimming(rows, machine.state_count(), canceller, threads).divergent_states();
}

bool StructuralDivergences::high_level_machine_has_no_tau_cycle(HighLevelMachine const& machine,
                                                                 Canceller* canceller)
{
    StructuralDivergences result;
    result.analyse_high_level_machine(machine, canceller);
    return result.kind_ == Kind::none;
}

// When rules remain in R after the rounds of analyse_high_level_machine (the
// argument above it), a node may still be decided by the states of its
// leaves. Let node n be in format f where no tau rule leaves f, and no rule of
// R in f names no leaf. An unbounded run of tau moves from n stays in f, made
// of its staying tau rules, which restart nothing, and it holds a tau cycle C
// whose rules are in R. Some rule of C names a leaf L; the transition L takes
// for it lies on a closed walk of L's moves along C, on events that rules of
// R name for L, so it lies on a cycle of L's graph restricted to those events
// (a "cycling" transition), as in the last round. Before C, L
// moved from its state at n only on events that staying tau rules name for
// it. So when no leaf of n can reach, from its state there, the source of a
// cycling transition by transitions on such events, n does not diverge. Each
// leaf's states that can are found once, backwards from those sources.
bool StructuralDivergences::find_cycling_leaf_states(std::vector<TabularEnumeratedMachine*> const& tables,
                                                     std::vector<BitSet> const& walked,
                                                     std::vector<BitSet> const& named, std::uint64_t budget,
                                                     Canceller* canceller)
{
    std::uint64_t polled = 0;
    std::vector<unsigned int> components;
    cycling_leaf_states_.assign(tables.size(), BitSet());
    for (std::size_t leaf = 0; leaf < tables.size(); ++leaf) {
        TabularEnumeratedMachine* const table = tables[leaf];
        if (named[leaf].empty() || table == nullptr)
            continue;
        // Both passes below look at every transition once more.
        if (2 * table->transition_count() > budget)
            return false;
        budget -= 2 * table->transition_count();
        boost::filtered_graph<TabularEnumeratedMachine*, EdgesOnEvents<TabularEnumeratedMachine*>> const graph(
            table, EdgesOnEvents<TabularEnumeratedMachine*>{table, &named[leaf], canceller, &polled});
        components_of(graph, table->state_count(), components);
        unsigned int const states = table->state_count();
        auto const& offsets = table->state_offsets();
        auto const& transitions = table->transitions();
        BitSet& cycling = cycling_leaf_states_[leaf];
        std::vector<unsigned int> pending;
        for (unsigned int s = 0; s < states; ++s)
            for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i)
                if (named[leaf].member(transitions[i].event) && components[transitions[i].target] == components[s]) {
                    cycling.insert(s);
                    pending.push_back(s);
                    break;
                }
        if (pending.empty())
            continue;
        // The states that reach those by walked events: backwards, over the
        // walked transitions grouped by target.
        std::vector<unsigned int> first(states + 1, 0);
        for (unsigned int s = 0; s < states; ++s)
            for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i)
                if (walked[leaf].member(transitions[i].event))
                    ++first[transitions[i].target + 1];
        for (unsigned int s = 0; s < states; ++s)
            first[s + 1] += first[s];
        std::vector<unsigned int> sources(first[states]);
        {
            std::vector<unsigned int> next(first.begin(), first.end() - 1);
            for (unsigned int s = 0; s < states; ++s)
                for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i)
                    if (walked[leaf].member(transitions[i].event))
                        sources[next[transitions[i].target]++] = s;
        }
        while (!pending.empty()) {
            unsigned int const s = pending.back();
            pending.pop_back();
            for (unsigned int i = first[s]; i < first[s + 1]; ++i)
                if (!cycling.member(sources[i])) {
                    cycling.insert(sources[i]);
                    pending.push_back(sources[i]);
                }
        }
        if (canceller != nullptr)
            canceller->throw_if_cancelled();
    }
    return true;
}

// A high-level machine's states are a format and one state per leaf the format
// switches on, and each move is a rule of the node's format: the leaves the
// rule names each take a transition on the rule's event for them, the others
// stay, and the node enters the rule's target format (restarting the leaves
// the rule resets). A node diverges when an unbounded run of tau moves starts
// there; an explicitly divergent node is ruled out by asking for no
// divergence marks.
//
// Formats first. Draw an edge from f to g for every tau rule of f with target
// g != f. When these edges form no cycle, a cycle of tau moves never leaves
// its format: the formats along it form a closed walk of such edges and rules
// that stay. So every rule of a tau cycle is a tau rule that stays in its
// format; and one that also restarts components is not ruled out below, so
// the answer is then "unknown". Also, an unbounded run of tau moves changes
// format only finitely often, and from then on only staying rules fire; when
// these name only leaves that are tables (finitely many states), the others
// stay where they are, so the run meets finitely many nodes and repeats one:
// it holds a tau cycle. No tau cycle, no divergence.
//
// Then the leaves. Along a tau cycle in format f made of staying rules that
// restart nothing, the leaf at each on-index of f moves by exactly the
// transitions that the cycle's rules name for that on-index, and it is back
// in its first state when the cycle closes: its moves are a closed walk in its
// own transition graph. Every transition of a closed walk lies on a cycle of
// the graph restricted to the walk's events, hence on a cycle of the leaf's
// graph restricted to any larger set of events.
//
// So let R be the staying tau rules, and repeat: for each leaf, keep its
// transitions on the events that rules of R name for it (over every on-index
// of every format where it is on); find, by strongly connected components,
// which of those transitions lie on a cycle of what is kept; drop from R each
// rule that names, for some on-index, an event of which the leaf there has no
// such transition. The rules of any tau cycle C stay in R through every round:
// if C is within R, each event C names for a leaf is within the kept events
// and is taken by a transition of a closed walk of C's moves, so that
// transition lies on a kept cycle and no rule of C is dropped. When R ends
// empty, no tau cycle exists and no state diverges. A rule that names no leaf
// is never dropped, as it should not be: it is a tau self-loop.
//
// A machine with divergence marks or not yet compiled, or a staying tau rule
// that names a leaf that is not a table (a lazy one), gives "unknown". Work is bounded: rounds that would look at
// many times the leaves' transitions give up with "unknown" too.
void StructuralDivergences::analyse_high_level_machine(HighLevelMachine const& machine, Canceller* canceller)
{
    kind_ = Kind::unknown;
    if (!machine.compiled() || machine.has_divergence_markings())
        return;
    auto const& formats = machine.compiled_formats();
    auto const& leaves = machine.leaf_components();
    auto const format_count = static_cast<unsigned int>(formats.size());

    using FormatGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    FormatGraph format_graph(format_count);
    bool changes_format = false;
    struct Kept {
        unsigned int format;
        HighLevelMachine::Rule const* rule;
    };
    std::vector<Kept> kept;
    for (unsigned int f = 0; f < format_count; ++f) {
        for (HighLevelMachine::Rule const& rule : formats[f].rules) {
            if (rule.event != TAU)
                continue;
            if (rule.target_format != f) {
                boost::add_edge(f, rule.target_format, format_graph);
                changes_format = true;
            } else if (rule.components_changed) {
                return;
            } else {
                kept.push_back(Kept{f, &rule});
            }
        }
    }
    if (changes_format) {
        std::vector<unsigned int> components;
        if (components_of(format_graph, format_count, components) != format_count)
            return;
    }

    std::vector<TabularEnumeratedMachine*> tables(leaves.size(), nullptr);
    std::uint64_t leaf_transitions = 0;
    for (std::size_t leaf = 0; leaf < leaves.size(); ++leaf) {
        HighLevelMachine::Component const& component = leaves[leaf];
        if (component.state_count == 0 || component.enumerated_machine == nullptr ||
            component.machine->has_divergence_markings() || component.enumerated_machine->has_divergence_markings())
            continue;
        tables[leaf] = component.enumerated_machine->view_as_tabular_enumerated_machine();
        if (tables[leaf] != nullptr && tables[leaf]->state_count() != component.state_count)
            tables[leaf] = nullptr;
        if (tables[leaf] != nullptr)
            leaf_transitions += tables[leaf]->transition_count();
    }
    for (Kept const& entry : kept)
        for (HighLevelMachine::ComponentEvent const& part : entry.rule->component_events)
            if (tables[formats[entry.format].components[part.component]] == nullptr)
                return;

    // The events on which staying tau rules move each leaf.
    std::vector<BitSet> walked(leaves.size());
    for (Kept const& entry : kept)
        for (HighLevelMachine::ComponentEvent const& part : entry.rule->component_events)
            walked[formats[entry.format].components[part.component]].insert(part.event);

    std::uint64_t budget = 16 * leaf_transitions + (std::uint64_t{1} << 20);
    std::uint64_t polled = 0;
    std::vector<BitSet> named(leaves.size());
    std::vector<BitSet> cyclic(leaves.size());
    std::vector<unsigned int> components;
    while (!kept.empty()) {
        std::vector<BitSet> now(leaves.size());
        for (Kept const& entry : kept)
            for (HighLevelMachine::ComponentEvent const& part : entry.rule->component_events)
                now[formats[entry.format].components[part.component]].insert(part.event);
        for (std::size_t leaf = 0; leaf < leaves.size(); ++leaf) {
            if (now[leaf] == named[leaf])
                continue;
            named[leaf] = std::move(now[leaf]);
            cyclic[leaf].clear();
            if (named[leaf].empty())
                continue;
            TabularEnumeratedMachine* table = tables[leaf];
            if (table->transition_count() > budget)
                return;
            budget -= table->transition_count();
            boost::filtered_graph<TabularEnumeratedMachine*, EdgesOnEvents<TabularEnumeratedMachine*>> const graph(
                table, EdgesOnEvents<TabularEnumeratedMachine*>{table, &named[leaf], canceller, &polled});
            components_of(graph, table->state_count(), components);
            auto const& offsets = table->state_offsets();
            auto const& transitions = table->transitions();
            for (unsigned int s = 0; s < table->state_count(); ++s)
                for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i)
                    if (named[leaf].member(transitions[i].event) && components[transitions[i].target] == components[s])
                        cyclic[leaf].insert(transitions[i].event);
        }
        std::size_t still = 0;
        for (Kept const& entry : kept) {
            bool on_cycles = true;
            for (HighLevelMachine::ComponentEvent const& part : entry.rule->component_events)
                on_cycles = on_cycles && cyclic[formats[entry.format].components[part.component]].member(part.event);
            if (on_cycles)
                kept[still++] = entry;
        }
        if (still == kept.size()) {
            // What is left may still be decided by the leaves' states (below).
            std::vector<bool> decided(format_count, true);
            for (unsigned int f = 0; f < format_count; ++f)
                for (HighLevelMachine::Rule const& rule : formats[f].rules)
                    if (rule.event == TAU && rule.target_format != f)
                        decided[f] = false;
            for (Kept const& entry : kept)
                if (entry.rule->component_events.empty())
                    decided[entry.format] = false;
            if (!find_cycling_leaf_states(tables, walked, named, budget, canceller))
                return;
            decided_formats_ = std::move(decided);
            cycling_on_indices_.assign(format_count, {});
            for (unsigned int f = 0; f < format_count; ++f)
                for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(formats[f].components.size()); ++i)
                    if (!cycling_leaf_states_[formats[f].components[i]].empty())
                        cycling_on_indices_[f].push_back(CyclingLeaf{i, formats[f].components[i]});
            kind_ = Kind::by_state;
            return;
        }
        kept.resize(still);
        if (canceller != nullptr)
            canceller->throw_if_cancelled();
    }
    kind_ = Kind::none;
}

bool StructuralDivergences::may_diverge(Node const& node) const
{
    auto const& high = static_cast<HighLevelNode const&>(node);
    unsigned int const format = high.format();
    if (format >= decided_formats_.size() || !decided_formats_[format])
        return true;
    for (CyclingLeaf const& cycling : cycling_on_indices_[format])
        if (cycling_leaf_states_[cycling.leaf].member(high.state(cycling.on_index)))
            return true;
    return false;
}

} // namespace Corvane
