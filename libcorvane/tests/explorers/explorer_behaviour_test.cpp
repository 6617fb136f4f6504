#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "explorer_fixture.h"
#include "refinement/refinement_options.h"
#include "runtime/byte_quantity.h"
#include "runtime/cancellation.h"
#include "runtime/system_resources.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"

namespace Corvane::ExplorerTesting {
namespace {

// Keeps every information and status line, in order.
class RecordingMonitor : public TaskMonitor {
public:
    void task_added(Task*) override {}
    void task_finished(Task* task) override { delete task; }
    void task_message_output(Task*, std::string const& message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        information.push_back(message);
    }
    void task_progress_updated(Task*) override {}
    void task_status_line_updated(Task* task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status.push_back(task->get_status_line());
    }

    std::vector<std::string> information;
    std::vector<std::string> status;

private:
    std::mutex mutex_;
};

bool starts_with(std::string const& text, std::string const& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

boost::intrusive_ptr<GeneratedMachine> generated(Graph graph, std::vector<std::uint32_t> padding)
{
    return boost::intrusive_ptr<GeneratedMachine>(new GeneratedMachine(std::move(graph), std::move(padding)));
}

// Sets the longest ply run alone after which the next plies run on the
// workers' threads, for the life of the setting: unbounded, every thin ply
// runs on the coordinator's thread; zero, every ply after the root's runs on
// the workers' threads, however thin.
class PlyAloneBound {
public:
    explicit PlyAloneBound(std::uint64_t microseconds) : usual_(longest_ply_alone_microseconds().exchange(microseconds))
    {}
    ~PlyAloneBound() { longest_ply_alone_microseconds().store(usual_); }
    PlyAloneBound(PlyAloneBound const&) = delete;
    PlyAloneBound& operator=(PlyAloneBound const&) = delete;

    static constexpr std::uint64_t thin_plies_alone = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t every_ply_on_threads = 0;

private:
    std::uint64_t usual_;
};

TEST(ParallelBTreeExplorer, RootWithoutSuccessorsReportsOnePly)
{
    WorkerCount workers(2);
    auto machine = generated(Graph(1), {0});
    GraphHandlerFactory factory(*machine);
    auto explorer = machine_explorer(StorageType::BTree, factory, machine, true, "", 0);
    explorer->initialise(*machine->root_node());

    auto* monitor = new RecordingMonitor;
    TaskMonitor::set_shared_task_monitor(monitor);
    auto* task = new Task("Exploring", nullptr, false);
    explorer->run(task, nullptr);
    task->mark_as_finished(false);

    ASSERT_EQ(monitor->information.size(), 3u);
    EXPECT_TRUE(starts_with(monitor->information[0], "Parallel BTree Explorer using 2 workers, "))
        << monitor->information[0];
    EXPECT_TRUE(starts_with(monitor->information[1], "Next level storage overhead is ")) << monitor->information[1];
    EXPECT_EQ(monitor->information[2], "Using BTree blocks of size 8 KiB and next-level blocks of size 8 KiB");
    ASSERT_EQ(monitor->status.size(), 3u);
    EXPECT_EQ(monitor->status[0], "On ply 1");
    EXPECT_TRUE(starts_with(monitor->status[1], "On ply 2 - visited 1 state pairs and 1 transitions in "))
        << monitor->status[1];
    EXPECT_EQ(monitor->status[2], "Finished");
    TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);

    std::unique_ptr<Progress> const record = explorer->progress();
    BFSProgress const& progress = as_bfs(record);
    EXPECT_EQ(progress.visited_plys(), std::vector<unsigned long>{1});
    EXPECT_EQ(progress.visited_transitions_by_ply(), std::vector<unsigned long>{1});
    EXPECT_EQ(progress.worker_count(), 2u);
    EXPECT_EQ(factory.all_states(), std::vector<std::uint32_t>{0});
    // The stored tag and the history entry: 16 bytes besides the key and the tree's overhead.
    auto const [least, greatest] = explorer->per_node_storage();
    EXPECT_EQ(least, greatest);
    EXPECT_GE(least, 8u + 16u);
}

TEST(ParallelBTreeExplorer, InformationLinesNameTheStores)
{
    struct Case {
        StorageType type;
        bool disk;
        char const* blocks;
    };
    Case const cases[] = {
        {StorageType::BTree, false, "Using BTree blocks of size 8 KiB and next-level blocks of size 8 KiB"},
        {StorageType::LSMTree, false, "Using BTree blocks of size 8 KiB and next-level blocks of size 2048 KiB"},
        {StorageType::BTree, true, "Using BTree blocks of size 128 KiB and next-level blocks of size 128 KiB"},
    };
    std::uint64_t const budget = 2000000000;
    for (Case const& c : cases) {
        WorkerCount workers(2);
        ScratchFolder folder;
        auto machine = generated(grid(3, 2), {0});
        GraphHandlerFactory factory(*machine);
        auto explorer = machine_explorer(c.type, factory, machine, true, c.disk ? folder.path() : "", budget);
        explorer->initialise(*machine->root_node());
        auto* monitor = new RecordingMonitor;
        TaskMonitor::set_shared_task_monitor(monitor);
        auto* task = new Task("Exploring", nullptr, false);
        explorer->run(task, nullptr);
        task->mark_as_finished(false);
        ASSERT_EQ(monitor->information.size(), c.disk ? 4u : 3u) << c.blocks;
        EXPECT_EQ(monitor->information[2], c.blocks);
        if (c.disk) {
            // What the two store caches of each worker (a half of 16 MiB each,
            // shared out between the two workers) leave of the budget, and each
            // worker's share after its history store's 1300 pages.
            std::uint64_t const file_cache = budget - 2 * 16777216;
            EXPECT_EQ(monitor->information[3],
                      "Using a file cache of " + format_bytes(file_cache) + " (" +
                          format_bytes((file_cache - 2 * 1300 * std::uint64_t{page_size()}) / 2) + " per worker)");
        }
        TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);
    }
}

TEST(ParallelBTreeExplorer, PathsRebuildAfterACancelledRun)
{
    Graph const graph = grid(scaled(80), scaled(60));
    Reference const reference = breadth_first_search(graph);
    for (unsigned int count : {1u, 2u, 8u}) {
        if (under_thread_sanitizer && count != 8)
            continue;
        WorkerCount workers(count);
        auto machine = generated(graph, {0, 2});
        GraphHandlerFactory factory(*machine);
        Canceller canceller;
        std::atomic<unsigned int> handled{0};
        factory.hook = [&](std::uint32_t) {
            if (handled.fetch_add(1) + 1 == (under_thread_sanitizer ? 500u : 1500u))
                canceller.cancel();
        };
        auto explorer = machine_explorer(StorageType::BTree, factory, machine, true, "", 0);
        explorer->initialise(*machine->root_node());
        explorer->run(nullptr, &canceller);

        std::vector<std::uint32_t> const seen = factory.all_states();
        ASSERT_GE(seen.size(), under_thread_sanitizer ? 500u : 1500u);
        ASSERT_LT(seen.size(), reference.states) << "the search went on after the cancellation";
        EXPECT_EQ(as_bfs(explorer->progress()).visited_states(), seen.size());
        for (std::size_t i = 0; i < seen.size(); i += seen.size() / 25) {
            std::uint32_t const state = seen[i];
            auto path = explorer->path_to_node(*machine->node(state), nullptr, nullptr);
            ASSERT_NE(path, nullptr);
            ASSERT_EQ(path->size(), reference.ply[state]) << count << " workers, state " << state;
            EXPECT_EQ(static_cast<GeneratedNode const&>(*path->back()).state(), state);
            EXPECT_EQ(static_cast<GeneratedNode const&>(*path->front()).state(), 0u);
        }
        EXPECT_EQ(explorer->path_to_node(*machine->node(seen.back()), nullptr, &canceller), nullptr)
            << "a cancelled reconstruction gives nothing";
    }
}

// One worker, cancelled by a handler at the 100th state expanded of a wide
// ply: the search stops at the end of the level store's run that holds that
// state, as a search expanding run by run does, and counts just the states it
// expanded. On disk and in an LSM tree the ply's last run holds all but a few
// of a ply of 5000, more than a batch; in an LSM tree also all but a few of a
// ply of 30000, more batches than are kept ahead, so that the cancellation
// comes while the run is still being inserted. In memory the runs are smaller
// than the ply, and those inserted ahead of the cancelling state's are withdrawn.
TEST(ParallelBTreeExplorer, OneWorkerCancelledInARunExpandsTheWholeRun)
{
    struct Case {
        StorageType type;
        bool disk;
        std::uint32_t width;
        bool run_is_the_ply;
    };
    Case const cases[] = {{StorageType::BTree, false, 5000, false},
                          {StorageType::BTree, true, 5000, true},
                          {StorageType::LSMTree, false, 5000, true},
                          {StorageType::LSMTree, false, 30000, true}};
    for (Case const& c : cases) {
        Graph const graph = thin_chain(24, 8, 300, 12, c.width);
        Reference const reference = breadth_first_search(graph);
        auto const wide = static_cast<std::uint32_t>(
            std::max_element(reference.ply_sizes.begin(), reference.ply_sizes.end()) - reference.ply_sizes.begin());
        std::uint64_t const before =
            std::accumulate(reference.ply_sizes.begin(), reference.ply_sizes.begin() + wide, std::uint64_t{0});
        std::uint64_t const through = before + reference.ply_sizes[wide];
        ASSERT_EQ(reference.ply_sizes[wide], c.width);
        for (bool const track : {true, false}) {
            SCOPED_TRACE(std::string(c.type == StorageType::LSMTree ? "LSM tree" : "B-tree") +
                         (c.disk ? " on disk" : " in memory") + ", a ply of " + std::to_string(c.width) +
                         (track ? ", tracked" : ""));
            WorkerCount workers(1);
            // The states counted when the search is cancelled at the
            // `cancel_at`th state expanded of the wide ply.
            auto const visited_when_cancelled_at = [&](std::uint64_t cancel_at) {
                ScratchFolder folder;
                auto machine = generated(graph, {0, 1});
                GraphHandlerFactory factory(*machine);
                Canceller canceller;
                std::uint64_t expanded_in_ply = 0;
                factory.hook = [&](std::uint32_t state) {
                    if (reference.ply[state] == wide + 1 && ++expanded_in_ply == cancel_at)
                        canceller.cancel();
                };
                auto explorer = machine_explorer(c.type, factory, machine, track, c.disk ? folder.path() : "", 0);
                explorer->initialise(*machine->root_node());
                explorer->run(nullptr, &canceller);
                std::uint64_t const visited = as_bfs(explorer->progress()).visited_states();
                EXPECT_EQ(visited, factory.all_states().size());
                return visited;
            };
            std::uint64_t const visited = visited_when_cancelled_at(100);
            // The last state expanded ends the same run: a cancellation there
            // expands no further, whatever batches were inserted ahead.
            EXPECT_EQ(visited_when_cancelled_at(visited - before), visited);
            if (c.run_is_the_ply) {
                EXPECT_EQ(visited, through);
            } else {
                EXPECT_GT(visited, before);
                EXPECT_LT(visited, through);
            }
        }
    }
}

// A thin ply runs on the coordinator's thread, worker after worker: a handler
// that cancels in the first worker's level leaves the later workers' levels
// unexpanded. The root's 20 successors, apart in every byte so that they do not share an
// owner, make a second ply thin at 2 and at 8 workers; with no bound on a ply
// run alone, it runs alone however long the root's ply took.
TEST(ParallelBTreeExplorer, ACancellationInAPlyRunAloneStopsTheLaterWorkers)
{
    Graph graph(20 * 0x1111 + 1);
    for (std::uint32_t state = 0x1111; state < graph.size(); state += 0x1111) {
        graph[0].push_back(state);
        graph[state].push_back(0);
    }
    Reference const reference = breadth_first_search(graph);
    std::uint64_t const through = reference.ply_sizes[0] + reference.ply_sizes[1];
    ASSERT_EQ(through, 21u);
    PlyAloneBound const bound(PlyAloneBound::thin_plies_alone);
    for (unsigned int count : {2u, 8u}) {
        WorkerCount workers(count);
        auto machine = generated(graph, {0});
        GraphHandlerFactory factory(*machine);
        Canceller canceller;
        factory.hook = [&](std::uint32_t state) {
            if (reference.ply[state] == 2)
                canceller.cancel();
        };
        auto explorer = machine_explorer(StorageType::BTree, factory, machine, true, "", 0);
        explorer->initialise(*machine->root_node());
        explorer->run(nullptr, &canceller);
        std::uint64_t const visited = as_bfs(explorer->progress()).visited_states();
        EXPECT_EQ(visited, factory.all_states().size());
        EXPECT_GE(visited, 2u);
        EXPECT_LT(visited, through) << count << " workers: every worker expanded its level after the cancellation";
    }
}

TEST(ParallelBTreeExplorer, HandlerFailuresAreRethrownAfterTheWorkersStop)
{
    Graph const graph = random_graph(5000, 3, 9);
    for (StorageType type : {StorageType::BTree, StorageType::LSMTree})
        for (unsigned int count : {1u, 2u, 8u}) {
            if (under_thread_sanitizer && count != (type == StorageType::LSMTree ? 2u : 8u))
                continue;
            WorkerCount workers(count);
            auto machine = generated(graph, {0, 1});
            GraphHandlerFactory factory(*machine);
            std::atomic<unsigned int> handled{0};
            factory.hook = [&](std::uint32_t) {
                if (handled.fetch_add(1) + 1 == 40)
                    throw std::runtime_error("handler failed");
            };
            auto explorer = machine_explorer(type, factory, machine, true, "", 0);
            explorer->initialise(*machine->root_node());
            try {
                explorer->run(nullptr, nullptr);
                ADD_FAILURE() << "run returned normally with " << count << " workers";
            } catch (std::runtime_error const& error) {
                EXPECT_STREQ(error.what(), "handler failed");
            }
            EXPECT_LT(as_bfs(explorer->progress()).visited_states(), 5000u);
        }
}

// A worker held up in the expansion of one of its states leaves the rest of
// its level to the others: the first state of the second ply to be expanded
// is held until another thread has expanded some other state of that
// state's owner. A version where only owners expand their states fails here,
// after a minute's wait.
TEST(ParallelBTreeExplorer, AWorkerDoneWithItsLevelExpandsTheStatesOfAnotherHeldUp)
{
    std::uint32_t const leaves = 400;
    Graph star(leaves + 1);
    for (std::uint32_t state = 1; state <= leaves; ++state)
        star[0].push_back(state);
    for (std::uint32_t const tracked : {0u, 1u}) {
        WorkerCount workers(2);
        auto machine = generated(star, {tracked});
        GraphHandlerFactory factory(*machine);
        MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer> explorer(factory, machine, tracked != 0, "", 0);
        explorer.initialise(*machine->root_node());
        NodePacker const& packer = machine->node_packer();
        std::vector<std::uint32_t> owners(leaves + 1);
        for (std::uint32_t state = 0; state <= leaves; ++state) {
            std::vector<std::uint64_t> key(packer.used_array_sizes().back() / 8 + 1);
            std::uint32_t const size = packer.pack_node(*machine->node(state), key.data());
            owners[state] = explorer.explorer().worker_for_key(key.data(), size);
        }

        std::mutex mutex;
        std::condition_variable condition;
        std::uint32_t held = 0;
        std::thread::id holder;
        bool taken_over = false;
        factory.hook = [&](std::uint32_t state) {
            if (state == 0)
                return;
            std::unique_lock<std::mutex> lock(mutex);
            if (held == 0) {
                held = state;
                holder = std::this_thread::get_id();
                if (!condition.wait_for(lock, std::chrono::minutes(1), [&] { return taken_over; }))
                    ADD_FAILURE() << "no other worker expanded a state of the held state's owner";
            } else if (std::this_thread::get_id() != holder && owners[state] == owners[held]) {
                taken_over = true;
                condition.notify_all();
            }
        };
        explorer.run(nullptr, nullptr);
        std::vector<std::uint32_t> every(leaves + 1);
        std::iota(every.begin(), every.end(), 0u);
        EXPECT_EQ(factory.all_states(), every);
        EXPECT_EQ(as_bfs(explorer.progress()).visited_plys(), (std::vector<unsigned long>{1, leaves}));
    }
}

TEST(ParallelBTreeExplorer, ProgressCanBeReadWhileTheSearchRuns)
{
    WorkerCount workers(8);
    auto machine = generated(grid(scaled(50), scaled(40)), {0, 2});
    Reference const reference = breadth_first_search(machine->graph());
    GraphHandlerFactory factory(*machine);
    auto explorer = machine_explorer(StorageType::BTree, factory, machine, true, "", 0);
    explorer->initialise(*machine->root_node());

    std::atomic<bool> done{false};
    std::uint64_t polls = 0;
    std::thread poller([&] {
        std::uint64_t previous_states = 0;
        while (!done.load()) {
            auto progress = explorer->progress();
            BFSProgress const& bfs = as_bfs(progress);
            EXPECT_GE(bfs.visited_states(), previous_states);
            previous_states = bfs.visited_states();
            std::uint64_t completed = 0;
            for (unsigned long states : bfs.visited_plys())
                completed += states;
            EXPECT_LE(completed, bfs.visited_states());
            EXPECT_EQ(bfs.current_ply(), bfs.visited_plys().size() + 1);
            explorer->per_node_storage();
            ++polls;
        }
    });
    explorer->run(nullptr, nullptr);
    done = true;
    poller.join();
    EXPECT_GT(polls, 0u);
    EXPECT_EQ(as_bfs(explorer->progress()).visited_plys(), reference.ply_sizes);
    EXPECT_GT(as_bfs(explorer->progress()).done_storage_statistics().allocated_blocks(), 0u);
}

TEST(ParallelBTreeExplorer, PathsOfStatesNotVisited)
{
    Graph graph = grid(5, 4);
    graph.emplace_back(); // state 20 is never reached
    for (std::vector<std::uint32_t> padding : {std::vector<std::uint32_t>{0}, std::vector<std::uint32_t>{0, 2}}) {
        WorkerCount workers(2);
        auto machine = generated(graph, padding);
        for (bool track : {true, false}) {
            GraphHandlerFactory factory(*machine);
            auto explorer = machine_explorer(StorageType::BTree, factory, machine, track, "", 0);
            explorer->initialise(*machine->root_node());
            explorer->run(nullptr, nullptr);
            auto path = explorer->path_to_node(*machine->node(20), nullptr, nullptr);
            if (track) {
                ASSERT_NE(path, nullptr);
                EXPECT_TRUE(path->empty());
                auto root = explorer->path_to_node(*machine->node(0), nullptr, nullptr);
                ASSERT_NE(root, nullptr);
                EXPECT_EQ(root->size(), 1u);
            } else {
                EXPECT_EQ(path, nullptr);
            }
        }
    }
}

// The history of a search numbers its workers in 11 bits (history_test.cpp): the worker count's bound
// keeps every explorer well within it.
TEST(ParallelBTreeExplorer, TheWorkerCountStaysWithinWhatTheHistoryCanNumber)
{
    EXPECT_LT(maximum_worker_count + 1, 2048u);
    EXPECT_NE(Options::set_value("refinement.bfs.workers", "2048"), "");
    EXPECT_NE(Options::set_value("refinement.bfs.workers", std::to_string(maximum_worker_count + 1)), "");
    EXPECT_EQ(Options::set_value("refinement.bfs.workers", std::to_string(maximum_worker_count)), "");
    Options::reset_value("refinement.bfs.workers");
}

// A cancellation while the workers are made stops making them: set-up grows with the square of the
// worker count, and a cancelled check must end within moments.
TEST(ParallelBTreeExplorer, ACancellationStopsTheSetUp)
{
    auto machine = generated(grid(3, 3), {0, 2});
    GraphHandlerFactory factory(*machine);
    WorkerCount workers(4);
    auto explorer = machine_explorer(StorageType::BTree, factory, machine, true, "", 0);
    Canceller canceller;
    canceller.cancel();
    EXPECT_THROW(explorer->initialise(*machine->root_node(), &canceller), CancelledException);
}

// A key's owner comes from all its bytes but the last: keys that differ only in the last byte share
// an owner (each worker's stores then hold runs of neighbouring keys), and a change to any other
// byte can move a key to any worker (a byte left out would pile the keys that differ in it on one).
TEST(ParallelBTreeExplorer, OwnersFollowEveryByteButTheLast)
{
    struct NoWorkers : ParallelBTreeExplorer<BTree, MergingBTreeBuffer>::WorkerFactory {
        std::unique_ptr<ParallelBTreeExplorer<BTree, MergingBTreeBuffer>::Worker> allocate_worker(
            std::uint32_t) override
        {
            return nullptr;
        }
    } factory;
    std::uint32_t const worker_count = 4;
    WorkerCount workers(worker_count);
    // One to four words, each hashed by a path of its own, and five, by the general one.
    ParallelBTreeExplorer<BTree, MergingBTreeBuffer> explorer({8, 16, 24, 32, 40}, false, "", 0, factory);
    std::minstd_rand random(7);
    for (std::uint32_t const size : {8u, 16u, 24u, 32u, 40u}) {
        std::vector<unsigned char> key(size);
        for (unsigned char& byte : key)
            byte = static_cast<unsigned char>(random());
        for (std::uint32_t position = 0; position < size; ++position) {
            std::vector<unsigned char> changed = key;
            std::vector<bool> owners(worker_count, false);
            for (unsigned int value = 0; value < 256; ++value) {
                changed[position] = static_cast<unsigned char>(value);
                std::uint32_t const owner = explorer.worker_for_key(changed.data(), size);
                ASSERT_LT(owner, worker_count);
                owners[owner] = true;
            }
            auto const reached = std::count(owners.begin(), owners.end(), true);
            if (position + 1 == size)
                EXPECT_EQ(reached, 1) << "key size " << size;
            else
                EXPECT_EQ(reached, worker_count) << "key size " << size << ", byte " << position;
        }
    }
}

// What one handler of kept moves was told of and offered, by state.
struct HeldTargets {
    std::vector<std::uint32_t> told;
    std::vector<std::uint32_t> assisted;
};
using StateHook = std::function<void(std::uint32_t state)>;

// Puts every move of the implementation (the SPEC side has one state and no
// moves) as kept, and records the held targets it is told of and those it is
// offered to assist; the hooks run on the handler's thread.
class KeptMovesHandler : public MachinePairExplorer::NodePairHandler {
public:
    KeptMovesHandler(GeneratedMachine const& implementation, HeldTargets& seen, StateHook const& taking,
                     StateHook const& assisting)
        : implementation_(implementation), seen_(seen), taking_(taking), assisting_(assisting),
          successor_(implementation.node(0))
    {}

