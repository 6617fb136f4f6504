#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/random_cases.h"
#include "assertion_fixture.h"
#include "counting_machine.h"
#include "lts/high_level_machine.h"
#include "lts/operators/determinism.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "refinement/determinism_assertions.h"
#include "runtime/cancellation.h"
#include "runtime/trace_helpers.h"

namespace Corvane::Testing {
namespace {

constexpr int determinism_rounds = random_cases(1000, 100);

// The reference: a reachable closure holds a stable state that refuses an
// event the closure can perform, or, in FD, a divergent state.
bool reference_deterministic(Lts const& lts, bool divergence)
{
    std::set<std::set<unsigned int>> seen;
    std::vector<std::set<unsigned int>> pending{lts.closure({0})};
    while (!pending.empty()) {
        std::set<unsigned int> const states = pending.back();
        pending.pop_back();
        if (!seen.insert(states).second)
            continue;
        if (divergence && lts.divergent(states))
            return false;
        std::set<unsigned int> events;
        for (unsigned int s : states)
            for (unsigned int e : lts.initials(s))
                if (e != TAU)
                    events.insert(e);
        for (unsigned int s : states)
            if (lts.stable(s))
                for (auto const& acceptance : lts.acceptances[s])
                    for (unsigned int e : events)
                        if (acceptance.count(e) == 0)
                            return false;
        for (unsigned int e : events)
            pending.push_back(lts.closure(lts.afters(states, e)));
    }
    return true;
}

std::vector<unsigned int> visible(std::vector<unsigned int> const& trace)
{
    std::vector<unsigned int> events;
    for (unsigned int e : trace)
        if (e != TAU && e != INVALID_EVENT)
            events.push_back(e);
    return events;
}

boost::intrusive_ptr<RefinementAssertion> determinism_check(SemanticModel::Kind kind, MachinePtr const& process)
{
    if (kind == SemanticModel::failures)
        return new LazicDeterministicAssertion(FailuresModel::instance(), process);
    MachinePtr const deterministic =
        Determinism(FailuresDivergencesModel::instance(), process, *process->root_node()).apply(false, false, nullptr);
    return new DeterministicAssertion(FailuresDivergencesModel::instance(), deterministic, process, nullptr, nullptr);
}

class Determinism_ : public ::testing::TestWithParam<SemanticModel::Kind> {};

// Both checks against the reference on random processes; every counterexample
// (code 4) replays in the process. In F its sides are the trace with the
// error event, and the same visible trace to a stable state whose acceptance
// lacks the event.
TEST_P(Determinism_, AgreesWithTheReference)
{
    OptionSetting const workers("refinement.bfs.workers", "1");
    bool const fd = GetParam() == SemanticModel::failures_divergences;
    std::mt19937 random(41 + GetParam());
    for (int round = 0; round < determinism_rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Tau cycles and marks in both models: in F a refusal of one copy must be
        // seen while the other could go on with internal moves for ever.
        Lts const lts = random_lts(random, 8, true);
        MachinePtr const process = build(lts);
        auto assertion = determinism_check(GetParam(), process);
        assertion->execute(nullptr, nullptr);
        ASSERT_EQ(assertion->passed(), reference_deterministic(lts, fd));
        if (assertion->passed())
            continue;
        ASSERT_EQ(assertion->counterexamples().size(), 1u);
        auto const& counterexample = static_cast<DeterminismCounterexample const&>(*assertion->counterexamples()[0]);
        EXPECT_EQ(counterexample.type(), 4u);
        expect_replays(counterexample.implementation_behaviour(), process);
        if (fd)
            continue;
        auto const& performs = static_cast<TraceBehaviour const&>(counterexample.specification_behaviour());
        auto const& refuses = static_cast<MinAcceptanceBehaviour const&>(counterexample.implementation_behaviour());
        expect_replays(performs, process);
        EXPECT_EQ(visible(performs.trace()), visible(refuses.trace()));
        EXPECT_FALSE(refuses.min_acceptance().member(performs.event()));
        EXPECT_TRUE(lts.stable(static_cast<IntNode const&>(last_present_node(refuses.node_path())).state()));
    }
}

INSTANTIATE_TEST_SUITE_P(DeterminismAssertion, Determinism_,
                         ::testing::Values(SemanticModel::failures, SemanticModel::failures_divergences),
                         [](auto const& info) {
                             return std::string(info.param == SemanticModel::failures ? "F" : "FD");
                         });

HighLevelMachine const& high_level(MachinePtr const& machine)
{
    return *machine->view_as_high_level_machine();
}

// The construction's shape: one machine object for both copies, one gate
// object for both gates, the rules in order, the fresh event.
TEST(LazicDeterministicAssertion, BuildsTheLockStepConstruction)
{
    MachinePtr const process = build(Lts{2, {{0, a, 1}, {1, 4, 0}}, {{{a}}, {{4}}}, {}});
    MachinePtr const machine = LazicDeterministicAssertion::make_deterministic_impl_machine(process);
    auto const components = machine->component_machines();
    ASSERT_EQ(components.size(), 5u);
    EXPECT_EQ(components[0], process);
    EXPECT_EQ(components[0], components[2]);
    EXPECT_EQ(components[1], components[3]);
    EXPECT_NE(components[1], components[4]);
    auto const& format = high_level(machine).uncompiled_formats().at(0);
    std::vector<unsigned int> events;
    for (auto const& r : format.rules)
        events.push_back(r.event);
    EXPECT_EQ(events, (std::vector<unsigned int>{TAU, TAU, TAU, a, a, 4, 4}));
    // The fresh event: 3, since the alphabet holds 2.
    ASSERT_EQ(format.rules[2].component_events.size(), 2u);
    EXPECT_EQ(format.rules[2].component_events[0].event, 3u);
    // Each copy moves internally only with its gate open: the gate's own free
    // event, 5 (after 4 of the alphabet), goes with the copy's tau.
    for (unsigned int copy : {0u, 1u}) {
        auto const& events = format.rules[copy].component_events;
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].component, 2 * copy);
        EXPECT_EQ(events[0].event, TAU);
        EXPECT_EQ(events[1].component, 2 * copy + 1);
        EXPECT_EQ(events[1].event, 5u);
    }
    MachinePtr const other =
        LazicDeterministicAssertion::make_deterministic_impl_machine(build(Lts{2, {{0, b, 1}}, {{{b}}, {{}}}, {}}));
    EXPECT_EQ(high_level(other).uncompiled_formats().at(0).rules[2].component_events[0].event, 2u);

