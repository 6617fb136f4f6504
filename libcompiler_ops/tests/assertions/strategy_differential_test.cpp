// Verdicts across strategies: random processes (explicit machines and small
// trees of CSP operators) checked for refinement, deadlock freedom and
// divergence freedom by the standard strategy and by partial order reduction
// in each of its modes, against a plain reference on the processes'
// transition systems; every counterexample of a reduced check, divided
// through its eliding machine, replays on the user's own machine.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assertion_fixture.h"
#include "assertions/partial_order_reduction_strategy.h"
#include "assertions/property_check_assertions.h"
#include "assertions/refinement_assertion.h"
#include "errors/strategy_errors.h"
#include "refinement/counterexamples/counterexample_eliding_machine.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/property_assertion.h"
#include "support/ops_test_session.h"
#include "support/reference_interpreter.h"
#include "support/term_generator.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

using Mode = PartialOrderReductionStrategy::Mode;
using Reference = Corvane::Testing::Lts;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr unsigned int case_count = 2;
#else
constexpr unsigned int case_count = 8;
#endif

// The reference's form of a transition system: its initial state becomes 0,
// and every stable state accepts exactly its initials.
Reference reference_of(TransitionSystem const& system)
{
    auto const renumbered = [](unsigned int state) {
        return state == TransitionSystem::initial_state ? 0 :
               state == TransitionSystem::final_state   ? TransitionSystem::initial_state :
                                                          state;
    };
    Reference lts;
    lts.states = system.state_count();
    for (unsigned int state = 0; state < system.state_count(); ++state)
        for (auto const& [event, target] : system.transitions(state))
            lts.transitions.push_back({renumbered(state), event, renumbered(target)});
    lts.acceptances.resize(lts.states);
    for (unsigned int state = 0; state < lts.states; ++state)
        if (lts.stable(state))
            lts.acceptances[state].push_back(lts.initials(state));
    return lts;
}

// One check: refinement in a model, or a property (kind 1 deadlock freedom, 3 divergence freedom).
struct Check {
    int kind;
    SemanticModel model;
    std::string name() const
    {
        char const* names[] = {"", "deadlock freedom", "", "divergence freedom", "refinement"};
        return std::string(names[kind]) + " in " + semantic_model_name(model);
    }
};

class StrategyDifferential : public ::testing::Test {
protected:
    std::unique_ptr<ConfigurableAssertion> assertion(Check const& check, TermPtr const& specification,
                                                     TermPtr const& implementation)
    {
        std::unique_ptr<ProcessExpression> process =
            std::make_unique<PreEvaluatedProcessExpression>(to_process(*implementation));
        if (check.kind == 4) {
            std::unique_ptr<ProcessExpression> spec =
                std::make_unique<PreEvaluatedProcessExpression>(to_process(*specification));
            return std::make_unique<RefinementAssertion>(session, spec, check.model, process, "here", "S [= I");
        }
        if (check.kind == 1)
            return std::make_unique<DeadlockFreeAssertion>(session, process, check.model, "here", "I");
        return std::make_unique<LivelockFreeAssertion>(session, process, check.model, "here", "I");
    }

    bool reference_verdict(Check const& check, Reference const& specification, Reference const& implementation)
    {
        using Kind = Corvane::SemanticModel::Kind;
        if (check.kind == 4) {
            Kind const kind = check.model == T ? Corvane::SemanticModel::traces :
                              check.model == F ? Corvane::SemanticModel::failures :
                                                 Corvane::SemanticModel::failures_divergences;
            return Corvane::Testing::reference_refinement(specification, implementation, kind).refines;
        }
        // Tick (2) ends the process: what follows it is no deadlock.
        return Corvane::Testing::reference_property(implementation, check.kind == 1, check.model == FD,
                                                    session.termination_event())
            .holds;
    }

    OpsTestSession session;
};

// The behaviour divided through the eliding machine along its path must
// replay on the machine at the path's end: the user's own machine.
void expect_replays_on_users_machine(Behaviour const& behaviour, std::vector<unsigned int> const& path)
{
    auto const& eliding = dynamic_cast<CounterexampleElidingMachine const&>(*behaviour.machine());
    MachinePtr users_machine = eliding.component_machines()[0];
    for (unsigned int position : path)
        users_machine = users_machine->component_machines()[position];
    std::unique_ptr<Behaviours> const children = behaviour.divide(nullptr, nullptr);
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 1u);
    EXPECT_EQ((*children)[0]->machine(), users_machine);
    EXPECT_TRUE(Corvane::Testing::replays(*(*children)[0]));
}

void expect_counterexamples_replay(Corvane::Assertion const& engine, int kind)
{
    for (auto const& counterexample : engine.counterexamples()) {
        if (kind == 4)
            expect_replays_on_users_machine(
                static_cast<RefinementCounterexample const&>(*counterexample).implementation_behaviour(), {0, 1});
        else
            expect_replays_on_users_machine(static_cast<PropertyCounterexample const&>(*counterexample).behaviour(),
                                            {0});
    }
}

TEST_F(StrategyDifferential, EveryStrategyAgreesWithTheReference)
{
    Corvane::Testing::OptionSetting const workers("refinement.bfs.workers", "1");
    Check const checks[] = {{4, T}, {4, F}, {4, FD}, {1, F}, {1, FD}, {3, FD}};
    Mode const modes[] = {Mode::fast, Mode::hybrid, Mode::precise, Mode::standard};
    unsigned int reduced = 0;
    unsigned int failed = 0;
    for (unsigned int seed = 0; seed < case_count; ++seed) {
        TermGenerator generator(seed, true);
        // The implementation is a composition, so that it compiles into a high-level machine.
        TermPtr const specification = seed % 2 == 0 ? generator.machine_leaf() : generator.term(1);
        TermPtr const implementation = operator_term(
            Term::Interleave, {seed % 2 == 0 ? generator.machine_leaf() : generator.term(1), generator.term(1)});
        Reference const spec_reference = reference_of(explore_term(specification));
        Reference const impl_reference = reference_of(explore_term(implementation));
        for (Check const& check : checks) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + check.name() + ": " + specification->text() + " and " +
                         implementation->text());
            bool const expected = reference_verdict(check, spec_reference, impl_reference);
            failed += expected ? 0 : 1;
            std::unique_ptr<ConfigurableAssertion> standard = assertion(check, specification, implementation);
            auto const compiled = standard->compile(nullptr, nullptr);
            compiled->execute(nullptr, nullptr);
            EXPECT_EQ(compiled->passed(), expected) << "standard";
            for (Mode mode : modes) {
                std::unique_ptr<ConfigurableAssertion> reduction = assertion(check, specification, implementation);
                reduction->set_strategy(PartialOrderReductionStrategy::instance(mode));
                boost::intrusive_ptr<Corvane::Assertion> engine;
                try {
                    engine = reduction->compile(nullptr, nullptr);
                } catch (UnsupportedMachineForStrategyError const&) {
                    continue;
                }
                ++reduced;
                engine->execute(nullptr, nullptr);
                EXPECT_EQ(engine->passed(), expected) << "mode " << static_cast<int>(mode);
                expect_counterexamples_replay(*engine, check.kind);
            }
        }
    }
    // Most checks are reduced, and both verdicts occur.
    EXPECT_GT(reduced, case_count * 6 * 4 / 2);
    EXPECT_GT(failed, 0u);
    EXPECT_LT(failed, case_count * 6);
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
