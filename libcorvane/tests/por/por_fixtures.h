#pragma once

// Helpers for the partial-order-reduction tests: small networks of explicit
// leaves, compiled reduction machines, an accessor that records what it kept,
// and plain breadth-first searches that serve as references (state sets,
// deadlocks, the trace-watchdog signal, and a naive trace-refinement check),
// and the random networks and families that the soundness tests run on.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../high_level_machines/random_networks.h"
#include "../support/random_cases.h"
#include "lts/high_level_node.h"
#include "lts/machine_accessor.h"
#include "lts/operators/trace_watchdog.h"
#include "lts/semantic_model.h"
#include "por/partial_order_reduction_machine.h"
#include "por/partial_order_reduction_machine_accessor.h"

namespace Corvane::Testing {

using POR::PartialOrderReductionMachine;
using POR::PartialOrderReductionMachinePtr;
using Mode = PartialOrderReductionMachine::Mode;

inline HighLevelMachinePtr compiled(HighLevelMachinePtr machine)
{
    machine->compile(nullptr, nullptr);
    return machine;
}

inline PartialOrderReductionMachinePtr reduction(boost::intrusive_ptr<Machine> const& machine,
                                                 Mode mode = Mode::standard, Task* task = nullptr,
                                                 Canceller* canceller = nullptr)
{
    PartialOrderReductionMachinePtr reduced(new PartialOrderReductionMachine(machine, *machine->root_node(), mode));
    reduced->compile(task, canceller);
    return reduced;
}

// A leaf with the given number of states and transitions.
inline boost::intrusive_ptr<MutableEnumeratedMachine> leaf(
    unsigned int states, std::vector<EnumeratedMachine::Transition> const& transitions)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < states; ++s)
        machine->create_node();
    for (auto const& t : transitions)
        machine->add_transition(t.source, t.event, t.target);
    machine->finalise();
    return machine;
}

// A reduction accessor, keeping the rule set each node enabled and was left with.
template <class Accessor>
class Recording : public Accessor {
public:
    using Accessor::Accessor;

    void modify_active_rule_set(BitSet& rules) override
    {
        enabled = rules;
        Accessor::modify_active_rule_set(rules);
        kept = rules;
    }

    BitSet enabled;
    BitSet kept;
};
using RecordingAccessor = Recording<POR::PartialOrderReductionMachineAccessor>;

// The rules a reduction machine keeps at the node.
inline BitSet kept_rules(PartialOrderReductionMachine const& machine, Node const& node)
{
    RecordingAccessor accessor(machine, Machine::transitions_property);
    accessor.setup_for_node(node);
    return accessor.kept;
}

inline std::vector<unsigned int> node_key(Node const& node)
{
    auto const& n = static_cast<HighLevelNode const&>(node);
    std::vector<unsigned int> key{n.format()};
    key.insert(key.end(), n.states(), n.states() + n.format_on_component_count());
    return key;
}

// A breadth-first search through a machine's accessor, with parent links.
struct Search {
    struct Entry {
        std::unique_ptr<Node> node;
        std::size_t parent;
        unsigned int event;
    };
    std::vector<Entry> entries;
    // The first deadlocked node and the first node reached by the signal event.
    std::optional<std::size_t> deadlock;
    std::optional<std::size_t> signal;

    // The events and nodes from the root to entry i.
    std::pair<std::vector<unsigned int>, std::vector<std::unique_ptr<Node>>> path_to(std::size_t i) const
    {
        std::vector<unsigned int> trace;
        std::vector<std::unique_ptr<Node>> nodes;
        for (; i != 0; i = entries[i].parent) {
            trace.insert(trace.begin(), entries[i].event);
            nodes.insert(nodes.begin(), entries[i].node->clone());
        }
        nodes.insert(nodes.begin(), entries[0].node->clone());
        return {trace, std::move(nodes)};
    }
};

// Visits every reachable node; after each node's set-up the visitor may look at the accessor.
inline Search search(Machine const& machine, unsigned int signal_event = INVALID_EVENT,
                     std::function<void(MachineAccessor&)> const& visit = {})
{
    Search result;
    std::set<std::vector<unsigned int>> seen;
    auto accessor = machine.new_accessor(Machine::transitions_property);
    result.entries.push_back({machine.root_node(), 0, INVALID_EVENT});
    seen.insert(node_key(*result.entries[0].node));
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        accessor->setup_for_node(*result.entries[i].node);
        if (visit)
            visit(*accessor);
        if (!accessor->has_current_after() && !result.deadlock)
            result.deadlock = i;
        for (; accessor->has_current_after(); accessor->advance_after()) {
            unsigned int event = accessor->current_after_event();
            bool fresh = seen.insert(node_key(accessor->current_after())).second;
            if (fresh)
                result.entries.push_back({accessor->current_after().clone(), i, event});
            if (event == signal_event && !result.signal) {
                if (!fresh)
                    result.entries.push_back({accessor->current_after().clone(), i, event});
                result.signal = result.entries.size() - 1;
            }
        }
    }
    return result;
}

