// The checks built over reduction machines as the partial-order-reduction
// strategy builds them, run by the engine's own assertions in every mode:
// refinement through the watchdog check (the plain machine in T, the
// failures-divergences machine in F and FD), deadlock freedom (plain machine
// in F, failures-divergences machine in FD) and divergence freedom in FD.
// Each verdict must be that of the same check without reduction and, where
// the network is small, that of the reference checks of the assertion tests;
// every counterexample must divide through the eliding machine into a
// behaviour of the user's machine that replays there and shows the violation.

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../assertions/differential.h"
#include "por/failures_divergences_partial_order_reduction_machine.h"
#include "por_fixtures.h"
#include "refinement/bfs_progress.h"
#include "refinement/counterexamples/counterexample_eliding_machine.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/property_assertion.h"
#include "refinement/trace_watchdog_refinement_assertion.h"

namespace Corvane::Testing {
namespace {

using POR::FailuresDivergencesPartialOrderReductionMachine;

std::vector<Mode> const all_modes = {Mode::standard, Mode::precise, Mode::hybrid, Mode::fast};

// The reachable states of a machine of high-level nodes as data for the
// reference checks (each stable state accepts its initials), or nothing when
// there are more than `limit` of them.
std::optional<Lts> as_lts(Machine const& machine, std::size_t limit)
{
    Lts lts;
    std::map<std::vector<unsigned int>, unsigned int> numbers;
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.push_back(machine.root_node());
    numbers.emplace(node_key(*nodes[0]), 0);
    auto accessor = machine.new_accessor(Machine::transitions_property);
    for (unsigned int i = 0; i < nodes.size(); ++i) {
        accessor->setup_for_node(*nodes[i]);
        for (; accessor->has_current_after(); accessor->advance_after()) {
            auto const [at, fresh] =
                numbers.emplace(node_key(accessor->current_after()), static_cast<unsigned int>(nodes.size()));
            if (fresh) {
                if (nodes.size() == limit)
                    return std::nullopt;
                nodes.push_back(accessor->current_after().clone());
            }
            lts.transitions.push_back({i, accessor->current_after_event(), at->second});
        }
    }
    lts.states = static_cast<unsigned int>(nodes.size());
    lts.acceptances.resize(lts.states);
    for (unsigned int s = 0; s < lts.states; ++s)
        if (lts.stable(s))
            lts.acceptances[s] = {lts.initials(s)};
    return lts;
}

// A SPEC process near the implementation, so that refinement holds about as
// often as it fails: the implementation's own states with one or two changes,
// each of which may or may not matter: an event of a state removed, a stable state
// that requires an extra event, a stable state that may refuse everything,
// or (with divergence) a tau loop.
Lts near_specification(Lts specification, std::mt19937& random, bool divergence)
{
    auto pick = [&random](std::size_t n) { return static_cast<unsigned int>(random() % n); };
    auto accept_initials = [&specification](unsigned int s) {
        specification.acceptances[s].clear();
        if (specification.stable(s))
            specification.acceptances[s] = {specification.initials(s)};
    };
    for (unsigned int changes = 1 + pick(2); changes > 0; --changes) {
        unsigned int const s = pick(specification.states);
        switch (pick(divergence ? 4 : 3)) {
        case 0: {
            std::set<unsigned int> const events = specification.initials(s);
            if (!events.empty()) {
                unsigned int const event = *std::next(events.begin(), pick(events.size()));
                std::erase_if(specification.transitions,
                              [&](Lts::Transition const& t) { return t.source == s && t.event == event; });
            }
            accept_initials(s);
            break;
        }
        case 1:
            specification.transitions.push_back({s, 2 + pick(4), pick(specification.states)});
            accept_initials(s);
            break;
        case 2:
            if (specification.stable(s))
                specification.acceptances[s] = {{}};
            break;
        default: specification.transitions.push_back({s, TAU, s}); accept_initials(s);
        }
    }
    return specification;
}

std::uint64_t visited_states(Assertion const& assertion)
{
    return static_cast<BFSProgress const&>(*assertion.progress()).visited_states();
}

// The behaviour of the eliding machine divided into the one behaviour of the
// user's machine, which must replay there.
std::unique_ptr<Behaviour> user_behaviour(Behaviour const& behaviour, MachinePtr const& user_machine)
{
    auto divided = behaviour.divide(nullptr, nullptr);
    if (divided == nullptr || divided->size() != 1) {
        ADD_FAILURE() << "the eliding machine's behaviour does not divide into one behaviour";
        return nullptr;
    }
    std::unique_ptr<Behaviour> result = std::move(divided->front());
    expect_replays(*result, user_machine);
    return result;
}

// The configurations that the strategy builds: which check, in which model,
// over which class of reduction machine.
struct Configuration {
    enum Check { refinement, deadlock_freedom, divergence_freedom };
    char const* name;
    Check check;
    SemanticModel::Kind model;
    bool failures_divergences_machine;
    // The kinds of counterexample the check can find (2 trace, 3 failure,
    // 5 divergence of a refinement; 9 divergence, 10 deadlock).
    std::set<unsigned int> kinds;
};

Configuration const configurations[] = {
    {"T refinement, plain machine", Configuration::refinement, SemanticModel::traces, false, {2}},
    {"F refinement, failures-divergences machine", Configuration::refinement, SemanticModel::failures, true, {2, 3}},
    {"FD refinement, failures-divergences machine",
     Configuration::refinement,
     SemanticModel::failures_divergences,
     true,
     {2, 3, 5}},
    {"deadlock freedom in F, plain machine", Configuration::deadlock_freedom, SemanticModel::failures, false, {10}},
    {"deadlock freedom in FD, failures-divergences machine",
     Configuration::deadlock_freedom,
     SemanticModel::failures_divergences,
     true,
     {9, 10}},
    {"divergence freedom in FD, failures-divergences machine",
     Configuration::divergence_freedom,
     SemanticModel::failures_divergences,
     true,
     {9}},
};

// One check of one small network: the implementation as data, and for a
// refinement a SPEC process near it and the watchdog check that the
// reduction is applied to (the implementation itself for the properties).
struct StrategyCase {
    StrategyCase(Configuration const& configuration, Network const& network, Lts const& implementation_data,
                 unsigned int seed)
        : configuration(configuration), network_name(network.name), implementation(network.machine),
          implementation_data(implementation_data), model(SemanticModel::from_kind(configuration.model)),
          checked(network.machine)
    {
        bool const divergence = configuration.model == SemanticModel::failures_divergences;
        if (configuration.check != Configuration::refinement) {
            PropertyVerdict const verdict = reference_property(
                implementation_data, configuration.check == Configuration::deadlock_freedom, divergence);
            reference = verdict.holds;
            violations = verdict.types;
            return;
        }
        std::mt19937 random(seed);
        specification_data = near_specification(implementation_data, random, divergence);
        specification = normalised(build(specification_data), model);
        BitSet events = specification->alphabet(false);
        events.setunion(implementation->alphabet(false));
        checked = TraceWatchdogRefinementAssertion::construct_trace_watchdog_check(
            specification, *specification->root_node(), true, implementation, find_lowest_free_event(events), nullptr,
            nullptr);
        ReferenceVerdict const verdict =
            reference_refinement(specification_data, implementation_data, configuration.model);
        reference = verdict.refines;
        violations = verdict.types;
    }

