/*
 * Runs the state-space explorers on generated machines and on pairs of them, and checks the
 * results against a plain breadth-first search over the same graph. A test picks a graph and a
 * list of padding sizes and passes them to one of two fixture methods, which build the machine,
 * run the explorer, compare ply and transition counts, and then ask for paths to sampled states.
 * The parameter sets worker count, storage kind, disk use and tracking; without tracking, the path
 * queries must give null. Slow combinations are skipped or get smaller graphs.
 */
#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "explorer_fixture.h"
#include "runtime/cancellation.h"

namespace Corvane::ExplorerTesting {
namespace {

struct Configuration {
    unsigned int workers;
    StorageType type;
    bool disk;
    bool track;
};

// Spells all four fields out, so no two setups share a test name: {2, LSMTree, false, true} gives
// "2WorkersLSMTreeMemoryTracked". GoogleTest needs these names unique and made of letters, digits
// or underscores.
std::string setup_name(testing::TestParamInfo<Configuration> const& info)
{
    Configuration const& s = info.param;
    return std::to_string(s.workers) + "Workers" + (s.type == StorageType::LSMTree ? "LSMTree" : "BTree") +
           (s.disk ? "Disk" : "Memory") + (s.track ? "Tracked" : "Untracked");
}

// Gives all 3 × 2 × 2 × 2 = 24 combinations in a normal run. Under the thread sanitizer six
// remain: the B-tree with eight workers, in its four disk and tracking variants, and the LSM tree
// with two workers in memory, tracked and untracked.
std::vector<Configuration> all_setups()
{
    std::vector<Configuration> setups;
    for (unsigned int workers : {1u, 2u, 8u})
        for (StorageType type : {StorageType::BTree, StorageType::LSMTree})
            for (bool disk : {false, true})
                for (bool track : {true, false})
                    if (!under_thread_sanitizer ||
                        (type == StorageType::LSMTree ? workers == 2 && !disk : workers == 8))
                        setups.push_back({workers, type, disk, track});
    return setups;
}

// Ply 0 marks a state the search never reached. The result is in ascending order, which matters to
// the whole-list comparison with all_states(), and starts with the root, state 0.
std::vector<std::uint32_t> reachable(Reference const& reference)
{
    std::vector<std::uint32_t> states;
    for (std::uint32_t s = 0; s < reference.ply.size(); ++s)
        if (reference.ply[s] != 0)
            states.push_back(s);
    return states;
}

void expect_reference_figures(Reference const& reference, GraphHandlerFactory const& factory,
                              BFSProgress const& progress)
{
    EXPECT_EQ(factory.all_states(), reachable(reference)) << "each reachable state is handled exactly once";
    EXPECT_EQ(progress.visited_plys(), reference.ply_sizes);
    EXPECT_EQ(progress.visited_transitions_by_ply(), reference.ply_transitions);
    EXPECT_EQ(progress.visited_states(), reference.states);
    EXPECT_EQ(progress.visited_transitions(), reference.transitions);
    // A finished search stands on the empty ply after the last one. For grid(4, 3) the last state
    // is in ply 3 + 2 + 1 = 6, so the current ply is 7 and its size 0.
    EXPECT_EQ(progress.current_ply(), reference.ply_sizes.size() + 1);
    EXPECT_EQ(progress.current_ply_size(), 0u);
}

// Checks that the path to `state` is a shortest path of the graph, root first.
void expect_shortest_path(std::vector<std::uint32_t> const& path, std::uint32_t state, Graph const& graph,
                          Reference const& reference)
{
    // The root is in ply 1, so a shortest path has as many nodes as the ply number of its end.
    // With the right length, right ends and only real moves, a path is shortest, whichever of
    // several equal ones the explorer chose. A failure here leaves only this helper, before
    // front() and back() are used.
    ASSERT_EQ(path.size(), reference.ply[state]) << "path to " << state;
    EXPECT_EQ(path.front(), 0u);
    EXPECT_EQ(path.back(), state);
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        auto const& successors = graph[path[k]];
        EXPECT_NE(std::find(successors.begin(), successors.end(), path[k + 1]), successors.end())
            << "no move from " << path[k] << " to " << path[k + 1];
    }
}

// Needs a non-empty list. Gives count + 2 entries, possibly with repeats: the first and last
// states, then random draws. Taking the raw generator output modulo the size keeps the choice the
// same with any standard library.
std::vector<std::uint32_t> sample(std::vector<std::uint32_t> const& states, std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<std::uint32_t> chosen{states.front(), states.back()};
    for (std::size_t i = 0; i < count; ++i)
        chosen.push_back(states[random() % states.size()]);
    return chosen;
}

class ExplorerMatchesReference : public testing::TestWithParam<Configuration> {
protected:
    void explore_machine(Graph graph, std::vector<std::uint32_t> padding)
    {
        Configuration const& setup = GetParam();
        WorkerCount workers(setup.workers);
        // Declared before the explorer, so it is destroyed after it and the folder object outlives
        // whatever uses its path.
        ScratchFolder folder;
        boost::intrusive_ptr<GeneratedMachine> machine(new GeneratedMachine(std::move(graph), std::move(padding)));
        // Read from the machine, because the graph argument has been moved into it.
        Reference const reference = breadth_first_search(machine->graph());
        GraphHandlerFactory factory(*machine);
        auto explorer = machine_explorer(setup.type, factory, machine, setup.track, setup.disk ? folder.path() : "", 0);
        explorer->initialise(*machine->root_node());
        EXPECT_EQ(factory.handler_count(), setup.workers);
        explorer->run(nullptr, nullptr);
        expect_reference_figures(reference, factory, as_bfs(explorer->progress()));

        // Looks at 22 states, with the worker count as the seed, so a failing setup draws the same
        // states again.
        for (std::uint32_t state : sample(reachable(reference), 20, setup.workers)) {
            auto path = explorer->path_to_node(*machine->node(state), nullptr, nullptr);
            if (!setup.track) {
                EXPECT_EQ(path, nullptr);
                continue;
            }
            ASSERT_NE(path, nullptr);
            std::vector<std::uint32_t> states;
            for (auto const& node : *path)
                states.push_back(static_cast<GeneratedNode const&>(*node).state());
            expect_shortest_path(states, state, machine->graph(), reference);
        }
    }

