/*
 * Compresses random machines, runs real checks over the results and verifies that each
 * counterexample divides back into a behaviour of the uncompressed source. Each round draws a
 * source, plain or labelled, picks a compression and one of five checks, then passes the
 * counterexamples found to expect_matches. That function acts as an independent judge: it replays
 * the child on the source and compares its visible events and kind with the parent's. A tally per
 * check ensures that passing rounds, which leave nothing to divide, do not make up the whole test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_replay.h"
#include "../support/behaviour_text.h"
#include "../support/random_cases.h"
#include "counterexample_fixtures.h"
#include "lts/enumerated_machine_divergences.h"
#include "lts/events.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/operators/bisimulate.h"
#include "lts/operators/delay_bisimulate.h"
#include "lts/operators/diamond.h"
#include "lts/operators/normalise.h"
#include "lts/operators/wrapped_anti_refinement_machine.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"
#include "runtime/options.h"

namespace Corvane::Testing {
namespace {

constexpr unsigned int sources = random_cases(300, 100);

// Whether the state lies on a cycle of taus.
bool on_tau_cycle(Machine const& machine, unsigned int state)
{
    // The start state is left out of reached, so it is recognised when a tau leads back to it.
    // Merely leading into a cycle does not count: with taus 0 to 1 and 1 to 1, state 1 is on a
    // cycle and state 0 is not.
    std::set<unsigned int> reached;
    std::vector<unsigned int> pending{state};
    while (!pending.empty()) {
        unsigned int const next = pending.back();
        pending.pop_back();
        for (auto const& target : machine.afters(IntNode(next), TAU)) {
            if (state_of(*target) == state)
                return true;
            if (reached.insert(state_of(*target)).second)
                pending.push_back(state_of(*target));
        }
    }
    return false;
}

// A random machine (see random_machine) with explicit labels: each stable
// state gets one or two minimal acceptances within its initials, and about one
// state in six is marked divergent. Marks alone say what diverges, so every
// state on a cycle of taus is marked too.
MachinePtr random_labelled_machine(std::mt19937& random, unsigned int max_states)
{
    // Serves as a template only: its states and transitions are copied into a machine type that
    // can carry labels.
    auto const shape = random_machine(random, max_states);
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> machine(new EnumeratedMachineWithDivergences());
    unsigned int const states = shape->state_count();
    // All nodes come first, since a transition may lead to a state with a higher number.
    for (unsigned int s = 0; s < states; ++s)
        machine->create_node();
    for (unsigned int s = 0; s < states; ++s) {
        BitSet const initials = shape->initials(IntNode(s));
        for (unsigned int event : initials)
            for (auto const& target : shape->afters(IntNode(s), event))
                machine->add_transition(s, event, state_of(*target));
        // The random draw stands on the left so that it happens for each state, whether or not the
        // state is on a tau cycle.
        if (random() % 6 == 0 || on_tau_cycle(*shape, s))
            machine->mark_as_divergent(s);
        EnumeratedMachineWithDivergences::AcceptanceList sets;
        // States with a tau are unstable and keep an empty list of acceptances.
        if (!initials.member(TAU))
            for (unsigned int k = 1 + random() % 2; k > 0; --k) {
                sets.emplace_back(new BitSet());
                // Each initial is kept with even odds, so a set can come out empty, which
                // describes a state that may refuse everything.
                for (unsigned int event : initials)
                    if (random() % 2 == 0)
                        sets.back()->insert(event);
            }
        // Two sets are both minimal only if neither contains the other. For {a, b} and {a}, or for
        // two equal sets, the second is dropped; the one that remains is trivially minimal.
        if (sets.size() == 2 && (sets[0]->subseteq(*sets[1]) || sets[1]->subseteq(*sets[0])))
            sets.pop_back();
        machine->add_min_acceptances(s, sets);
    }
    machine->finalise();
    return machine;
}

// The compressions that keep no node map, applied with node maps off so that
// the result divides by search.
MachinePtr compressed(unsigned int which, SemanticModel const& model, MachinePtr const& source, std::string& name)
{
    // Takes state 0 as the root of the source, so sources must be numbered that way.
    IntNode const root(0);
    std::unique_ptr<Operator> compression;
    switch (which) {
    case 0:
        name = "normalisation";
        compression = std::make_unique<Normalise>(model, source, root);
        break;
    case 1:
        name = "strong bisimulation";
        compression = std::make_unique<StrongBisimulate>(model, source, root);
        break;
    case 2:
        name = "delay bisimulation";
        compression = std::make_unique<DelayBisimulate>(model, source, root);
        break;
    case 3:
        name = "weak bisimulation";
        compression = std::make_unique<WeakBisimulate>(model, source, root);
        break;
    case 4:
        name = "diamond elimination";
        compression = std::make_unique<Diamond>(model, source, root, false);
        break;
    default:
        name = "factored diamond elimination";
        compression = std::make_unique<Diamond>(model, source, root, true);
        break;
    }
    return compression->apply(false, true, nullptr);
}

// The visible events a loop performs: the first `count` of its infinite word,
// or only the non-repeated ones when the repeated part is internal.
std::vector<unsigned int> visible_word(LoopBehaviour const& loop, std::size_t count)
{
    std::vector<unsigned int> word = visible(loop.non_repeated_trace());
    std::vector<unsigned int> const repeated = visible(loop.repeated_trace());
    while (!repeated.empty() && word.size() < count)
        word.insert(word.end(), repeated.begin(), repeated.end());
    if (!repeated.empty())
        word.resize(count);
    return word;
}

// The reference's look at one child of a divided behaviour of the compressed machine.
void expect_matches(Behaviour const& parent, Behaviour const& child, MachinePtr const& source)
{
    // Compares machine pointers, so a behaviour of an equal copy would not do. The replay on the
    // next line then confirms that the source can really perform it.
    EXPECT_EQ(child.machine(), source) << "the child is not a behaviour of the source";
    EXPECT_TRUE(replays(child));
    switch (parent.type()) {
    case Behaviour::Type::trace:
        // Has to be an ASSERT, because the static casts that follow are valid only for this type.
        ASSERT_EQ(child.type(), Behaviour::Type::trace);
        EXPECT_EQ(visible(child.trace()), visible(parent.trace()));
        EXPECT_EQ(static_cast<TraceBehaviour const&>(child).event(),
                  static_cast<TraceBehaviour const&>(parent).event());
        break;
    case Behaviour::Type::min_acceptance: {
        ASSERT_EQ(child.type(), Behaviour::Type::min_acceptance);
        EXPECT_EQ(visible(child.trace()), visible(parent.trace()));
        // The child may offer less than the parent but nothing more. With {a, b} allowed, {a}
        // passes and {a, c} fails; a smaller acceptance refuses at least as much, so the failure
        // being explained still holds.
        BitSet const& offered = static_cast<MinAcceptanceBehaviour const&>(child).min_acceptance();
        BitSet const& allowed = static_cast<MinAcceptanceBehaviour const&>(parent).min_acceptance();
        for (unsigned int event : offered)
            EXPECT_TRUE(allowed.member(event)) << "the child also offers " << event;
        break;
    }
    case Behaviour::Type::divergence:
    case Behaviour::Type::loop: {
        // Null when the parent is a plain divergence, which then shares the branch for loops of
        // taus.
        auto const* parent_loop = dynamic_cast<LoopBehaviour const*>(&parent);
        if (parent_loop == nullptr || parent_loop->tau_loop()) {
            // A divergence after the same visible events: a marked state or a loop of taus.
            if (child.type() == Behaviour::Type::divergence) {
                EXPECT_EQ(visible(child.trace()), visible(parent.trace()));
                break;
            }
            ASSERT_EQ(child.type(), Behaviour::Type::loop);
            auto const& loop = static_cast<LoopBehaviour const&>(child);
            EXPECT_TRUE(loop.tau_loop());
            // The repeated part of a tau loop has no visible events, so comparing the part before
            // it with the parent's whole trace is exact.
            EXPECT_EQ(visible(loop.non_repeated_trace()), visible(parent.trace()));
            break;
        }
        ASSERT_EQ(child.type(), Behaviour::Type::loop);
        auto const& loop = static_cast<LoopBehaviour const&>(child);
        ASSERT_FALSE(loop.tau_loop());
        // Two ultimately periodic words agree when they agree on the longer
        // prefix and then the product of their periods.
        std::size_t const count =
            std::max(visible(parent_loop->non_repeated_trace()).size(), visible(loop.non_repeated_trace()).size()) +
            std::max<std::size_t>(1, visible(parent_loop->repeated_trace()).size()) *
                std::max<std::size_t>(1, visible(loop.repeated_trace()).size());
        EXPECT_EQ(visible_word(loop, count), visible_word(*parent_loop, count))
            << events_text(loop.trace()) << " from " << loop.loop_start_index() << " against "
            << events_text(parent.trace()) << " from " << parent_loop->loop_start_index();
        break;
    }
    // A segmented behaviour is not expected from these checks, so it is reported as a failure and
    // not skipped.
    case Behaviour::Type::segmented: ADD_FAILURE() << "a check gave a segmented behaviour"; break;
    }
}

// The behaviour of the compressed machine in a counterexample.
Behaviour const& checked_behaviour(Counterexample const& counterexample)
{
    if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample))
        return property->behaviour();
    return static_cast<SpecificationViolationCounterexample const&>(counterexample).implementation_behaviour();
}

// Random sources compressed without node maps; the counterexamples of real
// checks over the results divide, by search, into matching behaviours of the
// sources.
TEST(Projection, CounterexamplesOfCompressedMachinesDivideIntoTheirSources)
{
    OneWorker const one_worker;
    // Sources, labels, compressions and specifications share this one generator, so adding or
    // removing a single draw changes all that follows it.
    std::mt19937 random(146);
    struct Check {
        char const* name;
        SemanticModel::Kind model;
    };
    // The order is tied to the branches further down: 0 builds the deadlock check, 1 the
    // divergence check, and the rest are refinements that differ in their model.
    Check const checks[] = {{"deadlock freedom", SemanticModel::failures},
                            {"divergence freedom", SemanticModel::failures_divergences},
                            {"trace refinement", SemanticModel::traces},
                            {"failures refinement", SemanticModel::failures},
                            {"failures-divergences refinement", SemanticModel::failures_divergences}};
    unsigned int divided[5] = {};
    for (unsigned int round = 0; round < sources; ++round) {
        // Since 5 and 2 share no factor, ten consecutive rounds pair each check with both plain
        // and labelled sources. Failures refinement, for example, gets a labelled source in round
        // 3 and a plain one in round 8.
        unsigned int const which_check = round % 5;
        Check const& check = checks[which_check];
        SemanticModel const& model = SemanticModel::from_kind(check.model);
        // Every other source carries explicit acceptances and divergence marks.
        MachinePtr const source =
            round % 2 == 0 ? MachinePtr(random_machine(random, 10)) : random_labelled_machine(random, 10);
        std::string compression;
        MachinePtr const machine = compressed(random() % 6, model, source, compression);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + check.name + " over " + compression);
        // Confirms that the result is the wrapper whose division is under test; any other machine
        // type would make the rest of the round test something else.
        ASSERT_NE(dynamic_cast<WrappedAntiRefinementMachine*>(machine.get()), nullptr);

        boost::intrusive_ptr<Assertion> assertion;
        if (which_check == 0)
            assertion = new DeadlockFreeAssertion(model, machine, nullptr);
        else if (which_check == 1)
            assertion = new DivergenceFreeAssertion(model, machine, nullptr);
        else
            assertion = new RefinementAssertion(
                model, Normalise(model, random_machine(random, 4), IntNode(0)).apply(false, false, nullptr), machine,
                nullptr, nullptr);
        assertion->execute(nullptr, nullptr);
        ASSERT_TRUE(assertion->executed());
        // A check that passes leaves this loop without work, which is why the tally at the end is
        // needed.
        for (auto const& counterexample : assertion->counterexamples()) {
            Behaviour const& behaviour = checked_behaviour(*counterexample);
            SCOPED_TRACE(events_text(behaviour.trace()));
            // The behaviour must belong to the compressed machine itself, so that one division
            // lands on the source.
            ASSERT_EQ(behaviour.machine(), machine);
            auto children = behaviour.divide(nullptr, nullptr);
            ASSERT_NE(children, nullptr) << "no behaviour of the source was found";
            ASSERT_EQ(children->size(), 1u);
            expect_matches(behaviour, *children->front(), source);
            // An ASSERT inside expect_matches returns only from that function, so this counts
            // divisions that produced a child, not ones that matched.
            ++divided[which_check];
        }
    }
    // Each kind of check failed, and was divided, often enough to matter.
    for (unsigned int check = 0; check < 5; ++check)
        EXPECT_GT(divided[check], sources / 40) << checks[check].name;
}

} // namespace
} // namespace Corvane::Testing