    // The reference's verdict on the reachable part of a machine built from the checked one.
    bool reference_on(Lts const& data) const
    {
        if (configuration.check == Configuration::refinement)
            return reference_refinement(specification_data, data, configuration.model).refines;
        return reference_property(data, configuration.check == Configuration::deadlock_freedom,
                                  configuration.model == SemanticModel::failures_divergences)
            .holds;
    }

    MachinePtr reduced(Mode mode) const
    {
        PartialOrderReductionMachinePtr result =
            configuration.failures_divergences_machine ?
                new FailuresDivergencesPartialOrderReductionMachine(checked, *checked->root_node(), mode) :
                new PartialOrderReductionMachine(checked, *checked->root_node(), mode);
        result->compile(nullptr, nullptr);
        return result;
    }

    // The engine's check over the machine (the checked one, or an eliding machine over its reduction).
    AssertionPtr assertion(MachinePtr const& machine) const
    {
        switch (configuration.check) {
        case Configuration::refinement: return new RefinementAssertion(model, specification, machine, nullptr, nullptr);
        case Configuration::deadlock_freedom: return new DeadlockFreeAssertion(model, machine, nullptr);
        case Configuration::divergence_freedom: return new DivergenceFreeAssertion(model, machine, nullptr);
        }
        return nullptr;
    }

    // Divides the counterexample of a failed check over the eliding machine
    // into the user's machine and checks what it shows there.
    void expect_shown_on_the_implementation(Counterexample const& counterexample) const
    {
        if (configuration.check == Configuration::refinement) {
            auto const& refinement = static_cast<RefinementCounterexample const&>(counterexample);
            auto shown = user_behaviour(refinement.implementation_behaviour(), implementation);
            if (shown != nullptr)
                expect_confirmed(specification_data, refinement.type(), *shown);
            return;
        }
        auto const& property = static_cast<PropertyCounterexample const&>(counterexample);
        auto shown = user_behaviour(property.behaviour(), implementation);
        if (shown == nullptr)
            return;
        Node const& last = *shown->node_path().back();
        if (property.type() == 10)
            EXPECT_TRUE(implementation->initials(last).empty()) << "a deadlock";
        else
            EXPECT_TRUE(implementation->is_divergent(last, nullptr)) << "a divergence";
    }

