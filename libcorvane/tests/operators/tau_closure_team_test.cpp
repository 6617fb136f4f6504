#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lts/events.h"
#include "lts/operators/tau_closure_team.h"
#include "lts/operators/tau_targets.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

using TauTransition = TabularEnumeratedMachine::CompactTransition;

// A table in the form of a tabular machine's: each state's transitions
// sorted by event, tau (1) first, then visible events.
struct TauTable {
    std::vector<unsigned int> offsets{0};
    std::vector<TauTransition> transitions;

    unsigned int states() const { return static_cast<unsigned int>(offsets.size() - 1); }
    std::size_t words() const { return states() / 64 + 1; }

    // Rows given as tau targets, each followed by a visible transition.
    static TauTable of(std::vector<std::vector<unsigned int>> const& taus)
    {
        TauTable table;
        for (unsigned int s = 0; s < taus.size(); ++s) {
            std::vector<unsigned int> targets = taus[s];
            std::sort(targets.begin(), targets.end());
            targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
            for (unsigned int target : targets)
                table.transitions.push_back({TAU, target});
            table.transitions.push_back({TAU + 1 + s % 3, s});
            table.offsets.push_back(static_cast<unsigned int>(table.transitions.size()));
        }
        return table;
    }
};

// A table whose tau transitions run forward or backward a few states at a
// time, jump anywhere now and then, or stop.
TauTable random_table(std::mt19937& random, unsigned int states)
{
    unsigned int const stops = 2 + static_cast<unsigned int>(random() % 40);
    unsigned int const jumps = 5 + static_cast<unsigned int>(random() % 300);
    bool const backward = random() % 2 == 0;
    std::vector<std::vector<unsigned int>> taus(states);
    for (unsigned int s = 0; s < states; ++s) {
        if (random() % stops != 0)
            for (unsigned int k = 1 + static_cast<unsigned int>(random() % 3); k > 0; --k) {
                unsigned int const step = 1 + static_cast<unsigned int>(random() % 70);
                taus[s].push_back(backward ? (s + states - step % states) % states : (s + step) % states);
            }
        if (random() % jumps == 0)
            taus[s].push_back(static_cast<unsigned int>(random() % states));
    }
    return TauTable::of(taus);
}

// The closure by breadth-first search.
std::vector<unsigned int> searched_closure(TauTable const& table, std::vector<unsigned int> const& seeds)
{
    std::vector<bool> seen(table.states(), false);
    std::vector<unsigned int> closure;
    for (unsigned int seed : seeds)
        if (!seen[seed]) {
            seen[seed] = true;
            closure.push_back(seed);
        }
    for (std::size_t next = 0; next < closure.size(); ++next)
        for (unsigned int i = table.offsets[closure[next]]; i < table.offsets[closure[next] + 1]; ++i)
            if (table.transitions[i].event == TAU && !seen[table.transitions[i].target]) {
                seen[table.transitions[i].target] = true;
                closure.push_back(table.transitions[i].target);
            }
    std::sort(closure.begin(), closure.end());
    return closure;
}

struct TeamRun {
    bool completed;
    std::vector<unsigned int> closure;
    TauClosureTeamWork work;
};

// The team's closure from the seeds, after the first `followed` states of a
// breadth-first search from them have been followed on one thread, as a
// closure handed over part way. The marks must be clear at the end.
TeamRun team_closure(TauTable const& table, std::vector<unsigned int> const& seeds, std::size_t followed,
                 unsigned int workers, Canceller* canceller = nullptr, std::function<void()> on_poll = {})
{
    std::vector<std::uint64_t> marks(table.words(), 0);
    std::vector<std::uint64_t> follows(table.words(), 0);
    std::size_t low = table.words();
    std::size_t high = 0;
    std::vector<unsigned int> found;
    auto const mark = [&](unsigned int state) {
        if ((marks[state / 64] >> (state % 64) & 1) != 0)
            return;
        marks[state / 64] |= std::uint64_t{1} << (state % 64);
        low = std::min<std::size_t>(low, state / 64);
        high = std::max<std::size_t>(high, state / 64);
        found.push_back(state);
    };
    for (unsigned int seed : seeds)
        mark(seed);
    for (std::size_t next = 0; next < followed && next < found.size(); ++next) {
        unsigned int const state = found[next];
        follows[state / 64] |= std::uint64_t{1} << (state % 64);
        for (unsigned int i = table.offsets[state]; i < table.offsets[state + 1]; ++i)
            if (table.transitions[i].event == TAU)
                mark(table.transitions[i].target);
    }
    TeamRun run;
    run.work.on_poll = std::move(on_poll);
    run.closure = {12345};
    TauTargets const taus(table.transitions.data(), table.offsets.data(), table.states(), workers);
    TauClosureTeamThreads threads(workers);
    run.completed = complete_tau_closure_together(taus.offsets(), taus.targets(), marks.data(), follows.data(),
                                                  table.words(), low, high, threads, canceller, run.closure,
                                                  &run.work);
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](std::uint64_t w) { return w == 0; }));
    EXPECT_TRUE(std::all_of(follows.begin(), follows.end(), [](std::uint64_t w) { return w == 0; }));
    return run;
}

