/*
 * Tests two wrappings of the refinement checks: negation, which must invert the inner verdict
 * while keeping its counterexamples, and execution through a cluster, which must give the same
 * result as a local run. For the cluster tests, a fake master records the tag of each action and
 * runs its function at once, while a fake plug-in supplies the explorers and counts them. The
 * plug-in is loaded for the ClusterRun suite only, since the last test needs it to be absent.
 */
#include <dlfcn.h>

#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "assertion_fixture.h"
#include "cluster/configuration.h"
#include "cluster/master.h"
#include "cluster/plugin_loader.h"
#include "refinement/bfs_progress.h"
#include "refinement/cluster_checkers.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/determinism_assertions.h"
#include "refinement/has_trace_assertion.h"
#include "refinement/negated_assertion.h"
#include "refinement/property_assertion.h"
#include "refinement/refinement_assertion.h"

namespace Corvane::Testing {
namespace {

MachinePtr offers_a_then_b()
{
    return build(Lts{2, {{0, a, 1}, {1, b, 0}}, {{{a}}, {{b}}}, {}});
}
// Diverges after a, and stops after b.
MachinePtr troubled()
{
    // State 0 offers both a and b, state 1 loops on TAU and state 2 offers nothing. One process
    // therefore gives both the deadlock and the divergence check something to find.
    return build(Lts{3, {{0, a, 1}, {1, TAU, 1}, {0, b, 2}}, {{{a, b}}, {}, {{}}}, {}});
}

// The specification is always offers_a() in the traces model, so the argument decides the verdict:
// offers_a() passes and offers_a_then_b() fails with one counterexample.
boost::intrusive_ptr<RefinementAssertion> refinement(MachinePtr const& implementation)
{
    return new RefinementAssertion(TracesModel::instance(), offers_a(), implementation, nullptr, nullptr);
}

TEST(NegatedAssertion, InvertsTheInnerResult)
{
    auto passing = refinement(offers_a());
    AssertionPtr const not_passing(new NegatedAssertion(passing));
    // There is no progress to report before the run, but there is some after it, so this line has
    // to stay ahead of execute.
    EXPECT_EQ(not_passing->progress(), nullptr);
    EXPECT_TRUE(not_passing->is_negated());
    EXPECT_EQ(not_passing->kind(), 0);
    not_passing->execute(nullptr, nullptr);
    EXPECT_TRUE(not_passing->executed());
    EXPECT_TRUE(passing->executed());
    EXPECT_FALSE(not_passing->passed());
    // The inner check passed and so found no counterexample, which leaves the failed negation with
    // none to show.
    EXPECT_TRUE(not_passing->counterexamples().empty());
    EXPECT_NE(not_passing->progress(), nullptr);

    auto failing = refinement(offers_a_then_b());
    AssertionPtr const not_failing(new NegatedAssertion(failing));
    not_failing->execute(nullptr, nullptr);
    EXPECT_TRUE(not_failing->passed());
    ASSERT_EQ(not_failing->counterexamples().size(), 1u);
    // The addresses are compared, not the contents: the negation hands out the inner assertion's
    // own list instead of a copy.
    EXPECT_EQ(&not_failing->counterexamples(), &failing->counterexamples());
    EXPECT_EQ(not_failing->per_node_storage(), failing->per_node_storage());

    // Two negations cancel out: the inner check fails, one negation passes and the second fails
    // again. The chain has already run once, and the count must still be 1 and not 2.
    AssertionPtr const twice(new NegatedAssertion(not_failing));
    twice->execute(nullptr, nullptr);
    EXPECT_FALSE(twice->is_negated());
    EXPECT_FALSE(twice->passed());
    EXPECT_EQ(twice->counterexamples().size(), 1u);
}

TEST(NegatedAssertion, CancelledRunLeavesBothNotExecuted)
{
    auto inner = refinement(offers_a_then_b());
    AssertionPtr const negated(new NegatedAssertion(inner));
    Canceller canceller;
    canceller.cancel();
    negated->execute(nullptr, &canceller);
    // A cancelled inner check has not passed, but the negation must not turn that into a pass, so
    // neither may count as executed.
    EXPECT_FALSE(negated->executed());
    EXPECT_FALSE(inner->executed());
    EXPECT_TRUE(negated->counterexamples().empty());
    // The same objects run again, this time without a canceller, which shows that a cancelled run
    // does not spoil a later one.
    negated->execute(nullptr, nullptr);
    EXPECT_TRUE(negated->passed());
}

// The implementation's behaviour of a refinement counterexample, or the one
// behaviour of a property counterexample.
Behaviour const& main_behaviour(Counterexample const& counterexample)
{
    if (auto const* refinement = dynamic_cast<RefinementCounterexample const*>(&counterexample))
        return refinement->implementation_behaviour();
    // The cast to a reference throws std::bad_cast for any other kind of counterexample, so an
    // unexpected one fails the test instead of being misread.
    return dynamic_cast<PropertyCounterexample const&>(counterexample).behaviour();
}

// Records the tags it broadcasts and runs the function with its configuration.
class FakeMaster : public Cluster::Master {
public:
    class FakeConfiguration : public Cluster::Configuration {
    public:
        bool initialize(std::string&) override { return true; }
    };
    bool initialize(std::string&) override { return true; }
    void perform_action(Cluster::Action::Tag const& tag,
                        std::function<void(Cluster::Configuration const&)> const& function) override
    {
        // The tag is stored before the function runs, so it is recorded even when the run is
        // cancelled. The function runs in the calling thread and has finished when perform_action
        // returns.
        tags.push_back(tag);
        function(configuration_);
    }
    void shutdown() override {}
    std::vector<Cluster::Action::Tag> tags;

private:
    FakeConfiguration configuration_;
};

// Loads the fake plug-in for the tests of a suite.
class ClusterRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::ostringstream log;
        ASSERT_TRUE(Cluster::Plugin::load_plugin(FAKE_CLUSTER_PLUGIN, nullptr, nullptr, log)) << log.str();
    }
    // Unloading at the end of the suite is what lets ClusterRunWithoutPlugin find no plug-in.
    static void TearDownTestSuite() { Cluster::Plugin::unload(); }