// Whether each step of the path is a move of the machine (INVALID_EVENT: no move).
inline bool replays(Machine const& machine, std::vector<std::unique_ptr<Node>> const& path,
                    std::vector<unsigned int> const& trace)
{
    if (path.empty() || path.size() != trace.size() + 1 || !(*path[0] == *machine.root_node()))
        return false;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i] == INVALID_EVENT) {
            if (!(*path[i] == *path[i + 1]))
                return false;
            continue;
        }
        bool found = false;
        for (auto const& after : machine.afters(*path[i], trace[i]))
            found = found || *after == *path[i + 1];
        if (!found)
            return false;
    }
    return true;
}

// The check machine that runs the trace watchdog of spec beside impl: the
// signal event happens exactly when impl leaves the traces of spec.
inline HighLevelMachinePtr watchdog_check(boost::intrusive_ptr<Machine> const& spec,
                                          boost::intrusive_ptr<Machine> const& impl, unsigned int& signal)
{
    BitSet events = spec->alphabet(false);
    events.setunion(impl->alphabet(false));
    BitSet used = events;
    used.insert(TAU);
    signal = find_lowest_free_event(used);
    TraceWatchdog watchdog(TracesModel::instance(), spec, *spec->root_node(), false, events, signal);
    boost::intrusive_ptr<Machine> watched = watchdog.apply(false, true, nullptr);
    std::vector<HLM::UnCompiledRule> rules;
    for (unsigned int e : events)
        rules.push_back(uncompiled_rule(e, 0, {{0, e}, {1, e}}));
    rules.push_back(uncompiled_rule(TAU, 0, {{1, TAU}}));
    rules.push_back(uncompiled_rule(signal, 1, {{0, signal}}));
    return compiled(high_level({watched, impl}, {uncompiled_format({0, 1}, rules), uncompiled_format({}, {})}));
}

// Naive trace refinement: pairs of a spec state set (closed under tau) and an impl node.
inline bool trace_refines(Machine const& spec, Machine const& impl)
{
    auto closure = [&](std::set<unsigned int> states) {
        std::deque<unsigned int> work(states.begin(), states.end());
        while (!work.empty()) {
            unsigned int s = work.front();
            work.pop_front();
            for (auto const& after : spec.afters(IntNode(s), TAU))
                if (states.insert(static_cast<IntNode const&>(*after).state()).second)
                    work.push_back(static_cast<IntNode const&>(*after).state());
        }
        return states;
    };
    using Pair = std::pair<std::set<unsigned int>, std::vector<unsigned int>>;
    std::set<Pair> seen;
    std::deque<std::pair<std::set<unsigned int>, std::unique_ptr<Node>>> work;
    work.emplace_back(closure({static_cast<IntNode const&>(*spec.root_node()).state()}), impl.root_node());
    seen.insert({work.front().first, node_key(*work.front().second)});
    auto accessor = impl.new_accessor(Machine::transitions_property);
    while (!work.empty()) {
        auto [states, node] = std::move(work.front());
        work.pop_front();
        accessor->setup_for_node(*node);
        for (; accessor->has_current_after(); accessor->advance_after()) {
            unsigned int event = accessor->current_after_event();
            std::set<unsigned int> next = states;
            if (event != TAU) {
                next.clear();
                for (unsigned int s : states)
                    for (auto const& after : spec.afters(IntNode(s), event))
                        next.insert(static_cast<IntNode const&>(*after).state());
                if (next.empty())
                    return false;
                next = closure(next);
            }
            if (seen.insert({next, node_key(accessor->current_after())}).second)
                work.emplace_back(next, accessor->current_after().clone());
        }
    }
    return true;
}

// k counters of n states each, every one on its own event, interleaved.
inline HighLevelMachinePtr counters(unsigned int k, unsigned int n)
{
    MachineList leaves;
    std::vector<HLM::UnCompiledRule> rules;
    for (unsigned int c = 0; c < k; ++c) {
        std::vector<EnumeratedMachine::Transition> ring;
        for (unsigned int s = 0; s < n; ++s)
            ring.push_back({s, 2 + c, (s + 1) % n});
        leaves.push_back(leaf(n, ring));
        rules.push_back(uncompiled_rule(2 + c, 0, {{c, 2 + c}}));
    }
    std::vector<std::uint32_t> on(k);
    for (unsigned int c = 0; c < k; ++c)
        on[c] = c;
    return compiled(high_level(leaves, {uncompiled_format(on, rules)}));
}