    // Explores two machines together and checks them against a search of their explicit product
    // graph, in which a pair (a, b) has the number a * n2 + b, where n2 is the size of the second
    // graph.
    void explore_pair(Graph first, std::vector<std::uint32_t> first_padding, Graph second,
                      std::vector<std::uint32_t> second_padding)
    {
        Configuration const& setup = GetParam();
        WorkerCount workers(setup.workers);
        ScratchFolder folder;
        boost::intrusive_ptr<GeneratedMachine> specification(
            new GeneratedMachine(std::move(first), std::move(first_padding)));
        boost::intrusive_ptr<GeneratedMachine> implementation(
            new GeneratedMachine(std::move(second), std::move(second_padding)));
        Graph const product = interleaved_product(specification->graph(), implementation->graph());
        Reference const reference = breadth_first_search(product);
        GraphHandlerFactory factory(*specification, implementation.get());
        auto explorer = machine_pair_explorer(setup.type, factory, specification, implementation, setup.track,
                                              setup.disk ? folder.path() : "", 0);
        explorer->initialise(*specification->root_node(), *implementation->root_node());
        explorer->run(nullptr, nullptr);
        expect_reference_figures(reference, factory, as_bfs(explorer->progress()));

        auto const n2 = static_cast<std::uint32_t>(implementation->graph().size());
        // The path query for a pair takes the tag the handlers saw with the state, so samples come
        // from the handled states and not from the reference.
        auto tagged = factory.tagged_states();
        std::mt19937_64 random(7);
        for (int i = 0; i < 20; ++i) {
            auto const [state, tag] = tagged[random() % tagged.size()];
            if (!setup.track) {
                EXPECT_EQ(tag, 0u);
            }
            // Undoes the product numbering: with a 3 × 3 grid as second machine n2 is 9, and state
            // 23 is the pair (2, 5), as 2 * 9 + 5 = 23.
            NodePairWithTag pair(*specification->node(state / n2), *implementation->node(state % n2), tag);
            auto path = explorer->path_to_node_pair(pair, nullptr, nullptr);
            if (!setup.track) {
                EXPECT_EQ(path, nullptr);
                continue;
            }
            ASSERT_NE(path, nullptr);
            std::vector<std::uint32_t> states;
            for (auto const& step : *path)
                states.push_back(static_cast<GeneratedNode const&>(*step->first).state() * n2 +
                                 static_cast<GeneratedNode const&>(*step->second).state());
            expect_shortest_path(states, state, product, reference);
        }
    }
};

// The LSM-tree level stores write every table they receive as a 2 MiB sorted
// table and make a 40 MiB cache for each ply, so a ply costs them a fixed tenth
// of a second or more, however few its states: they get small state spaces with
// few plies, and with eight workers only the smallest, which has keys of three sizes.
bool lsm(Configuration const& configuration)
{
    return configuration.type == StorageType::LSMTree;
}

// The setups have one, two or eight workers, so this picks those with eight.
bool lsm_with_many_workers(Configuration const& configuration)
{
    return lsm(configuration) && configuration.workers > 2;
}

TEST_P(ExplorerMatchesReference, GridWithSingleWordKeys)
{
    if (lsm_with_many_workers(GetParam()))
        GTEST_SKIP() << "single-word keys are stored alike by both kinds; see the other tests";
    explore_machine(lsm(GetParam()) ? grid(6, 5) : grid(scaled(40), scaled(30)), {0});
}
TEST_P(ExplorerMatchesReference, GridWithKeysOfThreeSizes)
{
    // State s has shape s mod 3, so neighbouring states pack into one, three or five fields and
    // keys of different sizes meet in the same ply. The small grid has 12 states in 6 plies.
    explore_machine(lsm(GetParam()) ? grid(4, 3) : grid(scaled(40), scaled(30)), {0, 2, 4});
}
TEST_P(ExplorerMatchesReference, RandomGraphWithKeysOfTwoSizes)
{
    if (lsm_with_many_workers(GetParam()))
        GTEST_SKIP() << "covered by the grid and the pairs";
    // Some states may be unreachable here; the reference gives them ply 0, and the explorer must
    // not handle them.
    explore_machine(random_graph(lsm(GetParam()) ? 400 : scaled(scaled(10000)), 3, 11), {1, 3});
}
TEST_P(ExplorerMatchesReference, PairsOfRandomGraphAndGrid)
{
    if (lsm_with_many_workers(GetParam()))
        GTEST_SKIP() << "the product's keys are stored alike by both kinds; see the grid";
    if (lsm(GetParam()))
        explore_pair(random_graph(20, 3, 3), {0, 1}, grid(3, 3), {0});
    else
        explore_pair(random_graph(scaled(150), 3, 3), {0, 1}, grid(10, scaled(8)), {0});
}
// Plies of a few states, where the workers hand each ply on to the next
// without helping each other, among a few wide enough for them to help, and
// one wider than a batch: the same plies and counts at every worker count.
TEST_P(ExplorerMatchesReference, ThinChainWithOccasionalWidePlies)
{
    // Links 0, 8 and 16 fan out to 300 states and link 12 to 5000, which makes 24 + 900 + 5000 =
    // 5924 states. Each fan-out adds a ply between two links, so there are 24 + 4 = 28 plies.
    if (lsm(GetParam()))
        explore_machine(thin_chain(24, 8, 300, 12, 5000), {0, 1});
    else
        explore_machine(thin_chain(scaled(1500), 100, 300, 700, 5000), {0, 1});
}

INSTANTIATE_TEST_SUITE_P(Explorers, ExplorerMatchesReference, testing::ValuesIn(all_setups()), setup_name);

} // namespace
} // namespace Corvane::ExplorerTesting
