#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../high_level_machines/random_networks.h"
#include "../support/random_cases.h"
#include "../support/random_tau_machine.h"
#include "lts/machine_accessor.h"
#include "lts/operators/tau_targets.h"
#include "refinement/parallel_divergence_checker.h"
#include "refinement/structural_divergences.h"
#include "runtime/cancellation.h"
#include "runtime/job_scheduler.h"

// Fewer cases in the usual run; the long run defines more.
#ifndef RANDOM_NETWORKS
#define RANDOM_NETWORKS 400
#endif
#ifndef RANDOM_TABLES
#define RANDOM_TABLES 300
#endif

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using Kind = StructuralDivergences::Kind;

struct NodeLess {
    bool operator()(std::unique_ptr<Node> const& x, std::unique_ptr<Node> const& y) const { return *x < *y; }
};

// Every node reachable from the root, breadth first; stops past the limit.
std::vector<std::unique_ptr<Node>> reachable(Machine const& machine, std::size_t limit = 20000)
{
    std::set<std::unique_ptr<Node>, NodeLess> seen;
    std::vector<std::unique_ptr<Node>> order;
    std::vector<Node const*> pending;
    auto accessor = machine.new_accessor(Machine::transitions_property);
    auto const visit = [&](Node const& node) {
        auto [place, added] = seen.insert(node.clone());
        if (added)
            pending.push_back(place->get());
    };
    visit(*machine.root_node());
    while (!pending.empty() && seen.size() <= limit) {
        Node const* node = pending.back();
        pending.pop_back();
        accessor->setup_for_node(*node);
        for (; accessor->has_current_after(); accessor->advance_after())
            visit(accessor->current_after());
    }
    for (auto const& node : seen)
        order.push_back(node->clone());
    return order;
}

// The search's verdict on each node.
std::vector<bool> searched(Machine const& machine, std::vector<std::unique_ptr<Node>> const& nodes)
{
    ParallelDivergenceChecker checker(machine, ParallelDivergenceChecker::Structure::search);
    ParallelDivergenceChecker::Worker worker(checker);
    std::vector<bool> verdicts;
    for (auto const& node : nodes)
        verdicts.push_back(worker.is_divergent(*node, nullptr));
    return verdicts;
}

std::size_t searched_divergent(Machine const& machine, std::vector<std::unique_ptr<Node>> const& nodes)
{
    std::vector<bool> const verdicts = searched(machine, nodes);
    return static_cast<std::size_t>(std::count(verdicts.begin(), verdicts.end(), true));
}

Kind kind_of(Machine const& machine)
{
    return StructuralDivergences::of(machine, nullptr)->kind();
}

// Makes a network's rules stay in their formats and restart nothing (in the
// network and those nested in it), and drops most of its leaves' taus, so that
// more networks have no tau cycle at all.
void tame(Spec& spec, std::mt19937& random)
{
    if (spec.leaf) {
        std::vector<EnumeratedMachine::Transition> kept;
        for (auto const& t : spec.transitions)
            if (t.event != TAU || random() % 4 == 0)
                kept.push_back(t);
        spec.transitions = kept;
        return;
    }
    for (std::size_t f = 0; f < spec.formats.size(); ++f)
        for (auto& rule : spec.formats[f].rules) {
            rule.target_format = static_cast<std::uint32_t>(f);
            rule.reset_components.clear();
        }
    for (auto const& component : spec.components)
        tame(*component, random);
}

