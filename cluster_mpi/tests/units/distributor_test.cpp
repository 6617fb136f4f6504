// The work distribution over synthetic configurations: slot counts and shares,
// worker numbering, routing, and the tables as they cross from rank 0.

#include "cluster_mpi/cluster_explorer_work_distributor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "cluster_mpi/serialization.h"
#include "testing/fixed_configuration.h"

namespace Corvane::Cluster::MPI {
namespace {

using Testing::FixedConfiguration;
using Distributor = ClusterExplorerWorkDistributor;

// Each key takes three words, 24 bytes, so key i starts at word 3 * i. The fixed seed gives the
// same keys on every run, which keeps the tolerance on the spread below from failing by chance.
std::vector<std::uint64_t> random_keys(std::size_t count, std::uint32_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> words(count * 3);
    for (std::uint64_t& word : words)
        word = random();
    return words;
}

TEST(WorkDistribution, SlotsAndSharesFollowWorkersAndSpeeds)
{
    struct Case {
        char const* name;
        FixedConfiguration configuration;
        // One entry more than there are nodes: node n holds the slots from entry n up to, but not
        // including, entry n + 1, and the last entry is the slot count.
        std::vector<std::uint16_t> boundaries;
        std::vector<double> shares;
    };
    // Homogeneous nodes get 20 slots per worker whatever their speeds, so 4 workers at 100 and 4
    // at 95 both get 80. Otherwise a node gets workers times speed: 2 * 30 = 60 and 4 * 10 = 40,
    // hence 60 and 40 percent. A worker count of 0 is taken as 1, giving 10 slots beside 30.
    std::vector<Case> const cases{
        {"two homogeneous nodes of 4 workers",
         FixedConfiguration::of({{4, 100}, {4, 95}}, true),
         {0, 80, 160},
         {50.0, 50.0}},
        {"2 workers of speed 30, 4 of speed 10",
         FixedConfiguration::of({{2, 30}, {4, 10}}, false),
         {0, 60, 100},
         {60.0, 40.0}},
        {"a node that reports no hardware threads counts one worker",
         FixedConfiguration::of({{0, 10}, {3, 10}}, false),
         {0, 10, 40},
         {25.0, 75.0}},
    };
    for (Case const& c : cases) {
        Distributor distributor(c.configuration);
        distributor.build_tables(12345);
        EXPECT_EQ(distributor.node_boundaries(), c.boundaries) << c.name;
        EXPECT_EQ(distributor.slot_table().size(), c.boundaries.back()) << c.name;
        for (std::uint32_t node = 0; node < c.shares.size(); ++node)
            EXPECT_DOUBLE_EQ(distributor.percentage_share(node), c.shares[node]) << c.name << " node " << node;
    }
}

// Four nodes of 64 workers at speed 300 would want 76,800 slots: the counts
// shrink in proportion to fit the 16-bit slot numbers.
TEST(WorkDistribution, ManyFastNodesFitTheSlotNumbersInProportion)
{
    struct Case {
        char const* name;
        FixedConfiguration configuration;
    };
    // Each case wants more than 65,535 slots; even the homogeneous one asks for 4,000 * 20 =
    // 80,000. In the third case workers times speed comes close to 2^64, so the product does not
    // fit 32 bits.
    std::vector<Case> const cases{
        {"4 nodes of 64 workers at 300", FixedConfiguration::of({{64, 300}, {64, 300}, {64, 300}, {64, 300}}, false)},
        {"unequal fast nodes", FixedConfiguration::of({{128, 900}, {64, 300}, {8, 5000}, {1, 1}}, false)},
        {"most speeds a peer can claim", FixedConfiguration::of({{4294967295u, 4294967295u}, {1, 1}}, false)},
        {"homogeneous, 4,000 workers", FixedConfiguration::of({{2000, 1}, {2000, 1}}, true)},
    };
    for (Case const& c : cases) {
        std::vector<std::uint32_t> const counts = Distributor::slot_counts(c.configuration);
        // The 64-bit start value sets the type of the whole sum; a plain 0 would add up in int.
        std::uint64_t const total = std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
        EXPECT_LE(total, 65535u) << c.name;
        // Computed in double, with the worker count converted before the multiplication, so the
        // largest case cannot wrap around. The formula takes worker counts as they are, so a case
        // with a count of 0 would need it counted as 1 here.
        double wanted_total = 0;
        for (NodeInformation const& node : c.configuration.nodes())
            wanted_total += double(node.worker_count()) * (c.configuration.nodes_are_homogeneous() ? 20 : node.speed());
        for (std::size_t node = 0; node < counts.size(); ++node) {
            NodeInformation const& information = c.configuration.nodes()[node];
            EXPECT_GE(counts[node], 1u) << c.name << " node " << node;
            double const wanted = double(information.worker_count()) *
                                  (c.configuration.nodes_are_homogeneous() ? 20 : information.speed()) / wanted_total;
            // Compared as a ratio, so each larger node must be within one percent of its own
            // share. The last of the unequal nodes wants 1 of 174,401 slots but holds at least 1
            // of 65,535, over 2.6 times its share, and would fail this check.
            double const got = double(counts[node]) / double(total);
            if (wanted > 0.01) { // a node of a sliver keeps its one slot
                EXPECT_NEAR(got / wanted, 1.0, 0.01) << c.name << " node " << node;
            }
        }
        Distributor distributor(c.configuration);
        distributor.build_tables(7);
        EXPECT_EQ(distributor.slot_table().size(), total) << c.name;
    }
}

TEST(WorkDistribution, WorkerNumbersRunNodeAfterNode)
{
    // Node 0 has workers 0 to 3, node 1 has 4 to 11 and node 2 has 12 and 13. Worker 11 is
    // therefore number 11 - 4 = 7 on node 1, and worker 1 of node 2 is 12 + 1 = 13. The numbering
    // needs no tables, so build_tables is not called.
    FixedConfiguration const configuration = FixedConfiguration::of({{4, 1}, {8, 1}, {2, 1}}, true);
    Distributor const distributor(configuration);
    EXPECT_EQ(distributor.node_for_worker(11), 1u);
    EXPECT_EQ(distributor.local_worker_id(11), 7u);
    EXPECT_EQ(distributor.gloal_worker_id(2, 1), 13u);
    EXPECT_EQ(distributor.total_worker_count(), 14u);
    for (std::uint32_t worker = 0; worker < 14; ++worker)
        EXPECT_EQ(distributor.gloal_worker_id(distributor.node_for_worker(worker), distributor.local_worker_id(worker)),
                  worker);
}

TEST(WorkDistribution, OneIncomingProcessorPerEightWorkersAtLeastOne)
{
    // 16 workers give 2 processors, while 4 and 0 are raised to 1, so the total is 1 + 2 + 1 + 1 =
    // 5.
    FixedConfiguration const configuration = FixedConfiguration::of({{8, 1}, {16, 1}, {4, 1}, {0, 1}}, false);
    Distributor const distributor(configuration);
    EXPECT_EQ(distributor.incoming_processors_on_node(0), 1u);
    EXPECT_EQ(distributor.incoming_processors_on_node(1), 2u);
    EXPECT_EQ(distributor.incoming_processors_on_node(2), 1u);
    EXPECT_EQ(distributor.incoming_processors_on_node(3), 1u);
    EXPECT_EQ(distributor.total_incoming_processors_count(), 5u);
}

// Keys go to the node whose slots hold their slot, spread as the shares say;
// a node that received rank 0's tables routes every key the same way.
TEST(WorkDistribution, KeysRouteByTheirSlotAndAlikeOnEveryNode)
{
    FixedConfiguration const configuration = FixedConfiguration::of({{2, 30}, {0, 20}, {4, 10}}, false);
    Distributor master(configuration);
    master.build_tables(99);
    Distributor::Tables tables{master.slot_table(), master.node_boundaries()};
    Distributor::Tables received;
    load_from_bytes(save_to_bytes(tables), received, "tables");
    // The slave never calls build_tables: all its routing comes from tables that went through the
    // archive's bytes.
    Distributor slave(configuration);
    slave.set_tables(received);

    std::vector<std::uint64_t> const keys = random_keys(30000, 5);
    std::vector<std::uint32_t> per_node(3, 0);
    for (std::size_t i = 0; i < 30000; ++i) {
        void const* key = &keys[3 * i];
        // Alternates keys of 24 and 8 bytes; a short key is the first of its three words.
        std::uint32_t const size = i % 2 == 0 ? 24 : 8;
        std::uint32_t const node = master.node_for_key(key, size);
        EXPECT_EQ(slave.node_for_key(key, size), node);
        EXPECT_EQ(master.node_for_key(key, size), node);
        std::uint32_t const worker = master.worker_for_key(node, key, size);
        EXPECT_EQ(slave.worker_for_key(node, key, size), worker);
        // Worker numbers are local to the node. Node 1 reports 0 workers but still owns slots, so
        // this holds only if workers_on_node counts it as 1.
        EXPECT_LT(worker, master.workers_on_node(node));
        // The owner table gives both at once, from the tables built or received.
        std::uint32_t const slot = master.slot_for_key(key, size);
        // Looking up the slot first and then its owner must agree with asking by key.
        EXPECT_EQ(master.node_for_slot(slot), node);
        EXPECT_EQ(master.worker_for_slot(node, slot), worker);
        for (Distributor const* distributor : {&master, &slave}) {
            Distributor::Owner const owner = distributor->owner_of_key(key, size);
            EXPECT_EQ(owner.node, node);
            EXPECT_EQ(owner.worker, worker);
        }
        ++per_node[node];
    }
    // Of 30,000 keys, 300 are one percent, so the division gives percentages. Node 0 holds 60 of
    // 120 slots and must get 15,000 keys, give or take 450.
    for (std::uint32_t node = 0; node < 3; ++node)
        EXPECT_NEAR(per_node[node] / 300.0, master.percentage_share(node), 1.5) << node;
}

TEST(WorkDistribution, TheShuffleIsAPermutationThatTheSeedChooses)
{
    FixedConfiguration const configuration = FixedConfiguration::of({{4, 1}, {4, 1}}, true);
    Distributor first(configuration);
    Distributor again(configuration);
    Distributor other(configuration);
    first.build_tables(1);
    again.build_tables(1);
    other.build_tables(2);
    EXPECT_EQ(first.slot_table(), again.slot_table());
    EXPECT_NE(first.slot_table(), other.slot_table());
    std::vector<std::uint16_t> sorted = first.slot_table();
    std::sort(sorted.begin(), sorted.end());
    // 2 nodes of 4 workers at 20 slots each make 160 slots, so the sorted table must be exactly 0
    // to 159, with no number missing or repeated.
    std::vector<std::uint16_t> numbers(160);
    std::iota(numbers.begin(), numbers.end(), 0);
    EXPECT_EQ(sorted, numbers);
}

TEST(WorkDistribution, TablesThatDoNotFitTheNodesAreRefused)
{
    FixedConfiguration const configuration = FixedConfiguration::of({{1, 1}, {1, 1}}, false);
    struct Case {
        char const* name;
        Distributor::Tables tables;
        char const* message;
    };
    // Two nodes need three boundaries that never fall and end at the slot count. An empty table is
    // refused even though its boundaries do end at 0. In the last case slot 1 appears twice, so
    // slot 0 is missing.
    std::vector<Case> const cases{
        {"three boundaries too many", {{0, 1}, {0, 1, 1, 2, 2}}, "5 node boundaries for 2 nodes"},
        {"boundaries short of the slots", {{0, 1, 2}, {0, 1, 2}}, "the node boundaries do not divide the 3 slots"},
        {"boundaries out of order", {{0, 1}, {0, 2, 1}}, "the node boundaries do not divide the 2 slots"},
        {"no slots", {{}, {0, 0, 0}}, "the node boundaries do not divide the 0 slots"},
        {"a slot out of range", {{0, 5}, {0, 1, 2}}, "the slot table is not a shuffle of its slot numbers"},
        {"a slot twice", {{1, 1}, {0, 1, 2}}, "the slot table is not a shuffle of its slot numbers"},
    };
    for (Case const& c : cases) {
        Distributor distributor(configuration);
        try {
            distributor.set_tables(c.tables);
            // Without this, tables accepted by mistake would pass unnoticed, since the only other
            // check is in the handler.
            ADD_FAILURE() << "accepted " << c.name;
        } catch (Exception const& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Damaged work distribution from rank 0: ") + c.message)
                << c.name;
        }
    }

    // A length beyond any table is refused before anything grows.
    Distributor::Tables tables{{0, 1}, {0, 1, 2}};
    std::string bytes = save_to_bytes(tables);
    std::uint64_t const huge = std::uint64_t{1} << 40;
    // Finds the slot table's length, 2, stored as eight bytes with the lowest first. The explicit
    // 8 keeps the zero bytes, at which a plain literal would end. The assertion must stop the test
    // when nothing is found, or the memcpy would write outside the string.
    std::size_t const at = bytes.find(std::string("\x02\0\0\0\0\0\0\0", 8));
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at, &huge, 8);
    Distributor::Tables loaded;
    // The error must come from loading itself, before set_tables could look at the tables.
    EXPECT_THROW(load_from_bytes(bytes, loaded, "tables"), ArchiveError);
}

} // namespace
} // namespace Corvane::Cluster::MPI