// Random tables of up to a few thousand states whose tau transitions run
// forward and backward a few states at a time, jump anywhere now and then,
// or stop: with one, two and four workers, from seeds with nothing followed
// and handed over part way, the team's closure is the search's, and each of
// its states not followed before is followed once.
TEST(TauClosureTeam, ClosuresAreThoseOfASearch)
{
    std::mt19937 random(9901);
    std::size_t largest = 0;
    for (int round = 0; round < 300; ++round) {
        auto const states = 1 + static_cast<unsigned int>(random() % (round % 10 == 0 ? 20000 : 3000));
        TauTable const table = random_table(random, states);
        std::vector<unsigned int> seeds(1 + random() % 20);
        for (unsigned int& seed : seeds)
            seed = static_cast<unsigned int>(random() % states);
        std::vector<unsigned int> const expected = searched_closure(table, seeds);
        largest = std::max(largest, expected.size());
        std::size_t const followed = random() % 3 == 0 ? 0 : random() % (expected.size() + 1);
        for (unsigned int workers : {1u, 2u, 4u}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(states) + " states, " +
                         std::to_string(followed) + " followed, " + std::to_string(workers) + " workers");
            TeamRun const run = team_closure(table, seeds, followed, workers);
            ASSERT_TRUE(run.completed);
            ASSERT_EQ(run.closure, expected);
            ASSERT_EQ(run.work.expansions, expected.size() - std::min(followed, expected.size()));
        }
    }
    EXPECT_GT(largest, std::size_t{5000});
}

// Runs of tau transitions against the order of the table and along it, and
// a broad graph where every worker meets every other's states: each state is
// followed once, and the marks are swept once, word by word, however the
// run goes.
TEST(TauClosureTeam, EachStateIsFollowedOnceAndTheMarksSweptOnce)
{
    constexpr unsigned int states = 1u << 20;
    std::mt19937 random(4409);
    struct Case {
        char const* name;
        std::vector<std::vector<unsigned int>> taus;
        unsigned int seed;
    };
    std::vector<Case> cases(3);
    cases[0] = {"descending chain", std::vector<std::vector<unsigned int>>(states), states - 1};
    cases[1] = {"ascending chain", std::vector<std::vector<unsigned int>>(states), 0};
    cases[2] = {"broad graph", std::vector<std::vector<unsigned int>>(states), 0};
    for (unsigned int s = 0; s < states; ++s) {
        if (s > 0)
            cases[0].taus[s].push_back(s - 1);
        if (s + 1 < states)
            cases[1].taus[s].push_back(s + 1);
        cases[2].taus[s] = {(s + 1) % states, static_cast<unsigned int>(random() % states),
                            static_cast<unsigned int>(random() % states), static_cast<unsigned int>(random() % states)};
    }
    for (Case const& c : cases) {
        TauTable const table = TauTable::of(c.taus);
        for (unsigned int workers : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
            TeamRun const run = team_closure(table, {c.seed}, 0, workers);
            ASSERT_TRUE(run.completed);
            ASSERT_EQ(run.closure.size(), std::size_t{states});
            EXPECT_TRUE(std::is_sorted(run.closure.begin(), run.closure.end()));
            EXPECT_EQ(run.work.expansions, std::uint64_t{states});
            EXPECT_EQ(run.work.words_swept, table.words());
            // Only the words that hold marks are read off.
            EXPECT_EQ(run.work.words_read, std::uint64_t{(states + 63) / 64});
        }
    }
}

