#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assertion_fixture.h"
#include "counting_machine.h"
#include "refinement/bfs_progress.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"
#include "task_log.h"

namespace Corvane::Testing {
namespace {

// An implementation whose root chooses internally among 40 states that refuse
// everything: against a SPEC process that always offers a, 40 failures in F,
// all at depth 1.
MachinePtr many_refusals()
{
    Lts lts;
    lts.states = 41;
    for (unsigned int s = 1; s <= 40; ++s)
        lts.transitions.push_back({0, TAU, s});
    lts.acceptances.assign(41, {{}});
    lts.acceptances[0].clear();
    return build(lts);
}
// A passing check of some size: each state i offers a to 2i + 1 and 2i + 2 (mod n).
MachinePtr wide(unsigned int states)
{
    Lts lts;
    lts.states = states;
    for (unsigned int s = 0; s < states; ++s) {
        lts.transitions.push_back({s, a, (2 * s + 1) % states});
        lts.transitions.push_back({s, a, (2 * s + 2) % states});
    }
    lts.acceptances.assign(states, {{a}});
    return build(lts);
}

// Opens the assertion's own canceller and records to the tests.
class ProbedRefinement : public RefinementAssertion {
public:
    using Assertion::internal_canceller;
    using Assertion::reconstructors;
    using RefinementAssertion::RefinementAssertion;
    // Cancelled after each reconstruction when set.
    Canceller* cancel_during_reconstruction = nullptr;

protected:
    std::unique_ptr<Counterexample> reconstruct_counterexample(Counterexample::Reconstructor& record,
                                                               Canceller* canceller) const override
    {
        auto counterexample = RefinementAssertion::reconstruct_counterexample(record, canceller);
        if (cancel_during_reconstruction != nullptr)
            cancel_during_reconstruction->cancel();
        return counterexample;
    }
};

boost::intrusive_ptr<ProbedRefinement> failing_check()
{
    return new ProbedRefinement(FailuresModel::instance(), offers_a(), many_refusals(), nullptr, nullptr);
}

std::unique_ptr<Counterexample::Reconstructor> record()
{
    return std::make_unique<TraceCounterexample::Reconstructor>(NodePair(IntNode(0), IntNode(0)));
}

// Records are kept in order of arrival up to the desired count; the search is
// cancelled when the last of them arrives; later ones stay with the caller.
TEST(EngineAssertion, KeepsTheDesiredNumberOfRecords)
{
    OptionSetting const desired("refinement.desired_counterexample_count", "3");
    auto assertion = failing_check();
    std::vector<Counterexample::Reconstructor*> sent;
    for (int i = 0; i < 5; ++i) {
        auto r = record();
        sent.push_back(r.get());
        assertion->add_counterexample(r);
        EXPECT_EQ(r == nullptr, i < 3) << "record " << i;
        EXPECT_EQ(assertion->internal_canceller().cancelled(), i >= 2) << "record " << i;
    }
    ASSERT_EQ(assertion->reconstructors().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(assertion->reconstructors()[i].get(), sent[i]);

    // From 8 threads at once: still exactly three.
    auto concurrent = failing_check();
    std::vector<std::thread> threads;
    std::atomic<unsigned int> kept{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 4; ++i) {
                auto r = record();
                concurrent->add_counterexample(r);
                kept += r == nullptr ? 1 : 0;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(kept.load(), 3u);
    EXPECT_EQ(concurrent->reconstructors().size(), 3u);
    EXPECT_TRUE(concurrent->internal_canceller().cancelled());
}

TEST(EngineAssertion, StopsAtTheDesiredNumberOfFailures)
{
    OptionSetting const workers("refinement.bfs.workers", "8");
    for (unsigned int desired : {1u, 3u}) {
        OptionSetting const count("refinement.desired_counterexample_count", std::to_string(desired));
        auto assertion = failing_check();
        assertion->execute(nullptr, nullptr);
        EXPECT_TRUE(assertion->executed());
        EXPECT_FALSE(assertion->passed());
        EXPECT_EQ(assertion->counterexamples().size(), desired);
        for (auto const& counterexample : assertion->counterexamples())
            EXPECT_EQ(counterexample->type(), 3u);
    }
}

TEST(EngineAssertion, RunsOnce)
{
    auto assertion = failing_check();
    EXPECT_EQ(assertion->progress(), nullptr);
    EXPECT_EQ(assertion->per_node_storage(), std::make_pair(0u, 0u));
    assertion->execute(nullptr, nullptr);
    ASSERT_EQ(assertion->counterexamples().size(), 1u);
    Counterexample const* first = assertion->counterexamples()[0].get();
    auto const before = assertion->progress();
    auto const again = assertion->progress();
    EXPECT_NE(before.get(), again.get());
    EXPECT_EQ(static_cast<BFSProgress const&>(*before).divergence_visited_states(), 0u);
    EXPECT_NE(assertion->per_node_storage(), std::make_pair(0u, 0u));
    assertion->execute(nullptr, nullptr);
    ASSERT_EQ(assertion->counterexamples().size(), 1u);
    EXPECT_EQ(assertion->counterexamples()[0].get(), first);
    EXPECT_EQ(static_cast<BFSProgress const&>(*assertion->progress()).visited_states(),
              static_cast<BFSProgress const&>(*before).visited_states());
}

// Cancelled by the caller before or during a run: nothing is kept, the
// assertion is not executed (so passed() means nothing) and runs again in full.
TEST(EngineAssertion, CancelledRunsKeepNothing)
{
    TaskLog const log;
    Canceller cancelled;
    cancelled.cancel();
    auto before = failing_check();
    before->execute(nullptr, &cancelled);
    EXPECT_FALSE(before->executed());
    EXPECT_TRUE(before->counterexamples().empty());
    EXPECT_TRUE(before->reconstructors().empty());
    ASSERT_EQ(log.checks().size(), 1u);
    ASSERT_FALSE(log.checks()[0].status_lines.empty());
    EXPECT_EQ(log.checks()[0].status_lines.back(), "Cancelled");
    EXPECT_TRUE(log.checks()[0].cancelled);
    Canceller fresh;
    before->execute(nullptr, &fresh);
    EXPECT_TRUE(before->executed());
    EXPECT_FALSE(before->passed());
    EXPECT_EQ(before->counterexamples().size(), 1u);

    OptionSetting const desired("refinement.desired_counterexample_count", "3");
    auto during = failing_check();
    Canceller canceller;
    during->cancel_during_reconstruction = &canceller;
    during->execute(nullptr, &canceller);
    EXPECT_FALSE(during->executed());
    EXPECT_TRUE(during->counterexamples().empty());
    EXPECT_TRUE(during->reconstructors().empty());
    EXPECT_TRUE(log.checks().back().cancelled);
}

// A deadlock check whose canceller fires once the explorer's first worker has its checker, while the
// other workers are still being made.
class CancelledWhileWorkersAreMade : public DeadlockFreeAssertion {
public:
    CancelledWhileWorkersAreMade(MachinePtr const& machine, Canceller& canceller)
        : DeadlockFreeAssertion(FailuresModel::instance(), machine, nullptr), canceller_(&canceller)
    {}

    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer& explorer) override
    {
        auto handler = DeadlockFreeAssertion::create_node_handler(explorer);
        if (canceller_ != nullptr)
            std::exchange(canceller_, nullptr)->cancel();
        return handler;
    }

private:
    Canceller* canceller_;
};

// The explorer whose set-up a cancellation stopped goes with the checkers it made: the next run, which
// reads the checkers' progress, must not meet them (AddressSanitizer sees it if it does).
TEST(EngineAssertion, AnExplorerCancelledInItsSetUpLeavesNoCheckerBehind)
{
    OptionSetting const workers("refinement.bfs.workers", "3");
    Canceller canceller;
    boost::intrusive_ptr<CancelledWhileWorkersAreMade> const check(
        new CancelledWhileWorkersAreMade(wide(16), canceller));
    check->execute(nullptr, &canceller);
    EXPECT_TRUE(canceller.cancelled());
    EXPECT_FALSE(check->executed());
    check->execute(nullptr, nullptr);
    EXPECT_TRUE(check->executed());
    EXPECT_TRUE(check->passed());
    auto const progress = check->progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(static_cast<BFSProgress const&>(*progress).divergence_visited_states(), 0u);
}

// Every kind of check runs under "Checking refinement" and reconstructs, also
// when nothing failed.
TEST(EngineAssertion, ReportsItsTask)
{
    TaskLog const log;
    MachinePtr const machine = wide(16);
    AssertionPtr const checks[] = {
        new RefinementAssertion(TracesModel::instance(), offers_a(), machine, nullptr, nullptr),
        new DeadlockFreeAssertion(FailuresModel::instance(), machine, nullptr),
        new DivergenceFreeAssertion(FailuresDivergencesModel::instance(), machine, nullptr),
    };
    for (auto const& check : checks) {
        check->execute(nullptr, nullptr);
        EXPECT_TRUE(check->passed());
    }
    auto const records = log.checks();
    ASSERT_EQ(records.size(), 3u);
    for (auto const& record : records) {
        ASSERT_FALSE(record.status_lines.empty());
        EXPECT_EQ(record.status_lines.back(), "Reconstructing counterexamples");
        EXPECT_TRUE(record.finished);
        EXPECT_FALSE(record.cancelled);
    }
}

// progress() polled from another thread throughout a run (the divergence
// check's searches included): live snapshots during it, a copy of the final
// one after it.
TEST(EngineAssertion, ProgressCanBePolledDuringARun)
{
    OptionSetting const workers("refinement.bfs.workers", "4");
    MachinePtr const machine = wide(20000);
    AssertionPtr const checks[] = {
        new DeadlockFreeAssertion(FailuresModel::instance(), machine, nullptr),
        new DivergenceFreeAssertion(FailuresDivergencesModel::instance(), machine, nullptr),
    };
    for (auto const& assertion : checks) {
        std::atomic<bool> done{false};
        unsigned long live = 0;
        std::thread poller([&] {
            while (!done.load()) {
                if (auto progress = assertion->progress())
                    live = std::max<unsigned long>(live, static_cast<BFSProgress const&>(*progress).visited_states());
                std::this_thread::yield();
            }
        });
        assertion->execute(nullptr, nullptr);
        done = true;
        poller.join();
        EXPECT_TRUE(assertion->passed());
        auto const final_progress = assertion->progress();
        EXPECT_EQ(static_cast<BFSProgress const&>(*final_progress).visited_states(), 20000u);
        EXPECT_EQ(static_cast<BFSProgress const&>(*final_progress).divergence_visited_states(), 0u);
        EXPECT_LE(live, 20000u);
    }
}

// An accessor that throws on a worker: execute rethrows on the caller's
// thread, the assertion is not executed, and destroying it finishes its task
// as cancelled.
TEST(EngineAssertion, RethrowsAFailureOfAWorker)
{
    TaskLog const log;
    OptionSetting const workers("refinement.bfs.workers", "4");
    boost::intrusive_ptr<CountingMachine> machine(new CountingMachine(wide(5000)));
    machine->counts.throw_at = 1000;
    boost::intrusive_ptr<DeadlockFreeAssertion> assertion(
        new DeadlockFreeAssertion(FailuresModel::instance(), machine, nullptr));
    EXPECT_THROW(assertion->execute(nullptr, nullptr), AccessorFailure);
    EXPECT_FALSE(assertion->executed());
    ASSERT_EQ(log.checks().size(), 1u);
    EXPECT_FALSE(log.checks()[0].finished);
    assertion.reset();
    ASSERT_EQ(log.checks().size(), 1u);
    EXPECT_TRUE(log.checks()[0].finished);
    EXPECT_TRUE(log.checks()[0].cancelled);
}

// Compact copies are explored in T and F, never in FD, and never when none
// can be made; counterexamples name the machines as supplied (the
// differential tests replay them there).
TEST(EngineAssertion, CompactsMachinesOutsideFailuresDivergences)
{
    MachinePtr const specification = offers_a();
    MachinePtr const implementation = many_refusals();
    for (auto kind : {SemanticModel::traces, SemanticModel::failures, SemanticModel::failures_divergences}) {
        SCOPED_TRACE(kind);
        bool const compacted = kind != SemanticModel::failures_divergences;
        RefinementAssertion const refinement(SemanticModel::from_kind(kind), specification, implementation, nullptr,
                                             nullptr);
        EXPECT_EQ(refinement.explored_specification() != specification, compacted);
        EXPECT_EQ(refinement.explored_implementation() != implementation, compacted);
        EXPECT_EQ(refinement.specification(), specification);
    }
    MachinePtr const uncopyable(new CountingMachine(implementation));
    RefinementAssertion const kept(TracesModel::instance(), specification, uncopyable, nullptr, nullptr);
    EXPECT_EQ(kept.explored_specification(), specification);
    EXPECT_EQ(kept.explored_implementation(), uncopyable);
}

} // namespace
} // namespace Corvane::Testing
