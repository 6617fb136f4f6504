#include "lts/operators/enumerated_node_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lts/node_packer.h"
#include "runtime/hash.h"

namespace Corvane {

namespace {

constexpr std::uint32_t empty_id = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t first_capacity = 16;
constexpr unsigned int shards_per_thread = 16;

} // namespace

// The node (one word) or the address of its bytes, the id, and the low half
// of the node's hash, which also places the slot in its shard's table.
struct EnumeratedNodeTable::Slot {
    std::uint64_t key = 0;
    std::uint32_t id = empty_id;
    std::uint32_t hash = 0;
};

struct alignas(64) EnumeratedNodeTable::Shard {
    std::mutex mutex;
    std::vector<Slot> slots = std::vector<Slot>(first_capacity);
    std::size_t used = 0;
};

EnumeratedNodeTable::EnumeratedNodeTable(NodePacker const& packer, unsigned int threads) : packer_(packer)
{
    std::vector<unsigned int> const sizes = packer.used_array_sizes();
    one_word_ = std::all_of(sizes.begin(), sizes.end(), [](unsigned int size) { return size == 8; });
    std::size_t const count = shards_per_thread * std::size_t{std::max(1u, threads)};
    for (std::size_t i = 0; i < count; ++i)
        shards_.push_back(std::make_unique<Shard>());
}

EnumeratedNodeTable::~EnumeratedNodeTable() = default;

bool EnumeratedNodeTable::equal(Slot const& slot, void const* packed, std::uint32_t bytes) const
{
    if (one_word_) {
        std::uint64_t word;
        std::memcpy(&word, packed, 8);
        return slot.key == word;
    }
    auto const* stored = reinterpret_cast<void const*>(static_cast<std::uintptr_t>(slot.key));
    return packer_.bytes_required_for_node(stored) == bytes && std::memcmp(stored, packed, bytes) == 0;
}

std::pair<std::uint32_t, bool> EnumeratedNodeTable::lookup_or_insert(void const* packed, std::uint32_t id)
{
    std::uint32_t const bytes = packer_.bytes_required_for_node(packed);
    std::uint64_t const hash = hash_bytes(packed, bytes);
    auto const low = static_cast<std::uint32_t>(hash);
    Shard& shard = *shards_[(hash >> 32) % shards_.size()];
    std::lock_guard<std::mutex> lock(shard.mutex);
    std::size_t const mask = shard.slots.size() - 1;
    for (std::size_t i = low & mask;; i = (i + 1) & mask) {
        Slot& slot = shard.slots[i];
        if (slot.id == empty_id) {
            if (one_word_)
                std::memcpy(&slot.key, packed, 8);
            else
                slot.key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(packed));
            slot.id = id;
            slot.hash = low;
            if (2 * ++shard.used > shard.slots.size())
                grow(shard);
            return {id, true};
        }
        if (slot.hash == low && equal(slot, packed, bytes))
            return {slot.id, false};
    }
}

// Twice the slots, each entry placed again by the hash it keeps.
void EnumeratedNodeTable::grow(Shard& shard)
{
    std::vector<Slot> slots(2 * shard.slots.size());
    std::size_t const mask = slots.size() - 1;
    for (Slot const& slot : shard.slots) {
        if (slot.id == empty_id)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots[i].id != empty_id)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    shard.slots.swap(slots);
}

} // namespace Corvane