// A team cancelled at a look at the canceller, at the first or part way
// through the closure, stops at each worker's next look and gives no closure;
// each worker looks once in every few thousand states it follows, not at
// each.
TEST(TauClosureTeam, CancelledTeamStopsSoonWithoutAClosure)
{
    constexpr unsigned int states = 1u << 20;
    // States each worker follows between looks at the canceller, as in the team.
    constexpr std::uint64_t poll_interval = 4096;
    std::vector<std::vector<unsigned int>> taus(states);
    for (unsigned int s = 0; s < states; ++s)
        taus[s] = {(s + 1) % states, (s * 7 + 3) % states};
    TauTable const table = TauTable::of(taus);
    for (unsigned int workers : {1u, 4u})
        for (std::uint64_t const cancel_at : {std::uint64_t{1}, std::uint64_t{5} * workers}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, cancelled at look " + std::to_string(cancel_at));
            Canceller canceller;
            std::atomic<std::uint64_t> polls{0};
            // Looks that find the canceller cancelled: each worker stops at the first.
            std::atomic<std::uint64_t> late_polls{0};
            TeamRun const run = team_closure(table, {0}, 0, workers, &canceller, [&] {
                if (canceller.cancelled())
                    late_polls.fetch_add(1);
                if (polls.fetch_add(1) + 1 == cancel_at)
                    canceller.cancel();
            });
            EXPECT_FALSE(run.completed);
            EXPECT_TRUE(run.closure.empty());
            EXPECT_LE(late_polls.load(), workers - 1);
            EXPECT_LE(run.work.expansions, polls.load() * poll_interval);
            if (cancel_at > workers) {
                EXPECT_GE(run.work.expansions, (cancel_at - workers) * poll_interval);
            }
        }
}

// The closure of the seeds by tau_closure_together on the given threads,
// with the team's work; the marks must be clear at the end, however it ends.
TeamRun seeded_closure(TauTable const& table, TauTargets const& taus, std::vector<unsigned int> const& seeds,
                       TauClosureTeamThreads& threads, Canceller* canceller = nullptr,
                       std::function<void()> on_poll = {})
{
    std::vector<std::uint64_t> marks(table.words(), 0);
    std::vector<std::uint64_t> follows(table.words(), 0);
    TeamRun run;
    run.work.on_poll = std::move(on_poll);
    run.closure = {12345};
    auto const clear = [&] {
        EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](std::uint64_t w) { return w == 0; }));
        EXPECT_TRUE(std::all_of(follows.begin(), follows.end(), [](std::uint64_t w) { return w == 0; }));
    };
    try {
        run.completed = tau_closure_together(taus.offsets(), taus.targets(), marks.data(), follows.data(),
                                             table.words(), seeds.data(), seeds.data() + seeds.size(), threads,
                                             canceller, run.closure, &run.work);
    } catch (...) {
        clear();
        throw;
    }
    clear();
    return run;
}

// Random tables as above, from seeds with repeats (up to three times as many
// as the states, so that the largest are marked in several parts), each team
// on threads kept from one closure to the next, among them closures
// cancelled and closures failing on a worker: each closure is the search's,
// with each of its states followed once; a cancelled one is empty and a
// failing one throws, and neither leaves a mark for the next.
TEST(TauClosureTeam, ClosuresFromSeedsOnKeptThreadsAreThoseOfASearch)
{
    std::mt19937 random(5807);
    TauClosureTeamThreads one(1);
    TauClosureTeamThreads two(2);
    TauClosureTeamThreads four(4);
    std::size_t most_seeds = 0;
    for (int round = 0; round < 120; ++round) {
        auto const states = 1 + static_cast<unsigned int>(random() % (round % 10 == 0 ? 20000 : 3000));
        TauTable const table = random_table(random, states);
        std::vector<unsigned int> seeds(1 + random() % (round % 10 == 0 ? 3 * states : 20));
        for (unsigned int& seed : seeds)
            seed = static_cast<unsigned int>(random() % states);
        most_seeds = std::max(most_seeds, seeds.size());
        std::vector<unsigned int> const expected = searched_closure(table, seeds);
        for (TauClosureTeamThreads* threads : {&one, &two, &four}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(states) + " states, " +
                         std::to_string(seeds.size()) + " seeds, " + std::to_string(threads->workers()) +
                         " workers");
            TauTargets const taus(table.transitions.data(), table.offsets.data(), table.states(), threads->workers());
            if (round % 7 == 3) {
                Canceller canceller;
                canceller.cancel();
                TeamRun const cancelled = seeded_closure(table, taus, seeds, *threads, &canceller);
                EXPECT_FALSE(cancelled.completed);
                EXPECT_TRUE(cancelled.closure.empty());
            }
            if (round % 7 == 5) {
                std::atomic<int> polls{0};
                EXPECT_THROW(seeded_closure(table, taus, seeds, *threads, nullptr,
                                            [&] {
                                                if (polls.fetch_add(1) == 0)
                                                    throw std::runtime_error("worker failed");
                                            }),
                             std::runtime_error);
            }
            TeamRun const run = seeded_closure(table, taus, seeds, *threads);
            ASSERT_TRUE(run.completed);
            ASSERT_EQ(run.closure, expected);
            ASSERT_EQ(run.work.expansions, expected.size());
        }
    }
    EXPECT_GT(most_seeds, std::size_t{2 * 16384});
}