    Configuration const& configuration;
    std::string network_name;
    HighLevelMachinePtr implementation;
    Lts const& implementation_data;
    SemanticModel const& model;
    Lts specification_data;
    MachinePtr specification;
    MachinePtr checked;
    // The reference's verdict, and the kinds of counterexample it finds at the least depth.
    bool reference = true;
    std::set<unsigned int> violations;
};

// The networks small enough for the reference checks, as data. A SPEC
// process near one of them is normalised, which can take exponential time, so
// refinement is checked only on those of up to 24 states (three in four).
std::vector<std::pair<Network const*, Lts>> const& small_networks()
{
    static std::vector<std::pair<Network const*, Lts>> const result = [] {
        std::vector<std::pair<Network const*, Lts>> small;
        for (auto const& network : reduction_networks())
            if (std::optional<Lts> data = as_lts(*network.machine, 300))
                small.emplace_back(&network, std::move(*data));
        return small;
    }();
    return result;
}

bool checked_here(Configuration const& configuration, Lts const& implementation_data)
{
    return configuration.check != Configuration::refinement || implementation_data.states <= 12;
}

// Every reduced machine, searched whole, gives the reference's verdict on
// the user's machine, and has no more states than the machine it reduces.
TEST(StrategyChecks, ReducedMachinesGiveTheReferenceVerdicts)
{
    for (std::size_t c = 0; c < std::size(configurations); ++c) {
        unsigned int passes = 0;
        unsigned int failures = 0;
        for (auto const& [network, data] : small_networks()) {
            if (!checked_here(configurations[c], data))
                continue;
            SCOPED_TRACE(::testing::Message() << configurations[c].name << ", " << network->name);
            StrategyCase const check(configurations[c], *network, data, network->seed + static_cast<unsigned int>(c));
            std::optional<Lts> const unreduced = as_lts(*check.checked, 10000);
            ASSERT_TRUE(unreduced.has_value());
            ASSERT_EQ(check.reference_on(*unreduced), check.reference);
            for (Mode mode : all_modes) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode);
                std::optional<Lts> const reduced = as_lts(*check.reduced(mode), 10000);
                ASSERT_EQ(check.reference_on(*reduced), check.reference);
                EXPECT_LE(reduced->states, unreduced->states);
            }
            (check.reference ? passes : failures) += 1;
        }
        SCOPED_TRACE(configurations[c].name);
        EXPECT_GT(passes, random_cases(10, 2));
        EXPECT_GT(failures, random_cases(10, 2));
    }
}

// A few cases of the configuration for the engine's checks: the first that
// passes and the first for each kind of violation that it can find, by the reference.
std::vector<StrategyCase> engine_cases(Configuration const& configuration)
{
    std::vector<StrategyCase> cases;
    std::set<unsigned int> missing = configuration.kinds;
    missing.insert(0);
    for (auto const& [network, data] : small_networks()) {
        if (missing.empty())
            break;
        if (!checked_here(configuration, data))
            continue;
        StrategyCase check(configuration, *network, data,
                           network->seed + static_cast<unsigned int>(&configuration - configurations));
        std::set<unsigned int> kinds = check.violations;
        if (check.reference)
            kinds.insert(0);
        if (std::erase_if(missing, [&kinds](unsigned int kind) { return kinds.count(kind) != 0; }) > 0)
            cases.push_back(std::move(check));
    }
    EXPECT_TRUE(missing.empty()) << "no case for kind " << *missing.begin();
    return cases;
}

// The engine's checks over the eliding machine, as the strategy builds them:
// the verdict of the unreduced check, no more states explored when both pass,
// and counterexamples that divide into the user's machine, replay there and
// show the violation.
TEST(StrategyChecks, EngineChecksOverTheElidingMachineGiveTheUnreducedVerdict)
{
    OptionSetting const workers("refinement.bfs.workers", "1");
    std::map<unsigned int, unsigned int> types;
    for (auto const& configuration : configurations) {
        std::vector<unsigned int> const path = configuration.check == Configuration::refinement ?
                                                   std::vector<unsigned int>{0, 1} :
                                                   std::vector<unsigned int>{0};
        for (StrategyCase const& check : engine_cases(configuration)) {
            SCOPED_TRACE(::testing::Message() << configuration.name << ", " << check.network_name);
            AssertionPtr const unreduced = check.assertion(check.checked);
            unreduced->execute(nullptr, nullptr);
            ASSERT_EQ(unreduced->passed(), check.reference);
            for (Mode mode : all_modes) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode);
                AssertionPtr const reduced =
                    check.assertion(new CounterexampleElidingMachine(check.reduced(mode), path));
                reduced->execute(nullptr, nullptr);
                ASSERT_EQ(reduced->passed(), check.reference);
                if (reduced->passed()) {
                    EXPECT_LE(visited_states(*reduced), visited_states(*unreduced));
                    ++types[0];
                    continue;
                }
                ASSERT_EQ(reduced->counterexamples().size(), 1u);
                ++types[reduced->counterexamples()[0]->type()];
                check.expect_shown_on_the_implementation(*reduced->counterexamples()[0]);
            }
        }
    }
    // Passes, and every kind of counterexample.
    for (unsigned int type : {0u, 2u, 3u, 5u, 9u, 10u})
        EXPECT_GT(types[type], 0u) << "type " << type;
}

} // namespace
} // namespace Corvane::Testing
