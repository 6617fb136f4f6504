/*
 * Tests the deadlock and divergence checks on single machines, first against a reference search on
 * random machines and then on small hand-made ones with known answers. Each test describes a
 * machine as an Lts, builds it, gets an assertion from make_property and executes it before
 * reading the verdict, counterexamples and progress. The hand-made cases also pin down how many
 * states the search visits, so a search that stops late or enters a state it should leave out
 * fails even when its verdict is right.
 */
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/random_cases.h"
#include "assertion_fixture.h"
#include "refinement/bfs_progress.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/property_assertion.h"

namespace Corvane::Testing {
namespace {

constexpr int property_rounds = random_cases(300, 60);

struct PropertyCase {
    char const* name;
    SemanticModel::Kind model;
    bool deadlock; // else divergence freedom
    // INVALID_EVENT stands for no termination event. A divergence check ignores this field, as
    // make_property does not pass it on.
    unsigned int termination = INVALID_EVENT; // the deadlock check's termination event
};

// With a null root no start node is given to the assertion, and the search begins at the machine's
// own root.
boost::intrusive_ptr<PropertyAssertion> make_property(PropertyCase const& c, MachinePtr const& machine,
                                                      Node const* root = nullptr)
{
    SemanticModel const& model = SemanticModel::from_kind(c.model);
    if (c.deadlock)
        return new DeadlockFreeAssertion(model, machine, root, c.termination);
    return new DivergenceFreeAssertion(model, machine, root);
}

TEST(PropertyAssertion, AgreesWithAReferenceSearchOnRandomMachines)
{
    OptionSetting const workers("refinement.bfs.workers", "2");
    PropertyCase const cases[] = {
        {"deadlock freedom in F", SemanticModel::failures, true},
        {"deadlock freedom in FD", SemanticModel::failures_divergences, true},
        {"divergence freedom in FD", SemanticModel::failures_divergences, false},
        {"deadlock freedom in F, 2 terminating", SemanticModel::failures, true, 2},
        {"deadlock freedom in FD, 3 terminating", SemanticModel::failures_divergences, true, 3},
    };
    for (auto const& c : cases) {
        // Seeded anew for each case, so every check starts from the same random sequence and a
        // failing round can be repeated from its name.
        std::mt19937 random(7);
        for (int round = 0; round < property_rounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            // Stable states whose random acceptances include {} are deadlocks.
            Lts const lts = random_lts(random, 8, true);
            MachinePtr const machine = build(lts);
            auto assertion = make_property(c, machine);
            assertion->execute(nullptr, nullptr);
            // Divergence counts against a deadlock check in FD only; in F the reference has to
            // ignore it, as the assertion does.
            bool const divergence = c.model == SemanticModel::failures_divergences;
            PropertyVerdict const reference = reference_property(lts, c.deadlock, divergence, c.termination);
            // Fatal on a mismatch, because the code below picks its expectations by the
            // reference's verdict and reads a counterexample that must exist.
            ASSERT_EQ(assertion->passed(), reference.holds);
            if (reference.holds) {
                EXPECT_TRUE(assertion->counterexamples().empty());
                continue;
            }
            ASSERT_EQ(assertion->counterexamples().size(), 1u);
            auto const& counterexample = static_cast<PropertyCounterexample const&>(*assertion->counterexamples()[0]);
            // A machine can break the property in more than one way, so the reference gives a set
            // of types and the reported one only has to be among them.
            EXPECT_EQ(reference.types.count(counterexample.type()), 1u) << "type " << counterexample.type();
            expect_replays(counterexample.behaviour(), machine);
            if (c.termination != INVALID_EVENT) {
                // States reached only through termination are not tested, so the trace to a
                // reported error must not contain that event.
                EXPECT_EQ(std::count(counterexample.behaviour().trace().begin(), counterexample.behaviour().trace().end(),
                                     c.termination),
                          0);
            }
            // Checks the reported state against the Lts itself, apart from the replay of its
            // trace: type 10 must be a deadlocked state, and the only other type expected here is
            // a divergence.
            unsigned int const error_state = static_cast<IntNode const&>(counterexample.error_node()).state();
            if (counterexample.type() == 10)
                EXPECT_TRUE(deadlocked(lts, error_state));
            else
                EXPECT_TRUE(lts.divergent(error_state));
        }
    }
}

// A tau self-loop at the root: both checks in FD report one divergence there
// and explore nothing else. Deadlock freedom of a deadlock behind a divergent
// root reports the divergence in FD and the deadlock in F.
TEST(PropertyAssertion, DivergenceComesFirstInFailuresDivergences)
{
    Lts lts;
    lts.states = 2;
    lts.transitions = {{0, TAU, 0}, {0, TAU, 1}, {1, 2, 0}};
    // An empty list, as for state 0, means no stable acceptance, since the state has taus. State 1
    // accepts {2} and so is no deadlock, which leaves the loop at 0 as the only error.
    lts.acceptances = {{}, {{2}}};
    lts.marked = {};
    struct Case {
        char const* name;
        PropertyCase check;
        unsigned int type;
        // The value 1 shows that the search ends at the root: state 1 is a tau successor, yet it
        // is not counted.
        unsigned long visited;
    } const cases[] = {
        {"deadlock freedom in FD", {"", SemanticModel::failures_divergences, true}, 9, 1},
        {"divergence freedom in FD", {"", SemanticModel::failures_divergences, false}, 9, 1},
    };
    MachinePtr const machine = build(lts);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto assertion = make_property(c.check, machine);
        assertion->execute(nullptr, nullptr);
        EXPECT_FALSE(assertion->passed());
        ASSERT_EQ(assertion->counterexamples().size(), 1u);
        EXPECT_EQ(assertion->counterexamples()[0]->type(), c.type);
        auto progress = assertion->progress();
        EXPECT_EQ(static_cast<BFSProgress const&>(*progress).visited_states(), c.visited);
        EXPECT_EQ(static_cast<BFSProgress const&>(*progress).divergence_visited_states(), 0u);
    }

