// The failures-divergences check that searches for divergence only where a
// cycle of internal moves closes (deferred divergences), against the check
// that searches every implementation state, and the end of its first run at
// the first failure.

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../high_level_machines/random_networks.h"
#include "../support/random_cases.h"
#include "assertion_fixture.h"
#include "counting_machine.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/parallel_divergence_checker.h"
#include "refinement/refinement_assertion.h"
#include "refinement/structural_divergences.h"
#include "runtime/job_scheduler.h"

// Fewer cases in the usual run; the long run defines more.
#ifndef DEFERRED_DIVERGENCE_NETWORKS
#define DEFERRED_DIVERGENCE_NETWORKS 150
#endif

namespace Corvane {
namespace {

using namespace Corvane::Testing;

// Refuses and does anything on events 2 to 5, without diverging: a network
// refines it in the failures-divergences model exactly when it cannot diverge.
MachinePtr chaos()
{
    Lts lts{1, {}, {{{}}}, {}};
    for (unsigned int event = 2; event <= 5; ++event)
        lts.transitions.push_back({0, event, 0});
    return build(lts);
}

struct Outcome {
    bool passed = false;
    unsigned int type = 0;
    // The visible events of the implementation's trace: the searches for a
    // divergence's path take internal moves in a random order.
    std::vector<unsigned int> trace;
};

// The check for one counterexample (deferred divergences where they apply),
// or for two, which searches every state as the check always did.
Outcome check(MachinePtr const& specification, MachinePtr const& implementation, int counterexamples)
{
    SemanticModel const& model = SemanticModel::from_kind(SemanticModel::failures_divergences);
    boost::intrusive_ptr<RefinementAssertion> assertion(
        new RefinementAssertion(model, specification, implementation, nullptr, nullptr));
    assertion->set_desired_counterexamples(counterexamples);
    assertion->execute(nullptr, nullptr);
    EXPECT_TRUE(assertion->executed());
    Outcome outcome;
    outcome.passed = assertion->passed();
    EXPECT_EQ(assertion->counterexamples().empty(), outcome.passed);
    if (!outcome.passed) {
        auto const& first = static_cast<RefinementCounterexample const&>(*assertion->counterexamples().front());
        outcome.type = first.type();
        for (unsigned int event : first.implementation_behaviour().trace())
            if (event != TAU)
                outcome.trace.push_back(event);
        expect_replays(first.implementation_behaviour(), implementation);
    }
    return outcome;
}

// Random networks (hiding, renaming, restarts, formats, nesting, lazy leaves)
// against CHAOS, which only divergence fails, and against random SPEC
// processes, with one, two and four workers: the verdict is that of the
// check that searches every state, and with one worker, whose run is the
// same every time, so is the counterexample's type and visible trace. The structure of most networks
// leaves their divergences undecided, where the deferral applies.
TEST(DeferredDivergences, VerdictsOfRandomNetworksAreThoseOfTheSearchAtEveryState)
{
    unsigned int const cases = random_cases(DEFERRED_DIVERGENCE_NETWORKS, 30);
    std::mt19937 random(97);
    MachinePtr const anything = chaos();
    SemanticModel const& model = SemanticModel::from_kind(SemanticModel::failures_divergences);
    unsigned int deferred = 0, diverging = 0, passing = 0;
    for (char const* workers : {"1", "2", "4"}) {
        OptionSetting const setting("refinement.bfs.workers", workers);
        for (unsigned int seed = 1; seed <= cases; ++seed) {
            SCOPED_TRACE(std::string("workers ") + workers + ", seed " + std::to_string(seed));
            std::shared_ptr<Spec> network = NetworkGenerator(seed).network();
            MachinePtr const implementation = build_machine(*network, seed % 3 == 0);
            ParallelExecution::JobScheduler scheduler(1, nullptr);
            implementation->view_as_high_level_machine()->compile(nullptr, &scheduler);
            StructuralDivergences::Kind const kind = implementation->divergence_checker().structure(nullptr)->kind();
            bool const applies =
                kind == StructuralDivergences::Kind::unknown || kind == StructuralDivergences::Kind::by_state;
            MachinePtr const specification =
                seed % 4 == 3 ? normalised(build(random_lts(random, 4, false, 5)), model) : anything;
            Outcome const expected = check(specification, implementation, 2);
            Outcome const found = check(specification, implementation, 1);
            ASSERT_EQ(found.passed, expected.passed);
            if (std::string(workers) == "1" && !expected.passed) {
                EXPECT_EQ(found.type, expected.type);
                EXPECT_EQ(found.trace, expected.trace);
            }
            deferred += applies;
            diverging += applies && expected.type == 5;
            passing += applies && expected.passed;
        }
    }
    std::printf("%u deferred checks, %u of them failing by divergence, %u passing\n", deferred, diverging, passing);
    // Both sides are reached where the deferral applies.
    EXPECT_GT(deferred, cases);
    EXPECT_GT(diverging, cases / 4);
    EXPECT_GT(passing, cases / 4);
}

// The machine renumbered into ten times as many states (the rest
// unreachable), the root kept: pairs that differ in the implementation's state
// then differ beyond their last byte, and so go to various workers.
Lts spread(Lts const& lts, std::mt19937& random)
{
    std::vector<unsigned int> numbers(10 * lts.states - 1);
    std::iota(numbers.begin(), numbers.end(), 1u);
    std::shuffle(numbers.begin(), numbers.end(), random);
    numbers.insert(numbers.begin(), 0u);
    Lts spread{10 * lts.states, {}, {}, {}};
    for (auto const& t : lts.transitions)
        spread.transitions.push_back({numbers[t.source], t.event, numbers[t.target]});
    spread.acceptances.resize(spread.states, {{}});
    for (unsigned int s = 0; s < lts.states; ++s) {
        spread.acceptances[numbers[s]] = lts.acceptances[s];
        if (lts.marked.count(s) != 0)
            spread.marked.insert(numbers[s]);
    }
    return spread;
}

// Random explicit implementations, most with a cycle of internal moves
// (of one to six states) or a divergence mark placed at random, behind a
// machine that hides their structure (so every state is undecided), against
// random SPEC processes and CHAOS, with one, two and four workers: the
// verdict and the kind of counterexample are the reference's, found breadth
// first at every pair. Their few internal moves leave a cycle's closing move
// the only one to a state met before, wherever it is owned.
TEST(DeferredDivergences, VerdictsOfRandomMachinesAreTheReferences)
{
    unsigned int const cases = random_cases(DEFERRED_DIVERGENCE_NETWORKS, 30);
    std::mt19937 random(197);
    SemanticModel const& model = SemanticModel::from_kind(SemanticModel::failures_divergences);
    Lts const anything{1, {{0, a, 0}, {0, b, 0}, {0, c, 0}}, {{{}}}, {}};
    unsigned int diverging = 0, passing = 0;
    for (char const* workers : {"1", "2", "4"}) {
        OptionSetting const setting("refinement.bfs.workers", workers);
        for (unsigned int seed = 1; seed <= cases; ++seed) {
            SCOPED_TRACE(std::string("workers ") + workers + ", seed " + std::to_string(seed));
            Lts implementation = random_lts(random, 40, false);
            auto const any_state = [&] { return static_cast<unsigned int>(random() % implementation.states); };
            if (seed % 5 == 0) {
                implementation.marked.insert(any_state());
            } else if (seed % 5 != 1) {
                unsigned int const first = any_state();
                unsigned int source = first;
                for (unsigned int length = 1 + static_cast<unsigned int>(random() % 6); length > 1; --length) {
                    unsigned int const target = any_state();
                    implementation.transitions.push_back({source, TAU, target});
                    source = target;
                }
                implementation.transitions.push_back({source, TAU, first});
            }
            for (unsigned int s = 0; s < implementation.states; ++s)
                if (!implementation.stable(s))
                    implementation.acceptances[s].clear();
            implementation = spread(implementation, random);
            Lts const specification = seed % 3 == 0 ? random_lts(random, 4, false) : anything;
            MachinePtr const machine(new CountingMachine(build(implementation)));
            Outcome const found = check(normalised(build(specification), model), machine, 1);
            ReferenceVerdict const reference =
                reference_refinement(specification, implementation, SemanticModel::failures_divergences);
            ASSERT_EQ(found.passed, reference.refines);
            if (!found.passed) {
                EXPECT_EQ(reference.types.count(found.type), 1u) << "type " << found.type;
            }
            diverging += reference.types.count(5) != 0;
            passing += reference.refines;
        }
    }
    std::printf("%u failing by divergence, %u passing\n", diverging, passing);
    EXPECT_GT(diverging, cases / 2);
    EXPECT_GT(passing, cases / 2);
}

// A divergence two events from the root, beside a long chain of visible
// events: the deferred run meets the cycle within a few plies and ends there,
// as a run that searches every state would, rather than after the chain.
// Counted in the implementation states that any accessor set up.
TEST(DeferredDivergences, DivergenceBesideALongChainEndsTheFirstRunWithinAFewPlies)
{
    constexpr unsigned int chain = 2000;
    // 0 -b-> 1 -tau-> 2 -tau-> 1; 0 -a-> 3 -a-> 4 ... along the chain.
    Lts lts{chain + 3, {{0, b, 1}, {1, TAU, 2}, {2, TAU, 1}, {0, a, 3}}, {}, {}};
    for (unsigned int s = 3; s < chain + 2; ++s)
        lts.transitions.push_back({s, a, s + 1});
    lts.acceptances.resize(lts.states);
    for (unsigned int s = 0; s < lts.states; ++s)
        if (lts.stable(s))
            lts.acceptances[s] = {lts.initials(s)};
    SemanticModel const& model = SemanticModel::from_kind(SemanticModel::failures_divergences);
    MachinePtr const specification = normalised(build(Lts{1, {{0, a, 0}, {0, b, 0}}, {{{}}}, {}}), model);
    for (char const* workers : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string("workers ") + workers);
        OptionSetting const setting("refinement.bfs.workers", workers);
        boost::intrusive_ptr<CountingMachine> implementation(new CountingMachine(build(lts)));
        ASSERT_EQ(implementation->divergence_checker().structure(nullptr)->kind(),
                  StructuralDivergences::Kind::unknown);
        Outcome const outcome = check(specification, implementation, 1);
        EXPECT_FALSE(outcome.passed);
        EXPECT_EQ(outcome.type, 5u);
        // Both runs a few plies deep, with each worker's divergence search: far short of the chain.
        EXPECT_LT(implementation->counts.setup_for_node.load(), 100u);
    }
}

} // namespace
} // namespace Corvane
