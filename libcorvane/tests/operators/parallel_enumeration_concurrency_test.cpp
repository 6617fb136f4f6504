#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/run_together.h"
#include "compression_reference.h"
#include "lts/machine_accessor.h"
#include "lts/node_packer.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/depth_first_lookahead.h"
#include "lts/operators/enumerated_node_table.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "operator_fixtures.h"
#include "runtime/system_resources.h"

namespace Corvane::Testing {
namespace {

// Every state of the machine reachable from its root, packed.
std::vector<std::vector<std::uint64_t>> packed_states(Machine const& machine)
{
    NodePacker const& packer = machine.node_packer();
    auto const pack = [&packer](Node const& node) {
        std::vector<std::uint64_t> words(packer.bytes_required_for_node(node) / 8);
        packer.pack_node(node, words.data());
        return words;
    };
    std::vector<std::vector<std::uint64_t>> states{pack(*machine.root_node())};
    std::set<std::vector<std::uint64_t>> seen(states.begin(), states.end());
    auto accessor = machine.new_accessor(Machine::transitions_property);
    auto node = machine.node_for_unpacking();
    for (std::size_t i = 0; i < states.size(); ++i) {
        packer.unpack_node(states[i].data(), *node);
        accessor->setup_for_node(*node);
        for (; accessor->has_current_after(); accessor->advance_after())
            if (auto words = pack(accessor->current_after()); seen.insert(words).second)
                states.push_back(words);
    }
    return states;
}

// Eight threads enter the same nodes, each in its own order and offering
// ids of its own: every node keeps the id of whichever thread entered it
// first, every thread learns that id, and only one thread is told it entered
// it. A lookup without entering finds the node's id or nothing, never
// another id; once a thread has entered or met the node it always finds it.
// Half the threads look every node up before entering any, so that they
// enter from misses that others have filled or whose tables have grown since;
// the others look each up just before entering it. Each lookup is made
// between enter and leave, so that the tables growths replace are given back
// while others look nodes up. The nodes of the first machine pack into one
// word, those of the second into two.
TEST(EnumeratedNodeTableConcurrency, ThreadsEnteringTheSameNodesAgree)
{
    constexpr int threads = 8;
    MachinePtr const machines[] = {ring(20000, 20000), independent_toggles(12, 60)};
    for (MachinePtr const& machine : machines) {
        auto const states = packed_states(*machine);
        EnumeratedNodeTable table(machine->node_packer(), threads);
        std::vector<std::vector<std::uint32_t>> ids(threads, std::vector<std::uint32_t>(states.size()));
        std::vector<std::vector<char>> entered(threads, std::vector<char>(states.size()));
        std::vector<std::vector<std::uint32_t>> found(threads, std::vector<std::uint32_t>(states.size()));
        std::vector<std::vector<std::uint32_t>> found_after(threads, std::vector<std::uint32_t>(states.size()));
        run_together(threads, [&](int t) {
            std::vector<std::size_t> order(states.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::shuffle(order.begin(), order.end(), std::mt19937(t));
            std::vector<EnumeratedNodeTable::Miss> misses(states.size());
            bool const all_first = t % 2 == 0;
            auto const look_up = [&](std::size_t i) {
                table.enter(t);
                found[t][i] = table.find(states[i].data(), table.hash(states[i].data()), &misses[i]);
                table.leave(t);
            };
            if (all_first)
                std::for_each(order.begin(), order.end(), look_up);
            for (std::size_t i : order) {
                std::uint64_t const hash = table.hash(states[i].data());
                if (!all_first)
                    look_up(i);
                auto const offered = static_cast<std::uint32_t>(t * states.size() + i);
                auto const [id, inserted] = found[t][i] != EnumeratedNodeTable::absent
                                                ? std::pair(found[t][i], false)
                                                : table.insert_after_miss(states[i].data(), hash, offered, misses[i]);
                ids[t][i] = id;
                entered[t][i] = inserted;
                table.enter(t);
                found_after[t][i] = table.find(states[i].data(), hash);
                table.leave(t);
            }
        });
        for (std::size_t i = 0; i < states.size(); ++i) {
            int enterers = 0;
            for (int t = 0; t < threads; ++t) {
                ASSERT_EQ(ids[t][i], ids[0][i]);
                enterers += entered[t][i];
                if (found[t][i] != EnumeratedNodeTable::absent) {
                    ASSERT_EQ(found[t][i], ids[0][i]);
                }
                ASSERT_EQ(found_after[t][i], ids[0][i]);
            }
            ASSERT_EQ(enterers, 1);
            EXPECT_EQ(ids[0][i] % states.size(), i);
        }
    }
}

// A table replaced by a growth while a thread that entered before it is
// still inside is kept, and given back at the first growth after that thread
// has left; only whole huge pages are given back. The nodes, one word each,
// are given hashes that put them all in the first shard, whose table then
// grows to 4 MB, is replaced by one of 8 MB while the reader is inside, and
// that one by one of 16 MB once it has left. (One thread enters the nodes and
// reads only the tables it made current, so it does not enter itself.)
TEST(EnumeratedNodeTableConcurrency, AReplacedTableIsKeptUntilTheThreadsInsideBeforeItsGrowthHaveLeft)
{
    MachinePtr const machine = ring(20000, 20000);
    EnumeratedNodeTable table(machine->node_packer(), 1);
    std::uint64_t next = 0;
    // Enters nodes until the first shard holds the given number; a table of
    // c slots grows when it would hold more than c / 2.
    auto const fill_to = [&](std::uint64_t count) {
        for (; next < count; ++next)
            ASSERT_TRUE(table.lookup_or_insert(&next, next, static_cast<std::uint32_t>(next)).second);
    };
    constexpr std::uint64_t four_mb_slots = (std::uint64_t{4} << 20) / 16;
    fill_to(four_mb_slots / 2); // the table of 4 MB is current and full
    std::size_t const before = table.bytes_given_back();
    EXPECT_EQ(before % huge_page_bytes, 0u);

    table.enter(0);
    fill_to(four_mb_slots / 2 + 1); // replaced by the table of 8 MB
    EXPECT_EQ(table.bytes_given_back(), before);
    std::uint64_t const first = 0;
    EXPECT_EQ(table.find(&first, 0), 0u);
    table.leave(0);
    EXPECT_EQ(table.bytes_given_back(), before);

    fill_to(four_mb_slots + 1); // replaced by the table of 16 MB
    std::size_t const after = table.bytes_given_back();
    EXPECT_EQ(after % huge_page_bytes, 0u);
    // The whole huge pages within the tables of 4 and 8 MB, wherever they start.
    EXPECT_GE(after - before, (1 + 3) * huge_page_bytes);
    EXPECT_LE(after - before, (2 + 4) * huge_page_bytes);
    for (std::uint64_t node : {std::uint64_t{0}, four_mb_slots / 2, four_mb_slots})
        EXPECT_EQ(table.find(&node, node), node);
}

// Eight workers enumerate and normalise as one does.
TEST(ParallelEnumerationConcurrency, EightWorkersBuildWhatOneBuilds)
{
    HighLevelMachinePtr product = independent_toggles(11, 60);
    std::mt19937 random(8);
    MachinePtr const explicit_input = local_random_machine(random, 1500, true);
    std::vector<std::vector<unsigned int>> built;
    for (unsigned int workers : {1u, 8u}) {
        WorkerCount const setting(workers);
        std::vector<unsigned int> shape;
        for (auto kind : {SemanticModel::Kind::traces, SemanticModel::Kind::failures_divergences}) {
            SemanticModel const& model = SemanticModel::from_kind(kind);
            for (MachinePtr input : {MachinePtr(product), explicit_input}) {
                auto enumerated = Enumerate(model, input, *input->root_node()).apply(false, false, nullptr);
                auto normal = Normalise(model, input, *input->root_node()).apply(false, false, nullptr);
                for (MachinePtr result : {enumerated, normal}) {
                    auto* table = result->view_as_tabular_enumerated_machine();
                    shape.push_back(table->state_count());
                    for (auto const& transition : table->transitions())
                        shape.insert(shape.end(), {transition.event, transition.target});
                    shape.insert(shape.end(), table->state_offsets().begin(), table->state_offsets().end());
                }
            }
        }
        built.push_back(shape);
    }
    EXPECT_EQ(built[0], built[1]);
}

// While a helper expands the state the search needs next, the searching
// thread expands states of the pool rather than only waiting. The root has
// eight successors; the search's next one is the last, which the helper's
// first batch takes and claims first, and the helper's expansion of it holds
// until the searching thread has expanded another state (a broken search
// only waits, and the helper gives up after a long while, which fails).
// Then the search goes on through a random graph of 3,000 states and numbers
// them in the order a search on one thread gives.
TEST(ParallelEnumerationConcurrency, TheSearchExpandsFromThePoolWhileAHelperHoldsItsNextState)
{
    constexpr std::uint32_t states = 3000;
    std::mt19937 random(11);
    std::vector<std::vector<std::uint32_t>> successors(states);
    for (std::uint32_t s = 1; s < states; ++s)
        for (int i = 0; i < 3; ++i)
            successors[s].push_back(std::uniform_int_distribution<std::uint32_t>(1, states - 1)(random));
    for (std::uint32_t s = 1; s <= 8; ++s)
        successors[0].push_back(s);

    struct State {
        std::uint32_t state;
    };
    using Lookahead = DepthFirstLookahead<State>;
    std::mutex table_mutex;
    std::map<std::uint32_t, std::uint32_t> ids;
    std::unique_ptr<Lookahead> lookahead;
    auto const intern = [&](unsigned int thread, std::uint32_t state) {
        lookahead->provisional(thread, true).payload.state = state;
        std::lock_guard<std::mutex> lock(table_mutex);
        auto const [entry, inserted] = ids.try_emplace(state, lookahead->provisional_id(thread));
        if (inserted)
            lookahead->commit(thread);
        return entry->second;
    };
    // The searching thread expands the root, then needs state 8: any other
    // state it expands before 8 is expanded, it expands while the helper
    // holds 8, whether or not the helper has reached the gate yet.
    std::atomic<int> expanded_by_search{0};
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool held = false;
    bool released = false;
    auto const expand = [&](unsigned int thread, Lookahead::Record& record) {
        std::uint32_t const state = record.payload.state;
        if (thread == 0 && state != 0) {
            std::lock_guard<std::mutex> lock(gate_mutex);
            expanded_by_search.fetch_add(1);
            gate.notify_all();
        }
        if (thread != 0 && state == 8) {
            std::unique_lock<std::mutex> lock(gate_mutex);
            held = true;
            released = gate.wait_for(lock, std::chrono::seconds(30), [&] { return expanded_by_search.load() > 0; });
        }
        for (std::uint32_t next : successors[state])
            lookahead->add_successor(thread, next, intern(thread, next));
    };
    lookahead = std::make_unique<Lookahead>(2, 1, expand, nullptr);

    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> stack{intern(0, 0)};
    std::uint32_t numbers = 0;
    lookahead->set_number(stack.back(), numbers++);
    while (!stack.empty()) {
        std::uint32_t const id = stack.back();
        stack.pop_back();
        if (order.size() == 1) {
            // The helper has taken the root's successors and claimed the last.
            while (lookahead->record(id).status.load() != Lookahead::claimed)
                std::this_thread::yield();
        }
        Lookahead::Record const& record = lookahead->expanded_record(id);
        order.push_back(record.payload.state);
        for (std::uint32_t i = 0; i < record.successor_count; ++i)
            if (std::uint32_t const next = record.successor_id(i); !lookahead->numbered(next)) {
                lookahead->set_number(next, numbers++);
                stack.push_back(next);
            }
    }
    lookahead->finish();
    EXPECT_TRUE(held);
    EXPECT_TRUE(released);

    std::vector<std::uint32_t> reference;
    std::vector<bool> seen(states, false);
    std::vector<std::uint32_t> pending{0};
    seen[0] = true;
    while (!pending.empty()) {
        std::uint32_t const state = pending.back();
        pending.pop_back();
        reference.push_back(state);
        for (std::uint32_t next : successors[state])
            if (!seen[next]) {
                seen[next] = true;
                pending.push_back(next);
            }
    }
    EXPECT_EQ(order, reference);
}

// A search that stops early, at any point, stops its helpers there too: an
// error in the searching thread's expansion, one in a helper's (which the
// search meets when it needs that helper's state), or a cancellation. The
// graph is a binary tree of a million states, of which a stop leaves most
// unexpanded; helpers that went on with the states they had found would
// expand on through their subtrees. Each expansion a helper begins after the
// search is given up counts; past a limit it fails, so that such helpers end.
// Past its first expansion, the searching thread waits for the helpers'
// first expansions before it stops, so that they have states of their own to
// go on with.
TEST(ParallelEnumerationConcurrency, AStoppedSearchStopsItsHelpers)
{
    constexpr std::uint32_t states = 1u << 20;
    constexpr int limit = 20000;
    enum class Stop { search_error, helper_error, cancel };
    struct Case {
        Stop stop;
        int at; // the expansion of the searching thread (of the helpers, for helper_error)
    };
    std::vector<Case> cases;
    for (int at : {1, 2, 3, 5, 8, 13, 40, 100, 400, 1000, 3000})
        for (Stop stop : {Stop::search_error, Stop::helper_error, Stop::cancel})
            cases.push_back({stop, at});
    struct State {
        std::uint32_t state;
    };
    using Lookahead = DepthFirstLookahead<State>;
    struct Failure {};
    for (Case const& c : cases) {
        SCOPED_TRACE("stop " + std::to_string(static_cast<int>(c.stop)) + " at " + std::to_string(c.at));
        Canceller canceller;
        std::unique_ptr<Lookahead> lookahead;
        // The helpers' way to the search, which stays while its destructor stops them.
        Lookahead* search = nullptr;
        std::atomic<int> by_search{0}, by_helpers{0}, after_stop{0};
        std::atomic<bool> stopped{false};
        // Each state is met once: a tree needs no table.
        auto const intern = [&](unsigned int thread, std::uint32_t state) {
            search->provisional(thread, true).payload.state = state;
            std::uint32_t const id = search->provisional_id(thread);
            search->commit(thread);
            return id;
        };
        auto const expand = [&](unsigned int thread, Lookahead::Record& record) {
            if (thread == 0) {
                if (++by_search == c.at && c.stop != Stop::helper_error) {
                    // (Helpers start after the first expansion.)
                    while (c.at > 1 && by_helpers.load() < 2 * c.at)
                        std::this_thread::yield();
                    if (c.stop == Stop::search_error)
                        throw Failure();
                    canceller.cancel();
                }
            } else {
                if (stopped.load() && after_stop.fetch_add(1) >= limit)
                    throw Failure();
                if (++by_helpers == c.at && c.stop == Stop::helper_error)
                    throw Failure();
            }
            for (std::uint32_t next : {2 * record.payload.state + 1, 2 * record.payload.state + 2})
                if (next < states)
                    search->add_successor(thread, 0, intern(thread, next));
        };
        lookahead = std::make_unique<Lookahead>(3, 1, expand, &canceller);
        search = lookahead.get();
        std::vector<std::uint32_t> stack{intern(0, 0)};
        std::uint32_t numbers = 0;
        lookahead->set_number(stack.back(), numbers++);
        bool threw = false;
        try {
            while (!stack.empty() && !canceller.cancelled()) {
                std::uint32_t const id = stack.back();
                stack.pop_back();
                Lookahead::Record const& record = lookahead->expanded_record(id);
                for (std::uint32_t i = 0; i < record.successor_count; ++i)
                    if (std::uint32_t const next = record.successor_id(i); !lookahead->numbered(next)) {
                        lookahead->set_number(next, numbers++);
                        stack.push_back(next);
                    }
            }
        } catch (Failure const&) {
            threw = true;
        }
        stopped = true;
        lookahead.reset();
        EXPECT_EQ(threw, c.stop != Stop::cancel);
        EXPECT_LT(after_stop.load(), limit);
        EXPECT_EQ(running_helpers().load(), 0u);
    }
}

// Several enumerations at once (the leaves of a system compiled side by
// side) share the helper threads a search may have: four searches given
// four workers each run at most three helpers together, not twelve, and
// each builds what a search alone builds.
TEST(ParallelEnumerationConcurrency, SearchesAtOnceShareTheirHelpers)
{
    constexpr int searches = 4;
    HighLevelMachinePtr const product = independent_toggles(12, 60);
    SemanticModel const& model = SemanticModel::from_kind(SemanticModel::Kind::failures);
    WorkerCount const setting(4);
    auto const shape_of = [&] {
        auto enumerated = Enumerate(model, product, *product->root_node()).apply(false, false, nullptr);
        auto* table = enumerated->view_as_tabular_enumerated_machine();
        std::vector<unsigned int> shape = table->state_offsets();
        for (auto const& transition : table->transitions())
            shape.insert(shape.end(), {transition.event, transition.target});
        return shape;
    };
    std::vector<unsigned int> const alone = shape_of();
    std::vector<std::vector<unsigned int>> shapes(searches);
    std::atomic<bool> done{false};
    unsigned int most = 0;
    std::thread watcher([&] {
        while (!done.load()) {
            most = std::max(most, running_helpers().load());
            std::this_thread::yield();
        }
    });
    run_together(searches, [&](int t) { shapes[t] = shape_of(); });
    done = true;
    watcher.join();
    EXPECT_LE(most, 3u);
    EXPECT_EQ(running_helpers().load(), 0u);
    for (auto const& shape : shapes)
        EXPECT_EQ(shape, alone);
}

// An input of many states has its labels read and merged by several threads,
// and a construction of over 32,768 sets (two ranges of states for the
// threads that write its table) is written by several threads; the result,
// numbering, labels and divergent state included, is the one a single thread
// builds.
TEST(NormaliseConcurrency, WorkersBuildThePreNormalFormOneBuilds)
{
    // A ring on a with jumps on a + 1, where every eighth state only moves
    // by tau to the next (a tenth of those diverging): each set is one state
    // or such a state and the next.
    std::mt19937 random(4409);
    unsigned int const states = 70000;
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> input(new EnumeratedMachineWithDivergences());
    for (unsigned int s = 0; s < states; ++s)
        input->create_node();
    for (unsigned int s = 0; s < states; ++s) {
        std::vector<boost::shared_ptr<BitSet>> acceptances;
        if (s % 8 == 7) {
            input->add_transition(s, TAU, (s + 1) % states);
            if (random() % 10 == 0)
                input->mark_as_divergent(s);
        } else {
            input->add_transition(s, a, (s + 1) % states);
            input->add_transition(s, a + 1, static_cast<unsigned int>((std::uint64_t{s} * 7 + 3) % states));
            acceptances.push_back(boost::shared_ptr<BitSet>(new BitSet{a + static_cast<unsigned int>(random() % 2)}));
        }
        input->add_min_acceptances(s, acceptances);
    }
    input->finalise();
    for (auto kind : {SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
        SCOPED_TRACE("model " + std::to_string(static_cast<int>(kind)));
        std::vector<PlainMachine> built;
        for (unsigned int workers : {1u, 4u}) {
            WorkerCount const setting(workers);
            MachinePtr result = PreNormalise(SemanticModel::from_kind(kind), input, IntNode(0)).apply(false, false, nullptr);
            ASSERT_NE(result, nullptr);
            auto* table = result->view_as_tabular_enumerated_machine();
            ASSERT_GT(table->state_count(), 32768u);
            built.push_back(plain(*table, table->state_count()));
        }
        EXPECT_EQ(built[0].root, built[1].root);
        EXPECT_EQ(built[0].transitions, built[1].transitions);
        EXPECT_EQ(built[0].acceptances, built[1].acceptances);
        EXPECT_EQ(built[0].divergent, built[1].divergent);
    }
}

// Many states have their information read, hashed and ranked by several
// threads, and a quotient of many classes is written by several threads; the
// quotient, numbering and labels included, is the one a single thread gives.
// With two events many states look alike at first, so that classes merge and
// split; with six few merge, and the quotient keeps over 32,768 classes (two
// ranges of states for the threads that write it).
TEST(StrongBisimulateConcurrency, WorkersBuildTheQuotientOneBuilds)
{
    struct Case {
        RandomShape shape;
        bool merges;
    };
    Case const cases[] = {{{40000, 2, 2}, true}, {{70000, 6, 3}, false}};
    std::mt19937 random(2207);
    for (Case const& c : cases) {
        auto input = random_labelled_machine(random, c.shape);
        for (auto kind : {SemanticModel::Kind::failures, SemanticModel::Kind::failures_divergences}) {
            SCOPED_TRACE("events " + std::to_string(c.shape.events) + ", model " +
                         std::to_string(static_cast<int>(kind)));
            std::vector<PlainMachine> quotients;
            for (unsigned int workers : {1u, 4u}) {
                WorkerCount const setting(workers);
                MachinePtr result =
                    StrongBisimulate(SemanticModel::from_kind(kind), input, IntNode(0)).apply(false, false, nullptr);
                ASSERT_NE(result, nullptr);
                auto* quotient = result->view_as_tabular_enumerated_machine();
                if (c.merges)
                    ASSERT_LT(quotient->state_count(), c.shape.states);
                else
                    ASSERT_GT(quotient->state_count(), 32768u);
                quotients.push_back(plain(*quotient, quotient->state_count()));
            }
            EXPECT_EQ(quotients[0].root, quotients[1].root);
            EXPECT_EQ(quotients[0].transitions, quotients[1].transitions);
            EXPECT_EQ(quotients[0].acceptances, quotients[1].acceptances);
            EXPECT_EQ(quotients[0].divergent, quotients[1].divergent);
        }
    }
}

} // namespace
} // namespace Corvane::Testing