    // A process neither enumerated nor high-level is wrapped lazily.
    MachinePtr const opaque(new CountingMachine(process));
    MachinePtr const wrapped = LazicDeterministicAssertion::make_deterministic_impl_machine(opaque);
    EXPECT_NE(dynamic_cast<LazyEnumeratedMachine*>(wrapped->component_machines()[0].get()), nullptr);
}

// The visible traces of at most `depth` events of a machine, by a subset walk
// over its enumerated form.
std::set<std::vector<unsigned int>> visible_traces(MachinePtr const& machine, std::size_t depth)
{
    MachinePtr const enumerated =
        Enumerate(TracesModel::instance(), machine, *machine->root_node()).apply(false, false, nullptr);
    auto closure = [&](std::set<unsigned int> states) {
        std::vector<unsigned int> pending(states.begin(), states.end());
        while (!pending.empty()) {
            IntNode const node(pending.back());
            pending.pop_back();
            for (auto const& target : enumerated->afters(node, TAU))
                if (states.insert(static_cast<IntNode const&>(*target).state()).second)
                    pending.push_back(static_cast<IntNode const&>(*target).state());
        }
        return states;
    };
    std::set<std::vector<unsigned int>> traces;
    std::vector<std::pair<std::vector<unsigned int>, std::set<unsigned int>>> pending{
        {{}, closure({static_cast<IntNode const&>(*enumerated->root_node()).state()})}};
    while (!pending.empty()) {
        auto [trace, states] = pending.back();
        pending.pop_back();
        traces.insert(trace);
        if (trace.size() == depth)
            continue;
        std::set<unsigned int> events;
        for (unsigned int s : states)
            for (unsigned int e : enumerated->initials(IntNode(s)))
                if (e != TAU)
                    events.insert(e);
        for (unsigned int e : events) {
            std::set<unsigned int> next;
            for (unsigned int s : states)
                for (auto const& target : enumerated->afters(IntNode(s), e))
                    next.insert(static_cast<IntNode const&>(*target).state());
            std::vector<unsigned int> longer = trace;
            longer.push_back(e);
            pending.emplace_back(longer, closure(next));
        }
    }
    return traces;
}

// The lock-step construction performs, to depth 6, exactly the prefixes of
// the process's traces with every event doubled.
TEST(LazicDeterministicAssertion, PerformsTheDoubledTracesOfTheProcess)
{
    std::mt19937 random(32);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        MachinePtr const process = build(random_lts(random, 5, true));
        std::set<std::vector<unsigned int>> doubled;
        for (auto const& trace : visible_traces(process, 3)) {
            std::vector<unsigned int> twice;
            for (unsigned int e : trace)
                twice.insert(twice.end(), {e, e});
            for (std::size_t n = 0; n <= twice.size(); ++n)
                doubled.emplace(twice.begin(), twice.begin() + static_cast<std::ptrdiff_t>(n));
        }
        ASSERT_EQ(visible_traces(LazicDeterministicAssertion::make_deterministic_impl_machine(process), 6), doubled);
    }
}

// Exposes the counterexample mapping.
class LazicMapping : public LazicDeterministicAssertion {
public:
    using LazicDeterministicAssertion::LazicDeterministicAssertion;
    using LazicDeterministicAssertion::modify_counterexample;
};

