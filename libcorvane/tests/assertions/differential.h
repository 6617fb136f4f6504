#pragma once

// One case of the differential refinement test: a random SPEC process and
// implementation, the SPEC normalised, the assertion run, and its verdict and
// counterexamples compared with the reference.

#include <random>

#include <gtest/gtest.h>

#include "assertion_fixture.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/refinement_assertion.h"

namespace Corvane::Testing {

// Where the implementation's path to the violating pair ends: the trace's
// length, less the tau steps of a divergence that follow the first divergent state.
inline unsigned int implementation_depth(Lts const& implementation, Behaviour const& behaviour)
{
    auto const& trace = behaviour.trace();
    if (behaviour.type() != Behaviour::Type::divergence && behaviour.type() != Behaviour::Type::loop)
        return static_cast<unsigned int>(trace.size());
    unsigned int depth = static_cast<unsigned int>(trace.size());
    while (depth > 0 && trace[depth - 1] == TAU &&
           implementation.divergent(static_cast<IntNode const&>(*behaviour.node_path()[depth - 1]).state()))
        --depth;
    return depth;
}

// The reference's confirmation of a counterexample of the given type, from
// the implementation behaviour that shows it.
inline void expect_confirmed(Lts const& specification, unsigned int type, Behaviour const& behaviour)
{
    std::set<unsigned int> const spec_states = closure_after(specification, behaviour.trace());
    switch (type) {
    case 2: {
        unsigned int const event = static_cast<TraceBehaviour const&>(behaviour).event();
        EXPECT_TRUE(specification.afters(spec_states, event).empty()) << "the SPEC side can perform " << event;
        break;
    }
    case 3: {
        ASSERT_EQ(behaviour.type(), Behaviour::Type::min_acceptance);
        BitSet const& offered = static_cast<MinAcceptanceBehaviour const&>(behaviour).min_acceptance();
        EXPECT_FALSE(
            acceptance_allowed(specification, spec_states, std::set<unsigned int>(offered.begin(), offered.end())));
        break;
    }
    case 5: EXPECT_FALSE(specification.divergent(spec_states)); break;
    default: ADD_FAILURE() << "unexpected counterexample type " << type;
    }
}

// Runs one random case; returns the assertion for further looks.
inline boost::intrusive_ptr<RefinementAssertion> run_differential_case(std::mt19937& random, SemanticModel::Kind kind)
{
    bool const divergence = kind == SemanticModel::failures_divergences;
    Lts const specification = random_lts(random, 8, divergence);
    Lts const implementation = random_lts(random, 8, divergence);
    SemanticModel const& model = SemanticModel::from_kind(kind);
    MachinePtr const spec = normalised(build(specification), model);
    MachinePtr const impl = build(implementation);
    boost::intrusive_ptr<RefinementAssertion> assertion(new RefinementAssertion(model, spec, impl, nullptr, nullptr));
    assertion->execute(nullptr, nullptr);
    ReferenceVerdict const reference = reference_refinement(specification, implementation, kind);
    EXPECT_TRUE(assertion->executed());
    EXPECT_EQ(assertion->passed(), reference.refines);
    if (reference.refines) {
        EXPECT_TRUE(assertion->counterexamples().empty());
        return assertion;
    }
    EXPECT_EQ(assertion->counterexamples().size(), 1u);
    for (auto const& counterexample : assertion->counterexamples()) {
        auto const& refinement = static_cast<RefinementCounterexample const&>(*counterexample);
        expect_replays(refinement.specification_behaviour(), spec);
        expect_replays(refinement.implementation_behaviour(), impl);
        expect_confirmed(specification, refinement.type(), refinement.implementation_behaviour());
        EXPECT_EQ(reference.types.count(refinement.type()), 1u) << "type " << refinement.type();
        EXPECT_EQ(implementation_depth(implementation, refinement.implementation_behaviour()), reference.depth);
    }
    return assertion;
}

} // namespace Corvane::Testing
