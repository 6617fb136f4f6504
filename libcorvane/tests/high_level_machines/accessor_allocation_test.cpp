/*
 * Checks that a machine accessor, once warmed up, visits nodes without allocating memory. The
 * global operator new is replaced by one that counts its calls. The test builds and compiles
 * random networks, collects their nodes, visits each node once to warm the accessors, and then
 * compares the counter before and after many more visits.
 */
#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "lts/high_level_machine_accessor.h"
#include "random_networks.h"

// Counts every allocation of the program, so that a window can be checked for none.
namespace {
// Constant-initialised, so allocations made while other static objects are being constructed can
// already count.
std::atomic<unsigned long> allocations{0};
}

void* operator new(std::size_t bytes)
{
    // Only the total matters and no other data is published through it, so relaxed order is
    // enough.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes))
        return memory;
    throw std::bad_alloc();
}

// Memory now comes from malloc, so both forms of delete must be replaced too and give it back with
// free.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace Corvane {
namespace {

using namespace Corvane::Testing;

// Runs both cursors to their end and sums what they yield, so that the reads have a result the
// test can check.
unsigned long visit(MachineAccessor& accessor, Node const& node)
{
    unsigned long work = 0;
    accessor.setup_for_node(node);
    work += accessor.initials().size();
    for (; accessor.has_current_after(); accessor.advance_after())
        work += accessor.current_after_event();
    for (; accessor.has_current_min_acceptance(); accessor.advance_min_acceptance())
        work += accessor.current_min_acceptance().size();
    return work;
}

TEST(HighLevelAccessorAllocation, NoAllocationPerNodeOnceWarm)
{
    // Random networks with lazy and tabulated leaves, changing components and
    // explicit acceptances, until they hold enough distinct nodes.
    std::vector<boost::intrusive_ptr<Machine>> machines;
    std::vector<std::shared_ptr<Spec>> specs;
    std::size_t node_total = 0;
    // Stops at 2000 nodes or after seed 499, whichever comes first.
    for (unsigned int seed = 1; node_total < 2000 && seed < 500; ++seed) {
        specs.push_back(NetworkGenerator(seed).network());
        machines.push_back(build_machine(*specs.back(), seed % 2 == 0));
        machines.back()->view_as_high_level_machine()->compile(nullptr, nullptr);
        node_total += reachable_nodes(*machines.back()->view_as_high_level_machine()).size();
    }
    struct Walk {
        std::unique_ptr<MachineAccessor> accessor;
        std::vector<std::unique_ptr<Node>> nodes;
    };
    std::vector<Walk> walks;
    for (auto const& machine : machines)
        walks.push_back({machine->new_accessor(Machine::transitions_property | Machine::min_acceptances_property),
                         reachable_nodes(*machine->view_as_high_level_machine())});
    // The warm-up: the same accessors see the same nodes as in the measured rounds, so buffers
    // that grow on demand have met their largest node.
    unsigned long work = 0;
    for (Walk& walk : walks)
        for (auto const& node : walk.nodes)
            work += visit(*walk.accessor, *node);

    unsigned long const before = allocations.load();
    // Without this, a counter that is never called would let the test pass with a difference of
    // zero.
    ASSERT_GT(before, 0u) << "the counter sees the program's allocations";
    unsigned long visited = 0;
    // Tested only between full rounds, so the last round is completed even beyond 100000 visits.
    while (visited < 100000)
        for (Walk& walk : walks)
            for (auto const& node : walk.nodes) {
                work += visit(*walk.accessor, *node);
                ++visited;
            }
    EXPECT_EQ(allocations.load() - before, 0u);
    EXPECT_GT(work, 0u);
}

} // namespace
} // namespace Corvane