    void handle_node_pair(MachinePairExplorer::NodePairSink& sink, NodePair const& pair) override
    {
        for (std::uint32_t successor : implementation_.graph()[state(pair)]) {
            successor_->set_state(successor);
            sink.put_kept(*pair.first, *successor_);
        }
    }
    void handle_held_internal_target(NodePair const& pair) override
    {
        seen_.told.push_back(state(pair));
        if (taking_)
            taking_(state(pair));
    }
    void assist_held_internal_target(NodePair const& pair) override
    {
        seen_.assisted.push_back(state(pair));
        if (assisting_)
            assisting_(state(pair));
    }

private:
    static std::uint32_t state(NodePair const& pair) { return static_cast<GeneratedNode const&>(*pair.second).state(); }

    GeneratedMachine const& implementation_;
    HeldTargets& seen_;
    StateHook const& taking_;
    StateHook const& assisting_;
    std::unique_ptr<GeneratedNode> successor_;
};

// Makes the handlers and keeps what each saw. Lives longer than its explorer.
struct KeptMovesFactory : MachinePairExplorer::NodePairHandlerFactory {
    explicit KeptMovesFactory(GeneratedMachine const& implementation) : implementation(implementation) {}
    std::unique_ptr<MachinePairExplorer::NodePairHandler> create_node_pair_handler(MachinePairExplorer&) override
    {
        seen.push_back(std::make_unique<HeldTargets>());
        return std::make_unique<KeptMovesHandler>(implementation, *seen.back(), taking, assisting);
    }

