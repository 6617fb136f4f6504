/*
 * Checks that counterexamples report the right type code, find the node where the error shows, and
 * clone without sharing nodes. Small builders make a specification and an implementation behaviour
 * of equal length, or a lone root that accepts nothing, and hand them over to the counterexample.
 * A table with a maker for each class drives the checks on codes and classes, and the later tests
 * compare error nodes before and after cloning.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_text.h"
#include "counterexample_fixtures.h"
#include "lts/events.h"
#include "lts/node_pair.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"

namespace Corvane::Testing {
namespace {

MachinePtr a_loop()
{
    return finalised({{0, a, 0}});
}

// SPEC side 0 -a-> 1 then two steps it did not take; implementation 5 -a-> 6 -tau-> 7 -b-> 8.
std::unique_ptr<Behaviour> specification()
{
    // The two steps not taken, written 0, and the two absent nodes keep this trace as long as the
    // implementation's a, tau, b, so that a step index means the same moment in both.
    return std::make_unique<TraceBehaviour>(a_loop(), nodes({0, 1, -1, -1}), std::vector<unsigned int>{a, 0, 0},
                                            INVALID_EVENT);
}

std::unique_ptr<Behaviour> implementation()
{
    // The final c follows the path and is not part of the trace, so the last node is still 8.
    return std::make_unique<TraceBehaviour>(a_loop(), nodes({5, 6, 7, 8}), std::vector<unsigned int>{a, TAU, b}, c);
}

std::unique_ptr<Behaviour> deadlock_at_root()
{
    // An empty trace still has a path of one node, so there is a last node for the error to be
    // found at.
    return std::make_unique<MinAcceptanceBehaviour>(a_loop(), nodes({3}), std::vector<unsigned int>{}, BitSet());
}

struct Concrete {
    char const* name;
    // A maker and not an object, so that each call yields a counterexample owning behaviours of
    // its own.
    std::function<std::unique_ptr<Counterexample>()> make;
    Counterexample::Type code;
    // Read only for violations of a specification; the entry has no effect for the two property
    // classes.
    bool divides_specification;
};

std::vector<Concrete> every_concrete_class()
{
    return {
        {"trace", [] { return std::make_unique<TraceCounterexample>(specification(), implementation()); }, 2, false},
        {"failure", [] { return std::make_unique<FailureCounterexample>(specification(), implementation()); }, 3,
         false},
        {"determinism", [] { return std::make_unique<DeterminismCounterexample>(specification(), implementation()); },
         4, true},
        {"refinement divergence",
         [] { return std::make_unique<RefinementDivergenceCounterexample>(specification(), implementation()); }, 5,
         false},
        {"divergence", [] { return std::make_unique<DivergenceCounterexample>(deadlock_at_root()); }, 9, false},
        {"deadlock", [] { return std::make_unique<DeadlockCounterexample>(deadlock_at_root()); }, 10, false},
    };
}

TEST(Counterexample, EachClassAnswersItsOwnCodeAndClonesToItsClass)
{
    std::set<Counterexample::Type> codes;
    for (Concrete const& concrete : every_concrete_class()) {
        auto original = concrete.make();
        auto copy = original->clone();
        EXPECT_EQ(original->type(), concrete.code) << concrete.name;
        EXPECT_EQ(copy->type(), concrete.code) << concrete.name;
        codes.insert(original->type());
        // In the table, codes 2 to 5 are violations of a specification and 9 and 10 are
        // properties. The cast is made on the clone, so it also fails if cloning lost the class.
        if (original->type() <= 6) {
            auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(copy.get());
            // Fatal, because the next check reads through the pointer.
            ASSERT_NE(violation, nullptr) << concrete.name;
            EXPECT_EQ(violation->should_divide_specification_behaviour(), concrete.divides_specification)
                << concrete.name;
        } else {
            EXPECT_NE(dynamic_cast<PropertyCounterexample const*>(copy.get()), nullptr) << concrete.name;
        }
    }
    // A set drops duplicates, so finding six codes also shows that no two classes share one.
    EXPECT_EQ(codes, (std::set<Counterexample::Type>{2, 3, 4, 5, 9, 10}));
}

TEST(Counterexample, ErrorPairSkipsAbsentSpecificationEntries)
{
    TraceCounterexample counterexample(specification(), implementation());
    // The specification's path is 0 1 - -, so its error node is the last one present, state 1. The
    // implementation's path has no gaps and gives its last state, 8.
    EXPECT_EQ(state_of(*counterexample.error_node_pair().first), 1u);
    EXPECT_EQ(state_of(*counterexample.error_node_pair().second), 8u);
}

TEST(Counterexample, DeadlockedRootIsTheErrorNode)
{
    DeadlockCounterexample counterexample(deadlock_at_root());
    EXPECT_EQ(states_text(counterexample.behaviour().node_path()), "3");
    EXPECT_EQ(state_of(counterexample.error_node()), 3u);
}

TEST(Counterexample, CloneRecomputesTheErrorNodesFromTheClonedBehaviours)
{
    auto refinement = std::make_unique<FailureCounterexample>(specification(), implementation());
    auto refinement_copy = refinement->clone();
    auto const& pair = static_cast<RefinementCounterexample const&>(*refinement_copy).error_node_pair();
    auto const& copied_specification =
        static_cast<RefinementCounterexample const&>(*refinement_copy).specification_behaviour();
    // Another address with the same state shows a deep copy, so the clone does not depend on nodes
    // the original owns.
    EXPECT_NE(pair.first.get(), refinement->error_node_pair().first.get());
    EXPECT_EQ(state_of(*pair.first), 1u);
    EXPECT_EQ(state_of(*pair.second), 8u);
    EXPECT_NE(pair.first.get(), copied_specification.node_path()[1].get()); // a clone, not the path's own node
    // Absent entries must stay absent in the clone, or the path would no longer match the
    // implementation's step for step.
    EXPECT_EQ(states_text(copied_specification.node_path()), "0 1 - -");

    auto property = std::make_unique<DivergenceCounterexample>(deadlock_at_root());
    auto property_copy = property->clone();
    auto const& copied = static_cast<PropertyCounterexample const&>(*property_copy);
    EXPECT_NE(&copied.error_node(), &property->error_node());
    // The property side follows the same rule: the error node is an object apart from the
    // original's and from the last node of the copied path.
    EXPECT_NE(&copied.error_node(), copied.behaviour().node_path().back().get());
    EXPECT_EQ(state_of(copied.error_node()), 3u);
}

} // namespace
} // namespace Corvane::Testing
