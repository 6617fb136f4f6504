// Boundary inputs that once crashed, each with its defined answer, in one table.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lts/bit_set.h"
#include "lts/memory_block.h"
#include "lts/mutable_enumerated_machine.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane {
namespace {

struct EdgeCase {
    std::string name;
    std::function<void()> check;
};

void zero_sized_slots()
{
    MemoryBlock block(16, 4);
    block.take_next_slot();
    block.reset(0);
    EXPECT_EQ(block.slot_count(), 0u);
    EXPECT_TRUE(block.is_empty());
    EXPECT_TRUE(block.is_full());
    EXPECT_EQ(block.remaining_slots(), 0u);
}

void segmented_behaviour_without_prior_sections()
{
    MachinePtr machine(new MutableEnumeratedMachine({{0, 2, 1}}));
    std::vector<std::unique_ptr<Node>> path;
    path.push_back(std::make_unique<IntNode>(0));
    std::unique_ptr<Behaviour> last = std::make_unique<TraceBehaviour>(machine, path, std::vector<unsigned int>{}, 2);
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    SegmentedBehaviour segmented(last, sections);
    EXPECT_EQ(segmented.machine(), machine);
    EXPECT_TRUE(segmented.trace().empty());
    EXPECT_EQ(segmented.node_path().size(), 1u);
    EXPECT_EQ(segmented.clone()->machine(), machine);
}

void every_32_bit_value()
{
    BitSet all;
    all.insert_up_to(0xFFFFFFFFu);
    all.insert(0xFFFFFFFFu);
    EXPECT_EQ(all.size(), std::uint64_t{1} << 32);
    EXPECT_EQ(all.size(), std::uint64_t{1} << 32); // again, from whatever was cached
    EXPECT_EQ(all.largest_member(), 0xFFFFFFFFu);
    all.remove(7);
    EXPECT_EQ(all.size(), (std::uint64_t{1} << 32) - 1);
}

TEST(EdgeCases, EachHasADefinedAnswer)
{
    std::vector<EdgeCase> const cases{
        {"MemoryBlock::reset(0)", zero_sized_slots},
        {"SegmentedBehaviour with no prior section", segmented_behaviour_without_prior_sections},
        {"BitSet of all 2^32 values", every_32_bit_value},
    };
    for (EdgeCase const& edge : cases) {
        SCOPED_TRACE(edge.name);
        edge.check();
    }
}

} // namespace
} // namespace Corvane