    GeneratedMachine const& implementation;
    StateHook taking;
    StateHook assisting;
    std::vector<std::unique_ptr<HeldTargets>> seen;
};

void explore_keeping_moves(StorageType type, KeptMovesFactory& factory,
                           boost::intrusive_ptr<GeneratedMachine> const& implementation, Canceller* canceller = nullptr)
{
    boost::intrusive_ptr<GeneratedMachine> const specification(new GeneratedMachine(Graph(1), {0}));
    auto explorer = machine_pair_explorer(type, factory, specification, implementation, false, "", 0);
    explorer->initialise(*specification->root_node(), *implementation->root_node());
    ASSERT_TRUE(explorer->keep_internal_moves());
    explorer->run(nullptr, canceller);
}

// Every state that a kept move of a ply leads to and that an earlier ply or
// the same one reached is told once in the next ply, to whichever worker
// takes it from its owner's pool: on random graphs of keys of three sizes,
// with one to eight workers (B-tree level stores, those of the checks that
// keep moves), each state is told as many times as there are
// plies whose moves lead to it so, as a breadth-first search finds them,
// whether the thin plies run on the coordinator's thread or on the workers'.
// Each graph has states told in several plies (the roots of some seeds have
// no moves, and their graphs tell nothing).
TEST(ParallelBTreeExplorer, HeldTargetsOfKeptMovesAreToldOncePerPly)
{
    for (std::uint64_t const seed : {3u, 4u, 5u}) {
        auto implementation = generated(random_graph(scaled(3000), 3, seed), {0, 2, 5});
        Graph const& graph = implementation->graph();
        Reference const reference = breadth_first_search(graph);
        // The plies of the moves to each state met before them, once each.
        std::vector<std::vector<std::uint32_t>> plies(graph.size());
        for (std::uint32_t source = 0; source < graph.size(); ++source)
            for (std::uint32_t target : graph[source])
                if (reference.ply[source] != 0 && reference.ply[target] <= reference.ply[source])
                    plies[target].push_back(reference.ply[source]);
        std::vector<std::uint32_t> expected;
        for (auto& target_plies : plies) {
            std::sort(target_plies.begin(), target_plies.end());
            expected.push_back(static_cast<std::uint32_t>(std::unique(target_plies.begin(), target_plies.end()) -
                                                          target_plies.begin()));
        }
        ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](std::uint32_t plies) { return plies > 1; }), 10)
            << "seed " << seed << ": the graph must hold states told in several plies";
        for (std::uint64_t const alone : {PlyAloneBound::thin_plies_alone, PlyAloneBound::every_ply_on_threads})
            for (std::uint32_t const workers : {1u, 2u, 3u, 8u}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(workers) + " workers" +
                             (alone == 0 ? ", on threads" : ", thin plies alone"));
                PlyAloneBound const bound(alone);
                WorkerCount count(workers);
                KeptMovesFactory factory(*implementation);
                explore_keeping_moves(StorageType::BTree, factory, implementation);
                std::vector<std::uint32_t> told(graph.size(), 0);
                for (auto const& seen : factory.seen)
                    for (std::uint32_t state : seen->told)
                        ++told[state];
                EXPECT_EQ(told, expected);
            }
    }
}