// n philosophers and n forks. Philosopher i takes fork i then fork i+1, eats,
// and puts both back; with the deadlock removed, the last one takes its forks
// the other way round. Events: take (2 + 4i + 0/1 for left/right), eat, put back.
inline HighLevelMachinePtr philosophers(unsigned int n, bool deadlock)
{
    MachineList leaves;
    std::vector<HLM::UnCompiledRule> rules;
    auto take = [](unsigned int p, unsigned int side) { return 2 + 5 * p + side; };
    for (unsigned int p = 0; p < n; ++p) {
        bool reversed = !deadlock && p == n - 1;
        unsigned int first = take(p, reversed ? 1 : 0);
        unsigned int second = take(p, reversed ? 0 : 1);
        unsigned int eat = take(p, 2);
        unsigned int put_left = take(p, 3);
        unsigned int put_right = take(p, 4);
        leaves.push_back(leaf(5, {{0, first, 1}, {1, second, 2}, {2, eat, 3}, {3, put_left, 4}, {4, put_right, 0}}));
    }
    for (unsigned int f = 0; f < n; ++f) {
        // Fork f is philosopher f's left fork and philosopher f-1's right one.
        unsigned int left_of = f;
        unsigned int right_of = (f + n - 1) % n;
        leaves.push_back(leaf(3, {{0, take(left_of, 0), 1},
                                  {1, take(left_of, 3), 0},
                                  {0, take(right_of, 1), 2},
                                  {2, take(right_of, 4), 0}}));
    }
    for (unsigned int p = 0; p < n; ++p) {
        unsigned int left = n + p;
        unsigned int right = n + (p + 1) % n;
        rules.push_back(uncompiled_rule(take(p, 0), 0, {{p, take(p, 0)}, {left, take(p, 0)}}));
        rules.push_back(uncompiled_rule(take(p, 1), 0, {{p, take(p, 1)}, {right, take(p, 1)}}));
        rules.push_back(uncompiled_rule(take(p, 2), 0, {{p, take(p, 2)}}));
        rules.push_back(uncompiled_rule(take(p, 3), 0, {{p, take(p, 3)}, {left, take(p, 3)}}));
        rules.push_back(uncompiled_rule(take(p, 4), 0, {{p, take(p, 4)}, {right, take(p, 4)}}));
    }
    std::vector<std::uint32_t> on(2 * n);
    for (unsigned int c = 0; c < 2 * n; ++c)
        on[c] = c;
    return compiled(high_level(leaves, {uncompiled_format(on, rules)}));
}

// n stations passing one token round a ring (pass i from station i to i+1),
// each doing some hidden work of its own while it holds the token.
inline HighLevelMachinePtr token_ring(unsigned int n)
{
    MachineList leaves;
    std::vector<HLM::UnCompiledRule> rules;
    auto pass = [](unsigned int i) { return 2 + 2 * i; };
    auto work = [](unsigned int i) { return 3 + 2 * i; };
    for (unsigned int i = 0; i < n; ++i) {
        unsigned int receive = pass((i + n - 1) % n);
        if (i == 0)
            leaves.push_back(leaf(3, {{0, work(i), 1}, {1, pass(i), 2}, {2, receive, 0}}));
        else
            leaves.push_back(leaf(3, {{0, receive, 1}, {1, work(i), 2}, {2, pass(i), 0}}));
        rules.push_back(uncompiled_rule(TAU, 0, {{i, work(i)}}));
        rules.push_back(uncompiled_rule(pass(i), 0, {{i, pass(i)}, {(i + 1) % n, pass(i)}}));
    }
    std::vector<std::uint32_t> on(n);
    for (unsigned int c = 0; c < n; ++c)
        on[c] = c;
    return compiled(high_level(leaves, {uncompiled_format(on, rules)}));
}

// A network for the soundness tests, with the seed that its other random data start from.
struct Network {
    std::string name;
    HighLevelMachinePtr machine;
    unsigned int seed;
};

// Random networks the reduction accepts, then the families. The seeds cover
// networks on which a weak dependency hidden behind an independent event of
// the same state once went unnoticed (the sanitizer builds draw the first
// quarter of them). Built once per test program.
inline std::vector<Network> const& reduction_networks()
{
    static std::vector<Network> const result = [] {
        std::vector<Network> networks;
        for (unsigned int seed = 600; seed < 600 + random_cases(400, 100); ++seed) {
            NetworkGenerator generator(seed);
            auto spec = generator.network();
            boost::intrusive_ptr<Machine> machine = build_machine(*spec, false);
            machine->view_as_high_level_machine()->compile(nullptr, nullptr);
            if (PartialOrderReductionMachine::supports_machine(machine))
                networks.push_back({"random " + std::to_string(seed), machine->view_as_high_level_machine(), seed});
        }
        networks.push_back({"counters 3x3", counters(3, 3), 1});
        networks.push_back({"philosophers 3 with deadlock", philosophers(3, true), 2});
        networks.push_back({"philosophers 4 with deadlock", philosophers(4, true), 3});
        networks.push_back({"philosophers 3 without deadlock", philosophers(3, false), 4});
        networks.push_back({"token ring 4", token_ring(4), 5});
        return networks;
    }();
    return result;
}

} // namespace Corvane::Testing