// Random networks over small leaves (synchronisation, hiding, renaming,
// restarts, formats switching components on and off, nesting, lazy leaves),
// half of them tamed: wherever the structure says no state diverges, the
// search finds no reachable divergent node, and the machine's own checker
// (which leaves out of its searches the states that the structure rules out
// one by one) answers as the search does for every reachable node.
TEST(StructuralDivergences, NetworksFreeByStructureHaveNoDivergenceTheSearchFinds)
{
    std::mt19937 random(84);
    unsigned int free = 0, unknown_without_divergence = 0, divergent = 0, by_state = 0;
    std::size_t ruled_out_states = 0;
    for (unsigned int seed = 1; seed <= random_cases(RANDOM_NETWORKS, 60); ++seed) {
        std::shared_ptr<Spec> network = NetworkGenerator(seed).network();
        if (seed % 2 == 0)
            tame(*network, random);
        SCOPED_TRACE("seed " + std::to_string(seed));
        boost::intrusive_ptr<Machine> built = build_machine(*network, seed % 3 == 0);
        // A scheduler of its own: one that lives on keeps its finished jobs,
        // and with them each machine they compiled, until it ends.
        ParallelExecution::JobScheduler scheduler(1, nullptr);
        built->view_as_high_level_machine()->compile(nullptr, &scheduler);
        auto nodes = reachable(*built);
        std::vector<bool> const expected = searched(*built, nodes);
        auto const found = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), true));
        Kind const kind = kind_of(*built);
        ASSERT_NE(kind, Kind::explicitly);
        if (kind == Kind::none) {
            ASSERT_EQ(found, 0u);
            ++free;
        } else {
            unknown_without_divergence += found == 0;
            divergent += found != 0;
            by_state += kind == Kind::by_state;
        }
        if (kind == Kind::by_state) {
            StructuralDivergences const* structure = built->divergence_checker().structure(nullptr);
            for (auto const& node : nodes)
                ruled_out_states += !structure->may_diverge(*node);
        }
        auto accessor = built->new_accessor(Machine::divergences_property);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            accessor->setup_for_node(*nodes[i]);
            ASSERT_EQ(accessor->is_divergent(nullptr), expected[i]);
        }
    }
    // The cases reach both sides, and the structure decides a fair share.
    unsigned int const cases = random_cases(RANDOM_NETWORKS, 60);
    std::printf("%u free by structure, %u with a divergence, %u unknown without one, %u decided state by state "
                "(%zu states ruled out)\n",
                free, divergent, unknown_without_divergence, by_state, ruled_out_states);
    EXPECT_GT(free, cases / 5);
    EXPECT_GT(by_state, cases / 10);
    EXPECT_GT(ruled_out_states, 0u);
    EXPECT_GT(divergent, cases / 10);
    EXPECT_GT(unknown_without_divergence, 0u);
}

// An explicit machine's divergent states, trimmed on any number of threads,
// are those the search finds, and its checker answers from them.
TEST(StructuralDivergences, ExplicitDivergentStatesAreTheSearchs)
{
    std::mt19937 random(8484);
    for (unsigned int round = 0; round < random_cases(RANDOM_TABLES, 100); ++round) {
        TauGraphShape shape{std::uniform_int_distribution<unsigned int>(1, 14)(random),
                            std::uniform_real_distribution<double>(0.1, 1.8)(random), 0.05, 0.0};
        TauGraph graph = random_tau_graph(random, shape);
        auto divergent = StructuralDivergences::explicit_divergent_states(*graph.machine, nullptr);
        ASSERT_TRUE(divergent.has_value());
        for (unsigned int threads : {2u, 4u}) {
            auto on_threads = StructuralDivergences::explicit_divergent_states(*graph.machine, nullptr, threads);
            ASSERT_TRUE(on_threads.has_value());
            ASSERT_EQ(*on_threads, *divergent) << "round " << round << ", " << threads << " threads";
        }
        ParallelDivergenceChecker checker(*graph.machine, ParallelDivergenceChecker::Structure::search);
        ParallelDivergenceChecker::Worker worker(checker);
        // The same table in the exact type that the checker decides by structure.
        boost::intrusive_ptr<MutableEnumeratedMachine> plain(new MutableEnumeratedMachine());
        for (unsigned int s = 0; s < shape.states; ++s)
            plain->create_node();
        for (unsigned int s = 0; s < shape.states; ++s)
            for (unsigned int t : graph.taus[s])
                plain->add_transition(s, TAU, t);
        plain->finalise();
        ParallelDivergenceChecker::Worker decided(plain->divergence_checker());
        for (unsigned int s = 0; s < shape.states; ++s) {
            SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(s));
            bool const expected = worker.is_divergent(IntNode(s), nullptr);
            ASSERT_EQ(divergent->member(s), expected);
            ASSERT_EQ(decided.is_divergent(IntNode(s), nullptr), expected);
        }
        EXPECT_EQ(decided.states_visited(), 0u);
    }
}