    // A stable deadlock after a divergent state: F never asks about divergence.
    Lts deadlock;
    deadlock.states = 2;
    deadlock.transitions = {{0, TAU, 0}, {0, TAU, 1}};
    // Here {{}} is one acceptance that is empty, so state 1 can refuse everything. That differs
    // from the {} of state 0, which has no acceptance at all.
    deadlock.acceptances = {{}, {{}}};
    MachinePtr const deadlock_machine = build(deadlock);
    for (auto kind : {SemanticModel::failures, SemanticModel::failures_divergences}) {
        auto assertion = make_property({"", kind, true}, deadlock_machine);
        assertion->execute(nullptr, nullptr);
        ASSERT_EQ(assertion->counterexamples().size(), 1u);
        EXPECT_EQ(assertion->counterexamples()[0]->type(), kind == SemanticModel::failures ? 10u : 9u);
    }
}

// A process that has terminated is not deadlocked: with 2 as the termination
// event, the STOP state that only 2 leads to is not tested (nor counted as
// visited), while the one that 2 and 3 both lead to is a deadlock after 3, and
// its trace names 3 although the transition on 2 comes first. Without a
// termination event both are deadlocks.
TEST(PropertyAssertion, AStateThatOnlyTerminationReachesIsNoDeadlock)
{
    Lts terminating;
    terminating.states = 3;
    terminating.transitions = {{0, 4, 1}, {1, 2, 2}};
    terminating.acceptances = {{{4}}, {{2}}, {{}}};
    // Copied before the change, so the two machines differ only in the transition on 3 and in what
    // state 1 accepts.
    Lts shared = terminating;
    shared.transitions = {{0, 4, 1}, {1, 2, 2}, {1, 3, 2}};
    shared.acceptances[1] = {{2, 3}};
    struct Case {
        char const* name;
        // Refers to the Lts objects above, which must outlive the table.
        Lts const& lts;
        unsigned int termination;
        bool passes;
        // With 2 as termination, 0 -4-> 1 is followed but 1 -2-> 2 is not, giving 2 visited
        // states. Without it, or with 3 also leading to state 2, all 3 are visited.
        unsigned long visited;
    } const cases[] = {
        {"termination alone", terminating, 2, true, 2},
        {"termination alone, no termination event", terminating, INVALID_EVENT, false, 3},
        {"termination and 3 into one state", shared, 2, false, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MachinePtr const machine = build(c.lts);
        for (auto kind : {SemanticModel::failures, SemanticModel::failures_divergences}) {
            // The same counts and trace are expected from one worker and from several, so the
            // result must not depend on which worker handles a state.
            for (char const* workers : {"1", "3"}) {
                OptionSetting const setting("refinement.bfs.workers", workers);
                auto assertion = make_property({"", kind, true, c.termination}, machine);
                assertion->execute(nullptr, nullptr);
                EXPECT_EQ(assertion->passed(), c.passes);
                EXPECT_EQ(static_cast<BFSProgress const&>(*assertion->progress()).visited_states(), c.visited);
                if (c.passes)
                    continue;
                ASSERT_EQ(assertion->counterexamples().size(), 1u);
                auto const& counterexample =
                    static_cast<PropertyCounterexample const&>(*assertion->counterexamples()[0]);
                // These machines have no taus and cannot diverge, so FD reports the deadlock type
                // just as F does.
                EXPECT_EQ(counterexample.type(), 10u);
                EXPECT_EQ(counterexample.behaviour().trace(),
                          (std::vector<unsigned int>{4, c.termination == INVALID_EVENT ? 2u : 3u}));
                expect_replays(counterexample.behaviour(), machine);
            }
        }
    }
}

// A root given to the assertion is where the search starts: from state 1 the
// deadlock at state 0 cannot be reached.
TEST(PropertyAssertion, StartsAtTheGivenRoot)
{
    Lts lts;
    lts.states = 3;
    lts.transitions = {{0, 2, 1}, {1, 3, 2}, {2, 3, 1}};
    lts.acceptances = {{{2}}, {{3}}, {{3}}};
    MachinePtr const machine = build(lts);
    // Only the acceptance of state 0 changes; its transition on 2 stays. The state may now refuse
    // everything, and that alone makes it a deadlock. The first machine is built before this line
    // and keeps {2}.
    lts.acceptances[0] = {{}};
    MachinePtr const deadlocking = build(lts);
    auto from_root = make_property({"", SemanticModel::failures, true}, deadlocking);
    from_root->execute(nullptr, nullptr);
    EXPECT_FALSE(from_root->passed());
    IntNode const start(1);
    auto from_one = make_property({"", SemanticModel::failures, true}, deadlocking, &start);
    from_one->execute(nullptr, nullptr);
    EXPECT_TRUE(from_one->passed());
    // States 1 and 2 lead only to each other on 3, so exactly these two are visited.
    EXPECT_EQ(static_cast<BFSProgress const&>(*from_one->progress()).visited_states(), 2u);
    // The control: the unchanged machine passes from its own root, so the failure above comes from
    // the altered acceptance.
    auto plain = make_property({"", SemanticModel::failures, true}, machine);
    plain->execute(nullptr, nullptr);
    EXPECT_TRUE(plain->passed());
}

} // namespace
} // namespace Corvane::Testing