// Parts from one to more than the workers, on threads kept from run to run:
// part 0 runs on the calling thread and each other part on a thread of its
// own, the same in every run; every part runs once however many fail, and
// the first failure is thrown afterwards, the threads serving the next runs.
TEST(TauClosureTeamThreads, EachPartRunsOnceOnAThreadKeptFromRunToRun)
{
    constexpr unsigned int workers = 4;
    TauClosureTeamThreads threads(workers);
    std::vector<std::thread::id> first_threads(workers);
    for (int run = 0; run < 30; ++run) {
        unsigned int const parts = 1 + static_cast<unsigned int>(run % (workers + 2));
        unsigned int const ran = std::min(parts, workers);
        SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(parts) + " parts");
        std::vector<std::atomic<int>> calls(workers);
        std::vector<std::thread::id> ids(workers);
        bool const failing = run % 4 == 3;
        auto const work = [&](unsigned int part) {
            ASSERT_LT(part, workers);
            calls[part].fetch_add(1);
            ids[part] = std::this_thread::get_id();
            if (failing && part + 2 >= ran)
                throw std::runtime_error("part " + std::to_string(part));
        };
        if (failing) {
            try {
                threads.run(parts, work);
                ADD_FAILURE() << "no failure thrown";
            } catch (std::runtime_error const& failure) {
                // The last two parts failed (the only one, of one): the first of them is thrown.
                EXPECT_EQ(std::string(failure.what()), "part " + std::to_string(std::max(ran, 2u) - 2));
            }
        } else {
            threads.run(parts, work);
        }
        for (unsigned int part = 0; part < workers; ++part)
            EXPECT_EQ(calls[part].load(), part < ran ? 1 : 0) << "part " << part;
        EXPECT_EQ(ids[0], std::this_thread::get_id());
        for (unsigned int part = 1; part < ran; ++part) {
            EXPECT_NE(ids[part], std::this_thread::get_id());
            if (first_threads[part] == std::thread::id())
                first_threads[part] = ids[part];
            EXPECT_EQ(ids[part], first_threads[part]) << "part " << part;
        }
    }
    EXPECT_EQ(std::set<std::thread::id>(first_threads.begin() + 1, first_threads.end()).size(), workers - 1);
}

// Random tables with rows that hold events below tau, tau and above it in
// any mix (or nothing), some large enough to be read in several parts, and
// some without tau at all: each state's tau targets are those of its row, in
// the row's order, and a table without tau keeps nothing.
TEST(TauTargets, EachStatesTargetsAreItsRowsTauTransitions)
{
    std::mt19937 random(4417);
    for (int round = 0; round < 80; ++round) {
        auto const states = static_cast<unsigned int>(round % 20 == 19 ? 150000 + random() % 150000 : random() % 300);
        // Every fourth round has no tau transition, and one large one.
        bool const without_tau = round % 4 == 1 || round == 59;
        std::vector<unsigned int> offsets{0};
        std::vector<TauTransition> transitions;
        bool any_tau = false;
        for (unsigned int s = 0; s < states; ++s) {
            std::vector<TauTransition> row(random() % 6);
            for (TauTransition& transition : row) {
                auto event = static_cast<unsigned int>(random() % 4);
                if (without_tau && event == TAU)
                    event = 3;
                any_tau = any_tau || event == TAU;
                transition = {event, static_cast<unsigned int>(random() % states)};
            }
            std::sort(row.begin(), row.end(), [](auto const& x, auto const& y) { return x.event < y.event; });
            transitions.insert(transitions.end(), row.begin(), row.end());
            offsets.push_back(static_cast<unsigned int>(transitions.size()));
        }
        for (unsigned int threads : {1u, 3u, 8u}) {
            TauTargets const taus(transitions.data(), offsets.data(), states, threads);
            ASSERT_EQ(taus.empty(), !any_tau) << "round " << round << ", " << threads << " threads";
            if (taus.empty()) {
                EXPECT_EQ(taus.offsets(), nullptr);
                continue;
            }
            ASSERT_EQ(taus.offsets()[0], 0u);
            for (unsigned int s = 0; s < states; ++s) {
                std::vector<unsigned int> expected;
                for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i)
                    if (transitions[i].event == TAU)
                        expected.push_back(transitions[i].target);
                ASSERT_EQ(std::vector<unsigned int>(taus.begin(s), taus.end(s)), expected)
                    << "round " << round << ", state " << s << ", " << threads << " threads";
            }
        }
    }
}

} // namespace
} // namespace Corvane::Testing