// Machines of many states, which the threads trim block by block, long tau
// chains into and out of few cycles among them: their divergent states are
// those of the tau components, on any number of threads, read from the
// table or from its tau targets. A cancelled canceller leaves no answer.
TEST(StructuralDivergences, ExplicitDivergentStatesOfLargeMachinesAreTheComponents)
{
    std::mt19937 random(4848);
    unsigned int mixed = 0;
    unsigned int const rounds = random_cases(30, 8);
    for (unsigned int round = 0; round < rounds; ++round) {
        TauGraphShape shape{std::uniform_int_distribution<unsigned int>(1000, 20000)(random),
                            std::uniform_real_distribution<double>(0.5, 1.3)(random),
                            std::uniform_real_distribution<double>(0.0, 0.001)(random), 0.0};
        TauGraph graph = random_tau_graph(random, shape);
        std::vector<bool> const expected = reference_divergent_states(graph);
        auto const divergent_count = std::count(expected.begin(), expected.end(), true);
        mixed += divergent_count > 0 && divergent_count < shape.states ? 1 : 0;
        TauTargets const tau(graph.machine->transitions().data(), graph.machine->state_offsets().data(),
                             shape.states, 2);
        for (unsigned int threads : {1u, 2u, 4u}) {
            for (TauTargets const* targets : {static_cast<TauTargets const*>(nullptr), &tau}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(threads) + " threads" +
                             (targets != nullptr ? ", from the tau targets" : ""));
                auto divergent =
                    StructuralDivergences::explicit_divergent_states(*graph.machine, nullptr, threads, targets);
                ASSERT_TRUE(divergent.has_value());
                for (unsigned int s = 0; s < shape.states; ++s)
                    ASSERT_EQ(divergent->member(s), expected[s]) << "state " << s;
            }
        }
        Canceller cancelled;
        cancelled.cancel();
        EXPECT_FALSE(StructuralDivergences::explicit_divergent_states(*graph.machine, &cancelled, 2).has_value());
        EXPECT_FALSE(
            StructuralDivergences::explicit_divergent_states(*graph.machine, &cancelled, 2, &tau).has_value());
    }
    EXPECT_GT(mixed, rounds / 2);
}

// Milner's ring of three cyclers, each c.i -> a.i -> c.(i+1) -> b.i -> again
// (the first starts at a.0), with b and c hidden: no tau cycle.
HighLevelMachinePtr scheduler_ring(ParallelExecution::JobScheduler& scheduler)
{
    constexpr unsigned int n = 3;
    auto const a_ = [](unsigned int i) { return 10 + i; };
    auto const b_ = [](unsigned int i) { return 20 + i; };
    auto const c_ = [](unsigned int i) { return 30 + i; };
    MachineList cyclers;
    for (unsigned int i = 0; i < n; ++i) {
        unsigned int const next = c_((i + 1) % n);
        boost::intrusive_ptr<MutableEnumeratedMachine> cycler(
            i == 0 ? new MutableEnumeratedMachine({{0, a_(i), 1}, {1, next, 2}, {2, b_(i), 3}, {3, c_(i), 0}}) :
                     new MutableEnumeratedMachine({{0, c_(i), 1}, {1, a_(i), 2}, {2, next, 3}, {3, b_(i), 0}}));
        cycler->finalise();
        cyclers.push_back(cycler);
    }
    HLM::UnCompiledFormat ring;
    for (std::uint32_t i = 0; i < n; ++i) {
        ring.components.push_back(i);
        ring.rules.push_back(uncompiled_rule(a_(i), 0, {{i, a_(i)}}));
        ring.rules.push_back(uncompiled_rule(TAU, 0, {{i, b_(i)}}));
        // c.(i+1) is shared by cycler i and cycler i+1, hidden.
        std::uint32_t const j = (i + 1) % n;
        ring.rules.push_back(uncompiled_rule(TAU, 0, {{std::min(i, j), c_(j)}, {std::max(i, j), c_(j)}}));
    }
    HighLevelMachinePtr machine = high_level(cyclers, {ring});
    machine->compile(nullptr, &scheduler);
    return machine;
}