// A division of the implementation side that yields nothing is an internal
// fault unless the canceller fired, when the mapping gives nothing.
TEST(LazicDeterministicAssertionDeathTest, AnImplementationSideThatDoesNotDivideIsAnInternalFault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MachinePtr const process = build(Lts{2, {{0, a, 1}}, {{{a}}, {{}}}, {}});
    boost::intrusive_ptr<LazicMapping> mapping(new LazicMapping(FailuresModel::instance(), process));
    std::vector<std::unique_ptr<Node>> spec_path, impl_path;
    spec_path.push_back(process->root_node());
    impl_path.push_back(process->root_node());
    // The process is a leaf: its behaviours do not divide.
    FailureCounterexample const undividable(
        std::make_unique<TraceBehaviour>(process, spec_path, std::vector<unsigned int>{}, a),
        std::make_unique<MinAcceptanceBehaviour>(process, impl_path, std::vector<unsigned int>{}, BitSet()));
    Canceller cancelled;
    cancelled.cancel();
    EXPECT_EQ(mapping->modify_counterexample(undividable, nullptr, &cancelled), nullptr);
    EXPECT_DEATH(mapping->modify_counterexample(undividable, nullptr, nullptr),
                 "LazicDeterministicAssertion: Could not divide behaviour\\.");
}

// No visible events: one SPEC state accepting {}, only the three tau rules, a pass.
TEST(LazicDeterministicAssertion, PassesWithoutVisibleEvents)
{
    MachinePtr const process = build(Lts{2, {{0, TAU, 1}}, {{}, {{}}}, {}});
    MachinePtr const specification = LazicDeterministicAssertion::make_deterministic_spec_machine(BitSet());
    EXPECT_EQ(specification->view_as_tabular_enumerated_machine()->state_count(), 1u);
    auto const acceptances = specification->minimal_acceptances(*specification->root_node());
    ASSERT_EQ(acceptances.size(), 1u);
    EXPECT_TRUE(acceptances[0]->empty());
    MachinePtr const machine = LazicDeterministicAssertion::make_deterministic_impl_machine(process);
    EXPECT_EQ(high_level(machine).uncompiled_formats().at(0).rules.size(), 3u);
    boost::intrusive_ptr<LazicDeterministicAssertion> assertion(
        new LazicDeterministicAssertion(FailuresModel::instance(), process));
    assertion->execute(nullptr, nullptr);
    EXPECT_TRUE(assertion->passed());
}

// After a the process may stop or offer b: the SPEC side performs a then b,
// the implementation side performs a and offers an acceptance without b.
TEST(LazicDeterministicAssertion, ShowsBothBehaviours)
{
    MachinePtr const process =
        build(Lts{4, {{0, a, 1}, {1, TAU, 2}, {1, TAU, 3}, {3, b, 0}}, {{{a}}, {}, {{}}, {{b}}}, {}});
    boost::intrusive_ptr<LazicDeterministicAssertion> assertion(
        new LazicDeterministicAssertion(FailuresModel::instance(), process));
    assertion->execute(nullptr, nullptr);
    EXPECT_FALSE(assertion->passed());
    ASSERT_EQ(assertion->counterexamples().size(), 1u);
    auto const& counterexample = static_cast<DeterminismCounterexample const&>(*assertion->counterexamples()[0]);
    auto const& performs = static_cast<TraceBehaviour const&>(counterexample.specification_behaviour());
    auto const& refuses = static_cast<MinAcceptanceBehaviour const&>(counterexample.implementation_behaviour());
    EXPECT_EQ(visible(performs.trace()), std::vector<unsigned int>{a});
    EXPECT_EQ(performs.event(), b);
    EXPECT_EQ(visible(refuses.trace()), std::vector<unsigned int>{a});
    EXPECT_FALSE(refuses.min_acceptance().member(b));
}

// A trace counterexample keeps the SPEC behaviour when its node has no
// acceptances, and otherwise offers the first of them.
TEST(DeterministicAssertion, TurnsTheSpecificationSideIntoAnAcceptance)
{
    struct Case {
        char const* name;
        Lts specification;
        Behaviour::Type type;
    } const cases[] = {
        {"no acceptances", Lts{2, {{0, a, 1}}, {{}, {}}, {}}, Behaviour::Type::trace},
        {"acceptances", Lts{2, {{0, a, 1}}, {{{a}}, {{}}}, {}}, Behaviour::Type::min_acceptance},
    };
    MachinePtr const implementation = build(Lts{3, {{0, a, 1}, {1, b, 2}}, {{{a}}, {{b}}, {{}}}, {}});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<DeterministicAssertion> assertion(new DeterministicAssertion(
            TracesModel::instance(), build(c.specification), implementation, nullptr, nullptr));
        assertion->execute(nullptr, nullptr);
        ASSERT_EQ(assertion->counterexamples().size(), 1u);
        auto const& counterexample = static_cast<DeterminismCounterexample const&>(*assertion->counterexamples()[0]);
        EXPECT_EQ(counterexample.specification_behaviour().type(), c.type);
        EXPECT_EQ(visible(counterexample.specification_behaviour().trace()), std::vector<unsigned int>{a});
    }
}

} // namespace
} // namespace Corvane::Testing