// A worker with nothing to take is offered each taking under way: of a
// two-state cycle's one held target, with two workers, whichever worker takes
// it waits until the other is offered it (in place of a long search), and it
// is offered once, to the other only. The ply runs on the workers' threads
// (run alone, one thread takes every target and no worker waits). A version
// that offers nothing fails the test when the wait gives up, a minute on,
// rather than hanging; the repeats stop at the first failure.
TEST(ParallelBTreeExplorer, AWorkerWithNothingToTakeIsOfferedATakingUnderWay)
{
    auto implementation = generated(Graph{{1}, {0}}, {0});
    PlyAloneBound const bound(PlyAloneBound::every_ply_on_threads);
    for (int repeat = 0; repeat < 3; ++repeat) {
        WorkerCount count(2);
        KeptMovesFactory factory(*implementation);
        std::mutex mutex;
        std::condition_variable condition;
        bool offered = false;
        factory.taking = [&](std::uint32_t) {
            std::unique_lock<std::mutex> lock(mutex);
            if (!condition.wait_for(lock, std::chrono::minutes(1), [&] { return offered; }))
                ADD_FAILURE() << "the other worker was not offered the taking";
        };
        factory.assisting = [&](std::uint32_t) {
            std::lock_guard<std::mutex> lock(mutex);
            offered = true;
            condition.notify_all();
        };
        explore_keeping_moves(StorageType::BTree, factory, implementation);
        ASSERT_EQ(factory.seen.size(), 2u);
        bool const first_took = !factory.seen[0]->told.empty();
        HeldTargets const& taker = *factory.seen[first_took ? 0 : 1];
        HeldTargets const& other = *factory.seen[first_took ? 1 : 0];
        EXPECT_EQ(taker.told, std::vector<std::uint32_t>{0});
        EXPECT_TRUE(taker.assisted.empty());
        EXPECT_TRUE(other.told.empty());
        EXPECT_EQ(other.assisted, std::vector<std::uint32_t>{0});
        if (::testing::Test::HasFailure())
            return;
    }
}