TEST(StructuralDivergences, MachineFreeByStructureAnswersWithoutVisitingAState)
{
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    HighLevelMachinePtr machine = scheduler_ring(scheduler);
    auto nodes = reachable(*machine);
    ASSERT_EQ(nodes.size(), 24u); // N 2^N
    ParallelDivergenceChecker& checker = machine->divergence_checker();
    ASSERT_NE(checker.structure(nullptr), nullptr);
    EXPECT_EQ(checker.structure(nullptr)->kind(), Kind::none);
    ParallelDivergenceChecker::Worker worker(checker);
    for (auto const& node : nodes) {
        EXPECT_FALSE(worker.is_divergent(*node, nullptr));
        EXPECT_EQ(worker.divergence_path(*node, nullptr), nullptr);
    }
    EXPECT_EQ(worker.states_visited(), 0u);
    EXPECT_EQ(checker.entered_states(), 0u);
    // The search visits states to find the same.
    ParallelDivergenceChecker search(*machine, ParallelDivergenceChecker::Structure::search);
    ParallelDivergenceChecker::Worker searcher(search);
    for (auto const& node : nodes)
        EXPECT_FALSE(searcher.is_divergent(*node, nullptr));
    EXPECT_GT(searcher.states_visited(), 0u);
}

// Machines the structure must not call free, each with a divergence the
// search reaches, and some that do not diverge but that the structure cannot
// tell (it then says unknown, or leaves it to the states, and the search
// decides).
TEST(StructuralDivergences, MachinesWithATauCycleAreNotCalledFree)
{
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    auto const leaf = [](std::initializer_list<EnumeratedMachine::Transition> transitions) {
        return boost::intrusive_ptr<Machine>(finalised(transitions));
    };
    // P = a -> b -> P; Q = a -> Q.
    auto const p = [&] { return leaf({{0, a, 1}, {1, b, 0}}); };
    auto const q = [&] { return leaf({{0, a, 0}}); };
    struct Case {
        char const* name;
        std::function<boost::intrusive_ptr<Machine>()> make;
        Kind kind;
        bool reachable_divergence;
    };
    std::vector<Case> const cases{
        {"a leaf's tau loop, let through", [&] { return high_level({leaf({{0, TAU, 0}})}, {uncompiled_format({0}, {uncompiled_rule(TAU, 0, {{0, TAU}})})}); },
         Kind::by_state, true},
        {"P hidden: a and b form a cycle", [&] { return high_level({p()}, {uncompiled_format({0}, {uncompiled_rule(TAU, 0, {{0, a}}), uncompiled_rule(TAU, 0, {{0, b}})})}); },
         Kind::by_state, true},
        {"P and Q synchronised on a, hidden, b hidden", [&] { return high_level({p(), q()}, {uncompiled_format({0, 1}, {uncompiled_rule(TAU, 0, {{0, a}, {1, a}}), uncompiled_rule(TAU, 0, {{0, b}})})}); },
         Kind::by_state, true},
        {"a hidden rule that names no leaf", [&] { return high_level({p()}, {uncompiled_format({0}, {uncompiled_rule(a, 0, {{0, a}}), uncompiled_rule(TAU, 0, {})})}); },
         Kind::by_state, true},
        {"a tau cycle through two formats", [&] { return high_level({p()}, {uncompiled_format({0}, {uncompiled_rule(TAU, 1, {})}), uncompiled_format({0}, {uncompiled_rule(TAU, 0, {})})}); },
         Kind::unknown, true},
        {"a hidden a that restarts P", [&] { return high_level({p()}, {uncompiled_format({0}, {uncompiled_rule(TAU, 0, {{0, a}}, {0})})}); },
         Kind::unknown, true},
        {"a lazy leaf's hidden loop", [&] { return high_level({lazy(finalised({{0, a, 0}}))}, {uncompiled_format({0}, {uncompiled_rule(TAU, 0, {{0, a}})})}); },
         Kind::unknown, true},
        {"nested: P hidden inside, let through outside", [&] {
             auto inner = high_level({p()}, {uncompiled_format({0}, {uncompiled_rule(TAU, 0, {{0, a}}), uncompiled_rule(b, 0, {{0, b}})})});
             return high_level({inner, q()}, {uncompiled_format({0, 1}, {uncompiled_rule(TAU, 0, {{0, TAU}}), uncompiled_rule(TAU, 0, {{0, b}})})}); },
         Kind::by_state, true},
        {"a tau loop after a format change", [&] { return high_level({p()}, {uncompiled_format({0}, {uncompiled_rule(TAU, 1, {{0, a}})}), uncompiled_format({0}, {uncompiled_rule(TAU, 1, {{0, b}}), uncompiled_rule(TAU, 1, {{0, a}})})}); },
         Kind::by_state, true},
        {"an explicit machine's tau loop", [&] { return leaf({{0, a, 1}, {1, TAU, 2}, {2, TAU, 1}}); }, Kind::explicitly, true},
        {"a tau loop only where synchronisation never lets it", [&] { return high_level({p(), leaf({{0, c, 0}, {1, a, 1}})}, {uncompiled_format({0, 1}, {uncompiled_rule(TAU, 0, {{0, a}, {1, a}}), uncompiled_rule(TAU, 0, {{0, b}})})}); },
         Kind::by_state, false},
        {"hiding one event of a cycle", [&] { return high_level({p()}, {uncompiled_format({0}, {uncompiled_rule(TAU, 0, {{0, a}}), uncompiled_rule(b, 0, {{0, b}})})}); },
         Kind::none, false},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        boost::intrusive_ptr<Machine> machine = test.make();
        if (HighLevelMachine* high = machine->view_as_high_level_machine())
            high->compile(nullptr, &scheduler);
        EXPECT_EQ(kind_of(*machine), test.kind);
        EXPECT_EQ(searched_divergent(*machine, reachable(*machine)) != 0, test.reachable_divergence);
    }
}

