// Boundary inputs that once crashed, each with its defined answer, in one table.
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lts/bit_set.h"
#include "lts/bit_set_relation.h"
#include "lts/memory_block.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/packed_node_store.h"
#include "refinement/counterexamples/behaviour.h"
#include "storage/memory_map_backing_store.h"

// While set, every operator new of the program fails: the store's own list of
// blocks can then not grow. AddressSanitizer keeps its own operator new, which
// shared libraries (the code generator's among them) still reach, so under it
// the replacement would free memory the sanitizer's new handed out: there the
// case is left out.
namespace {
bool new_fails = false;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool operator_new_replaced = false;
#else
constexpr bool operator_new_replaced = true;
#endif
} // namespace

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t bytes)
{
    void* memory = new_fails ? nullptr : std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#endif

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

// The pair (65536, 65536) of a relation over 65537 values has an index past 2^32; wrapped to 32 bits
// it would be that of (1, 65535). Removing it removes it and nothing else.
void relation_pairs_beyond_32_bits()
{
    BitSetRelation relation(65537);
    relation.mark_as_related(65536, 65536);
    relation.mark_as_related(1, 65535);
    BitSetRelation removed(65537);
    removed.mark_as_related(65536, 65536);
    relation.remove_all(removed.bits());
    EXPECT_FALSE(relation.related(65536, 65536));
    EXPECT_TRUE(relation.related(1, 65535));
}

// Bytes the C heap has handed out and not had back.
std::size_t heap_in_use()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// New blocks until appending one to the store's list fails: the block taken for
// it goes back to the heap (AddressSanitizer's leak check sees the same).
void store_frees_a_block_it_cannot_append()
{
    if (!operator_new_replaced)
        return;
    PackedNodeStore store;
    bool refused = false;
    for (int i = 0; i < 200 && !refused; ++i) {
        PackedNodeStore::Block* current = nullptr;
        std::size_t before = heap_in_use();
        new_fails = true;
        try {
            store.allocate(current, 16);
        } catch (std::bad_alloc const&) {
            refused = true;
        }
        new_fails = false;
        if (refused) {
            EXPECT_EQ(current, nullptr);
            EXPECT_EQ(heap_in_use(), before);
            EXPECT_EQ(store.block_count(), static_cast<std::size_t>(i));
        }
    }
    EXPECT_TRUE(refused);
    PackedNodeStore::Block* current = nullptr;
    EXPECT_NE(store.allocate(current, 16), nullptr);
}

// A block freed when memory has run out (a destructor frees the blocks of its
// cache while an out-of-memory error unwinds) is given back without an error;
// the store then simply does not reuse its room.
void store_frees_a_block_when_memory_has_run_out()
{
    if (!operator_new_replaced)
        return;
    MemoryMapBackingStore store(4096, 1 << 20);
    std::vector<unsigned char> const page(4096, 7);
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back(store.store_block(page.data(), 1));
    new_fails = true;
    bool threw = false;
    try {
        for (std::uint64_t id : ids)
            store.free_block(id);
    } catch (...) {
        threw = true;
    }
    new_fails = false;
    EXPECT_FALSE(threw);
    EXPECT_EQ(store.statistics().stored_bytes(), 0u);
    std::uint64_t const id = store.store_block(page.data(), 1);
    std::vector<unsigned char> read(4096);
    store.retrieve_block(id, read.data(), 1, BackingStore::NeededAgain);
    EXPECT_EQ(read, page);
}

TEST(EdgeCases, EachHasADefinedAnswer)
{
    std::vector<EdgeCase> const cases{
        {"MemoryBlock::reset(0)", zero_sized_slots},
        {"SegmentedBehaviour with no prior section", segmented_behaviour_without_prior_sections},
        {"BitSet of all 2^32 values", every_32_bit_value},
        {"BitSetRelation::remove_all with pair indices past 2^32", relation_pairs_beyond_32_bits},
        {"PackedNodeStore whose block cannot be appended", store_frees_a_block_it_cannot_append},
        {"MemoryMapBackingStore freeing blocks when memory has run out", store_frees_a_block_when_memory_has_run_out},
    };
    for (EdgeCase const& edge : cases) {
        SCOPED_TRACE(edge.name);
        edge.check();
    }
}

} // namespace
} // namespace Corvane
