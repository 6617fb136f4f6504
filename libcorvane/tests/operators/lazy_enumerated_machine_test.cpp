/*
 * Tests a machine that wraps another and numbers its nodes as they are encoded. The tests go from
 * the numbering itself, through a walk that decodes and encodes each state, to whole enumerations
 * and the division of a behaviour back into one of the wrapped machine. A number depends on the
 * order of encoding, so after the first test the code asks the lazy machine for its root or for a
 * node's number rather than assuming one.
 */
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "lts/operators/enumerate.h"
#include "lts/operators/lazy_enumerated_machine.h"
#include "lts/semantic_model.h"
#include "operator_fixtures.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {
namespace {

// With four hardware threads: 64 shards, numbered in order within each shard.
TEST(LazyEnumeratedMachine, NumbersByShardAndOrderWithinTheShard)
{
    auto inner = ring(300, 300);
    boost::intrusive_ptr<LazyEnumeratedMachine> lazy(new LazyEnumeratedMachine(inner, IntNode(0), 4));
    EXPECT_EQ(lazy->shard_count(), 64u);
    EXPECT_LT(lazy->enumerated_root_node(), 64u);
    // Explicit states hash to their number, so 197 and 5 both fall in shard 5.
    EXPECT_EQ(lazy->encode_node(IntNode(197)), 5u);
    // 197 is 3 * 64 + 5. It comes first in shard 5 and gets 5; state 5 comes second there and gets
    // 5 + 1 * 64 = 69. Encoding 197 again finds its old number.
    EXPECT_EQ(lazy->encode_node(IntNode(5)), 69u);
    EXPECT_EQ(lazy->encode_node(IntNode(197)), 5u);
    // The shard count follows the thread count: 0 gives the same 64 shards as four threads, and
    // two threads give 32.
    EXPECT_EQ(LazyEnumeratedMachine(inner, IntNode(0), 0).shard_count(), 64u);
    EXPECT_EQ(LazyEnumeratedMachine(inner, IntNode(0), 2).shard_count(), 32u);
}

TEST(LazyEnumeratedMachine, UnencodingGivesBackTheEncodedNode)
{
    HighLevelMachinePtr product = independent_toggles(6);
    boost::intrusive_ptr<LazyEnumeratedMachine> lazy(new LazyEnumeratedMachine(product, *product->root_node()));
    auto enumerated =
        LazyEnumerate(TracesModel::instance(), product, *product->root_node()).apply(false, false, nullptr);
    // Walk every product state through the lazy machine's own accessor.
    auto accessor = lazy->new_enumerated_accessor(Machine::transitions_property);
    std::set<unsigned int> seen{lazy->enumerated_root_node()};
    std::vector<unsigned int> stack{lazy->enumerated_root_node()};
    auto scratch = product->node_for_unpacking();
    while (!stack.empty()) {
        unsigned int const n = stack.back();
        stack.pop_back();
        // The one scratch node is refilled for each state. A number must survive decoding and
        // encoding even while the walk keeps adding new ones.
        lazy->unencode_node(n, *scratch);
        EXPECT_EQ(lazy->encode_node(*scratch), n);
        for (accessor->setup_for_enumerated_node(n); accessor->has_current_after(); accessor->advance_after()) {
            // Successors in the lazy machine are IntNodes that hold its own numbers, not nodes of
            // the product.
            unsigned int const t = static_cast<IntNode const&>(accessor->current_after()).state();
            if (seen.insert(t).second)
                stack.push_back(t);
        }
    }
    // Six independent toggles of two positions each give 2 * 2 * 2 * 2 * 2 * 2 = 64 states.
    EXPECT_EQ(seen.size(), 64u);
    ASSERT_NE(enumerated, nullptr);
}

// Enumerating the lazy view gives the same machine as enumerating the original.
TEST(LazyEnumeratedMachine, EnumeratesLikeItsInnerMachine)
{
    std::mt19937 random(109);
    for (int round = 0; round < 50; ++round) {
        auto input = random_labelled_machine(random, {20, 3, 3});
        for (auto kind : {SemanticModel::Kind::traces, SemanticModel::Kind::failures_divergences}) {
            SemanticModel const& model = SemanticModel::from_kind(kind);
            MachinePtr lazy(new LazyEnumeratedMachine(input, IntNode(0)));
            auto direct = Enumerate(model, input, IntNode(0)).apply(false, false, nullptr);
            // The start is the root's number in the lazy machine, which need not be 0.
            auto through = Enumerate(model, lazy, *lazy->root_node()).apply(false, false, nullptr);
            auto* d = direct->view_as_tabular_enumerated_machine();
            auto* t = through->view_as_tabular_enumerated_machine();
            ASSERT_EQ(d->state_count(), t->state_count());
            EXPECT_EQ(d->transitions().size(), t->transitions().size());
            EXPECT_EQ(d->has_divergence_markings(), t->has_divergence_markings());
            // States are compared index by index, so both enumerations must number them in the
            // same order. Acceptances are compared by their count only.
            for (unsigned int s = 0; s < d->state_count(); ++s) {
                EXPECT_EQ(d->enumerated_initials(s), t->enumerated_initials(s));
                EXPECT_EQ(d->enumerated_is_explicitly_divergent(s), t->enumerated_is_explicitly_divergent(s));
                EXPECT_EQ(d->enumerated_minimal_acceptances(s).size(), t->enumerated_minimal_acceptances(s).size());
            }
        }
    }
}

TEST(LazyEnumeratedMachine, DividesATraceIntoTheInnerMachinesTrace)
{
    auto inner = finalised({{0, a, 7}, {7, b, 3}});
    boost::intrusive_ptr<LazyEnumeratedMachine> lazy(new LazyEnumeratedMachine(inner, IntNode(0)));
    std::vector<std::unique_ptr<Node>> path;
    for (unsigned int s : {0u, 7u, 3u})
        path.push_back(std::make_unique<IntNode>(lazy->encode_node(IntNode(s))));
    // The path ends in a null node reached by INVALID_EVENT. Division must carry both over, so
    // that the path keeps its 4 nodes and the trace its 3 events.
    path.push_back(nullptr);
    TraceBehaviour behaviour(lazy, path, {a, b, INVALID_EVENT}, c);
    auto divided = lazy->divide_behaviour(behaviour, nullptr, nullptr);
    ASSERT_NE(divided, nullptr);
    ASSERT_EQ(divided->size(), 1u);
    auto const& part = dynamic_cast<TraceBehaviour const&>(*divided->front());
    EXPECT_EQ(part.machine(), MachinePtr(inner));
    EXPECT_EQ(part.trace(), (std::vector<unsigned int>{a, b, INVALID_EVENT}));
    EXPECT_EQ(part.event(), c);
    ASSERT_EQ(part.node_path().size(), 4u);
    EXPECT_EQ(part.node_path()[3], nullptr);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<IntNode const&>(*part.node_path()[i]).state(), (std::vector<unsigned int>{0, 7, 3})[i]);
    EXPECT_EQ(lazy->division_type(behaviour), 1u);
    EXPECT_EQ(lazy->division_alignment(behaviour), 0u);
}

TEST(LazyEnumeratedMachineDeathTest, NumbersBeyondThirtyTwoBitsStopTheProcess)
{
    // The largest 32-bit number is still allowed, and this call runs in the test process itself,
    // so it has to return. One more must end the process.
    check_lazy_number_limit(0xFFFFFFFFu);
    EXPECT_DEATH(check_lazy_number_limit(0x100000000u), "only up to 4294967295");
}

} // namespace
} // namespace Corvane::Testing