// A tau loop behind a visible event: G = e -> G', G' = f -> G' with f hidden,
// beside P = a -> b -> P with b hidden. Where a third leaf that never offers e
// must join G's e, no state reaches the loop, and every state is decided from
// its leaves' states without a search; where G does e alone, the states after
// it diverge, and the search finds that.
TEST(StructuralDivergences, StatesWhoseLeavesCannotReachATauCycleAreDecidedWithoutSearch)
{
    ParallelExecution::JobScheduler scheduler(2, nullptr);
    constexpr unsigned int e = 6;
    constexpr unsigned int f = 7;
    for (bool const blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "e blocked" : "e free");
        std::vector<std::uint32_t> guard_components{0};
        if (blocked)
            guard_components.push_back(2);
        HighLevelMachinePtr machine =
            high_level({finalised({{0, e, 1}, {1, f, 1}}), finalised({{0, a, 1}, {1, b, 0}}), finalised({{0, c, 0}})},
                       {uncompiled_format({0, 1, 2}, {uncompiled_rule(e, 0, blocked ? std::vector<HLM::ComponentEvent>{{0, e}, {2, e}} : std::vector<HLM::ComponentEvent>{{0, e}}),
                                                      uncompiled_rule(TAU, 0, {{0, f}}), uncompiled_rule(a, 0, {{1, a}}),
                                                      uncompiled_rule(TAU, 0, {{1, b}}), uncompiled_rule(c, 0, {{2, c}})})});
        machine->compile(nullptr, &scheduler);
        auto const nodes = reachable(*machine);
        std::vector<bool> const expected = searched(*machine, nodes);
        ParallelDivergenceChecker& checker = machine->divergence_checker();
        ASSERT_NE(checker.structure(nullptr), nullptr);
        EXPECT_EQ(checker.structure(nullptr)->kind(), Kind::by_state);
        ParallelDivergenceChecker::Worker worker(checker);
        std::size_t divergent = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(worker.is_divergent(*nodes[i], nullptr), expected[i]);
            divergent += expected[i];
            if (expected[i]) {
                EXPECT_NE(worker.divergence_path(*nodes[i], nullptr), nullptr);
            }
        }
        EXPECT_EQ(divergent != 0, !blocked);
        if (blocked) {
            EXPECT_EQ(worker.states_visited(), 0u);
            EXPECT_EQ(checker.entered_states(), 0u);
        }
    }
}

} // namespace
} // namespace Corvane