// Each worker's level stores of several key sizes share one block cache,
// whose slots pass from one store's blocks to another's as tables are merged
// and freed: on a random graph large enough that the LSM-tree caches of
// eight workers evict, both kinds of level store keep every state, of one key
// size or of several.
TEST(ParallelBTreeExplorer, LevelStoresOfSeveralKeySizesKeepEveryStateThroughEvictions)
{
    WorkerCount workers(8);
    for (StorageType const type : {StorageType::BTree, StorageType::LSMTree})
        for (std::vector<std::uint32_t> const& padding : {std::vector<std::uint32_t>{0}, {0, 2, 5}, {1, 3}}) {
            SCOPED_TRACE(std::string(type == StorageType::LSMTree ? "LSM tree" : "B-tree") + ", " +
                         std::to_string(padding.size()) + " key sizes");
            auto machine = generated(random_graph(scaled(3000), 3, 5), padding);
            Reference const reference = breadth_first_search(machine->graph());
            GraphHandlerFactory factory(*machine);
            auto explorer = machine_explorer(type, factory, machine, false, "", 0);
            explorer->initialise(*machine->root_node());
            explorer->run(nullptr, nullptr);
            std::vector<std::uint32_t> reachable;
            for (std::uint32_t state = 0; state < reference.ply.size(); ++state)
                if (reference.ply[state] != 0)
                    reachable.push_back(state);
            EXPECT_EQ(factory.all_states(), reachable);
        }
}