    static int explorers(char const* name)
    {
        // RTLD_NOLOAD loads nothing and only gives a handle to a library already in the process,
        // so the counter read is the one the engine's copy increments. The handle holds its own
        // reference, which dlclose gives back.
        void* handle = dlopen(FAKE_CLUSTER_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
        // The value is copied out while the handle is still held.
        int const count = *static_cast<int*>(dlsym(handle, name));
        dlclose(handle);
        return count;
    }
};

// Each check through the cluster: the check's tag, the plug-in's explorer,
// and the verdict and counterexamples of the local run.
TEST_F(ClusterRun, MatchesTheLocalRun)
{
    struct Case {
        char const* name;
        // A factory and not an assertion, because each case needs two separate objects, one to run
        // locally and one through the cluster.
        std::function<AssertionPtr()> make;
        // Has-trace, determinism and negated refinement expect tag 1 and the refinement counter,
        // just as a plain refinement does. Deadlock freedom expects 2 and divergence freedom 3.
        Cluster::Action::Tag tag;
        char const* counter;
    } const cases[] = {
        {"refinement", [] { return AssertionPtr(refinement(offers_a_then_b())); }, 1, "fake_refinement_explorers"},
        {"deadlock freedom",
         [] { return AssertionPtr(new DeadlockFreeAssertion(FailuresModel::instance(), troubled(), nullptr)); }, 2,
         "fake_deadlock_explorers"},
        {"divergence freedom",
         [] {
             return AssertionPtr(
                 new DivergenceFreeAssertion(FailuresDivergencesModel::instance(), troubled(), nullptr));
         },
         3, "fake_divergence_explorers"},
        {"negated refinement", [] { return AssertionPtr(new NegatedAssertion(refinement(offers_a_then_b()))); }, 1,
         "fake_refinement_explorers"},
        {"has-trace in T, passing",
         [] {
             return AssertionPtr(new HasTraceAssertion(TracesModel::instance(), offers_a_then_b(), {a, b}));
         },
         1, "fake_refinement_explorers"},
        {"has-trace in T, failing",
         [] { return AssertionPtr(new HasTraceAssertion(TracesModel::instance(), offers_a_then_b(), {b})); }, 1,
         "fake_refinement_explorers"},
        {"has-trace in F",
         [] {
             return AssertionPtr(new HasTraceAssertion(FailuresModel::instance(), troubled(), {b, a}));
         },
         1, "fake_refinement_explorers"},
        {"determinism in F",
         [] { return AssertionPtr(new LazicDeterministicAssertion(FailuresModel::instance(), troubled())); }, 1,
         "fake_refinement_explorers"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AssertionPtr const local = c.make();
        local->execute(nullptr, nullptr);
        AssertionPtr const remote = c.make();
        FakeMaster master;
        // The counters carry over from case to case, so the value just before the run is the
        // baseline. Exactly one more explorer shows that the check went through the plug-in, and
        // did so once.
        int const built = explorers(c.counter);
        remote->execute_using_cluster(master, nullptr, nullptr);
        EXPECT_EQ(master.tags, std::vector<Cluster::Action::Tag>{c.tag});
        EXPECT_EQ(explorers(c.counter), built + 1);
        EXPECT_TRUE(remote->executed());
        EXPECT_EQ(remote->passed(), local->passed());
        // This has to be an ASSERT, since the loop below uses one index for both lists.
        ASSERT_EQ(remote->counterexamples().size(), local->counterexamples().size());
        for (std::size_t i = 0; i < local->counterexamples().size(); ++i) {
            Counterexample const& l = *local->counterexamples()[i];
            Counterexample const& r = *remote->counterexamples()[i];
            EXPECT_EQ(r.type(), l.type());
            EXPECT_EQ(main_behaviour(r).trace(), main_behaviour(l).trace());
            // Equal traces do not settle where a behaviour ends, as a nondeterministic process can
            // reach different states by the same trace, so the last nodes are compared too.
            EXPECT_TRUE(last_present_node(main_behaviour(r).node_path()) ==
                        last_present_node(main_behaviour(l).node_path()));
        }
    }
}

TEST_F(ClusterRun, CancelledRunIsNotExecuted)
{
    auto assertion = refinement(offers_a_then_b());
    FakeMaster master;
    Canceller canceller;
    canceller.cancel();
    assertion->execute_using_cluster(master, nullptr, &canceller);
    // The action is still broadcast although the canceller was set beforehand; the cancellation
    // shows only in the missing result.
    EXPECT_EQ(master.tags, std::vector<Cluster::Action::Tag>{1});
    EXPECT_FALSE(assertion->executed());
    EXPECT_TRUE(assertion->counterexamples().empty());
}

// A master without a plug-in (which a correct set-up never has): a clear error.
TEST(ClusterRunWithoutPlugin, FailsClearly)
{
    // A plug-in left loaded would defeat the test, so it stops here in that case.
    ASSERT_EQ(Cluster::Plugin::loaded(), nullptr);
    FakeMaster master;
    // One check for each of the three checker entries in the plug-in table.
    AssertionPtr const checks[] = {
        refinement(offers_a()),
        new DeadlockFreeAssertion(FailuresModel::instance(), offers_a(), nullptr),
        new DivergenceFreeAssertion(FailuresDivergencesModel::instance(), offers_a(), nullptr),
    };
    for (auto const& check : checks) {
        EXPECT_THROW(check->execute_using_cluster(master, nullptr, nullptr), Cluster::NoClusterPluginError);
        // After the exception the check must not look as if it had reached a verdict.
        EXPECT_FALSE(check->executed());
    }
}

} // namespace
} // namespace Corvane::Testing