// A handler that fails, or cancels, while it takes a held target ends the
// search there, with its error or as cancelled, and every worker leaves its
// meetings: none waits for a failed one (the test's timeout catches a hang).
// The taking fails on every worker that meets a target, in the first ply that
// has any, so the search tells far fewer targets than a whole one. On a
// random graph, whose first ply with targets is wide, and on a ladder of four
// rungs apart in two bytes (so that they go to several owners), each state
// with a move to itself and one to the next rung: its every ply after the
// second has four targets in eight candidates, so that with thin plies run
// alone, one worker takes the first and the others none.
TEST(ParallelBTreeExplorer, AHandlerThatFailsWhileTakingAHeldTargetEndsTheSearch)
{
    std::uint32_t const rungs = 12, spacing = 0x101;
    Graph ladder(4 * rungs * spacing + 1);
    for (std::uint32_t rung = 0; rung < rungs; ++rung)
        for (std::uint32_t side = 1; side <= 4; ++side) {
            std::uint32_t const state = (4 * rung + side) * spacing;
            if (rung == 0)
                ladder[0].push_back(state);
            ladder[state].push_back(state);
            if (rung + 1 < rungs)
                ladder[state].push_back(state + 4 * spacing);
        }
    for (bool const thin : {false, true}) {
        auto implementation = generated(thin ? ladder : random_graph(scaled(3000), 3, 3), {0, 2, 5});
        std::size_t whole = 0;
        {
            WorkerCount count(1);
            KeptMovesFactory factory(*implementation);
            explore_keeping_moves(StorageType::BTree, factory, implementation);
            for (auto const& seen : factory.seen)
                whole += seen->told.size();
        }
        ASSERT_GT(whole, 10u) << "the fixture must hold targets over several plies";
        // The ladder's first ply with targets to take is thin (fewer than 16
        // candidates a worker). The random graph's may be too, where it is
        // made smaller (under ThreadSanitizer): its bound below holds either way.
        Graph const& graph = implementation->graph();
        Reference const reference = breadth_first_search(graph);
        std::uint32_t first = std::numeric_limits<std::uint32_t>::max();
        for (std::uint32_t source = 0; source < graph.size(); ++source)
            for (std::uint32_t target : graph[source])
                if (reference.ply[source] != 0 && reference.ply[target] <= reference.ply[source])
                    first = std::min(first, reference.ply[source]);
        if (thin) {
            ASSERT_LT(reference.ply_transitions.at(first - 1), 16u * 2);
        }
        for (std::uint64_t const alone : {PlyAloneBound::thin_plies_alone, PlyAloneBound::every_ply_on_threads})
            for (bool const throws : {true, false})
                for (std::uint32_t const workers : {2u, 3u})
                    for (int repeat = 0; repeat < 3; ++repeat) {
                        SCOPED_TRACE(std::string(thin ? "ladder, " : "random graph, ") +
                                     (throws ? "throws, " : "cancels, ") + std::to_string(workers) + " workers" +
                                     (alone == 0 ? ", on threads" : ", thin plies alone"));
                        PlyAloneBound const bound(alone);
                        WorkerCount count(workers);
                        KeptMovesFactory factory(*implementation);
                        Canceller canceller;
                        factory.taking = [&](std::uint32_t) {
                            if (throws)
                                throw std::runtime_error("handler failed");
                            canceller.cancel();
                        };
                        if (throws)
                            EXPECT_THROW(
                                explore_keeping_moves(StorageType::BTree, factory, implementation, &canceller),
                                std::runtime_error);
                        else
                            explore_keeping_moves(StorageType::BTree, factory, implementation, &canceller);
                        std::size_t told = 0;
                        for (auto const& seen : factory.seen)
                            told += seen->told.size();
                        EXPECT_GE(told, 1u);
                        EXPECT_LE(told, thin && alone != 0 ? 1u : workers)
                            << "the workers went on taking after the failure";
                        EXPECT_LT(told, whole);
                    }
    }
}

} // namespace
} // namespace Corvane::ExplorerTesting
