#include "lts/operators/enumerated_node_table.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lts/node_packer.h"
#include "runtime/hash.h"
#include "runtime/out_of_memory.h"
#include "runtime/system_resources.h"

namespace Corvane {

namespace {

constexpr std::size_t first_capacity = 16;
constexpr unsigned int shards_per_thread = 16;
// Tables are allocated one by one until this many bytes are taken (most
// enumerations are small, and a map costs its system calls); then they are
// cut from maps, the first of the given size and each later one twice the
// last, up to the largest size, unless a table needs more.
constexpr std::size_t allocated_bytes = std::size_t{256} << 10;
constexpr std::size_t first_map_bytes = std::size_t{4} << 20;
constexpr std::size_t largest_map_bytes = std::size_t{64} << 20;

} // namespace

// The node (one word) or the address of its bytes, one more than the id (0
// in an empty slot, as the maps start zeroed), and the low half of the
// node's hash, which also places the slot in its shard's table. The key and
// the hash are written before the id, which publishes them: a slot with an
// id is complete, and never changes.
struct EnumeratedNodeTable::Slot {
    std::uint64_t key;
    std::uint32_t id;
    std::uint32_t hash;
};

namespace {

// A field of a slot that other threads may be writing.
template <class T>
T load(T const& field, std::memory_order order = std::memory_order_relaxed)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}

} // namespace

// One table of slots: a power of two of them.
struct EnumeratedNodeTable::Array {
    Slot* slots;
    std::size_t mask;
    // Whether the slots were cut from a map (else allocated alone).
    bool mapped;
};

// The current table, read by every lookup, on a line of its own; what only
// those who enter nodes touch (under the lock) on the next.
struct alignas(64) EnumeratedNodeTable::Shard {
    std::atomic<Array const*> current{nullptr};
    alignas(64) std::mutex mutex;
    std::size_t used = 0;
    // The current table last; the ones it replaced stay for lookups that may still read them.
    std::vector<std::unique_ptr<Array>> arrays;
};

EnumeratedNodeTable::EnumeratedNodeTable(NodePacker const& packer, unsigned int threads)
    : readers_(std::make_unique<Reader[]>(std::max(1u, threads))), threads_(std::max(1u, threads)), packer_(packer)
{
    std::vector<unsigned int> const sizes = packer.used_array_sizes();
    one_word_ = std::all_of(sizes.begin(), sizes.end(), [](unsigned int size) { return size == 8; });
    std::size_t const count = std::bit_ceil(shards_per_thread * std::size_t{std::max(1u, threads)});
    shard_mask_ = count - 1;
    for (std::size_t i = 0; i < count; ++i) {
        auto shard = std::make_unique<Shard>();
        bool mapped = false;
        Slot* const slots = allocate(first_capacity, mapped);
        shard->arrays.push_back(std::make_unique<Array>(Array{slots, first_capacity - 1, mapped}));
        shard->current.store(shard->arrays.back().get(), std::memory_order_relaxed);
        shards_.push_back(std::move(shard));
    }
}

EnumeratedNodeTable::~EnumeratedNodeTable()
{
    for (void* table : allocated_)
        std::free(table);
    for (auto const& [address, length] : maps_)
        free_memory_map(address, length);
}

EnumeratedNodeTable::Slot* EnumeratedNodeTable::allocate(std::size_t count, bool& mapped)
{
    std::size_t const bytes = count * sizeof(Slot);
    std::lock_guard<std::mutex> lock(maps_mutex_);
    mapped = allocated_bytes_ + bytes > allocated_bytes;
    if (!mapped) {
        void* const table = std::calloc(count, sizeof(Slot));
        if (table == nullptr)
            throw_out_of_memory("table", bytes);
        allocated_.push_back(table);
        allocated_bytes_ += bytes;
        return static_cast<Slot*>(table);
    }
    if (free_ < bytes) {
        std::size_t const last = maps_.empty() ? first_map_bytes / 2 : maps_.back().second;
        std::size_t const length = std::max(bytes, std::min(2 * last, largest_map_bytes));
        // At least a huge page, so offered for huge pages (see retire).
        void* const map = create_anonymous_memory_map(length);
        maps_.emplace_back(map, length);
        next_ = static_cast<unsigned char*>(map);
        free_ = length;
    }
    auto* const slots = reinterpret_cast<Slot*>(next_);
    next_ += bytes;
    free_ -= bytes;
    return slots;
}

std::uint64_t EnumeratedNodeTable::hash(void const* packed) const
{
    return hash_bytes(packed, packer_.bytes_required_for_node(packed));
}

std::uint64_t EnumeratedNodeTable::hash(void const* packed, std::uint32_t bytes)
{
    return hash_bytes(packed, bytes);
}

std::uint32_t EnumeratedNodeTable::packer_bytes(void const* packed) const
{
    return packer_.bytes_required_for_node(packed);
}

void EnumeratedNodeTable::prefetch(std::uint64_t hash) const
{
    Array const& array = *shard_of(hash).current.load(std::memory_order_acquire);
    __builtin_prefetch(&array.slots[static_cast<std::uint32_t>(hash) & array.mask]);
}

bool EnumeratedNodeTable::equal(Slot const& slot, void const* packed, std::uint32_t bytes) const
{
    std::uint64_t const key = load(slot.key);
    if (one_word_) {
        std::uint64_t word;
        std::memcpy(&word, packed, 8);
        return key == word;
    }
    auto const* stored = reinterpret_cast<void const*>(static_cast<std::uintptr_t>(key));
    return packer_.bytes_required_for_node(stored) == bytes && std::memcmp(stored, packed, bytes) == 0;
}

std::uint32_t EnumeratedNodeTable::probe(Array const& array, std::size_t& i, void const* packed, std::uint32_t bytes,
                                         std::uint32_t low) const
{
    for (;; i = (i + 1) & array.mask) {
        Slot const& slot = array.slots[i];
        std::uint32_t const found = load(slot.id, std::memory_order_acquire);
        if (found == 0)
            return absent;
        if (load(slot.hash) == low && equal(slot, packed, bytes))
            return found - 1;
    }
}

std::uint32_t EnumeratedNodeTable::find(void const* packed, std::uint32_t bytes, std::uint64_t hash, Miss* miss) const
{
    auto const low = static_cast<std::uint32_t>(hash);
    // In one order with the growths' (see retire).
    Array const* const array = shard_of(hash).current.load(std::memory_order_seq_cst);
    std::size_t i = low & array->mask;
    std::uint32_t const id = probe(*array, i, packed, bytes, low);
    if (id == absent && miss != nullptr) {
        miss->array_ = array;
        miss->slot_ = i;
    }
    return id;
}

std::pair<std::uint32_t, bool> EnumeratedNodeTable::lookup_or_insert(void const* packed, std::uint64_t hash,
                                                                     std::uint32_t id)
{
    Miss miss;
    std::uint32_t const found = find(packed, hash, &miss);
    if (found != absent)
        return {found, false};
    return insert_after_miss(packed, hash, id, miss);
}

std::pair<std::uint32_t, bool> EnumeratedNodeTable::insert_after_miss(void const* packed, std::uint64_t hash,
                                                                      std::uint32_t id, Miss const& miss)
{
    std::uint32_t const bytes = one_word_ ? 8 : packer_.bytes_required_for_node(packed);
    auto const low = static_cast<std::uint32_t>(hash);
    Shard& shard = shard_of(hash);
    std::lock_guard<std::mutex> lock(shard.mutex);
    // The slots before the miss's never change, but others may have filled
    // it since, or grown the table (whose old slots then stay as they were):
    // in a new table the probe starts again.
    Array const* const array = shard.current.load(std::memory_order_relaxed);
    std::size_t i = array == miss.array_ ? miss.slot_ : low & array->mask;
    std::uint32_t const found = probe(*array, i, packed, bytes, low);
    if (found != absent)
        return {found, false};
    Slot& slot = array->slots[i];
    std::uint64_t key;
    if (one_word_)
        std::memcpy(&key, packed, 8);
    else
        key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(packed));
    std::atomic_ref<std::uint64_t>(slot.key).store(key, std::memory_order_relaxed);
    std::atomic_ref<std::uint32_t>(slot.hash).store(low, std::memory_order_relaxed);
    std::atomic_ref<std::uint32_t>(slot.id).store(id + 1, std::memory_order_release);
    if (2 * ++shard.used > array->mask + 1)
        grow(shard);
    return {id, true};
}

// Twice the slots, each entry placed again by the hash it keeps; the old
// table stays for lookups reading it. The new table is private until it is
// published.
void EnumeratedNodeTable::grow(Shard& shard)
{
    Array const& old = *shard.arrays.back();
    std::size_t const capacity = 2 * (old.mask + 1);
    bool mapped = false;
    Slot* const slots = allocate(capacity, mapped);
    auto array = std::make_unique<Array>(Array{slots, capacity - 1, mapped});
    for (std::size_t j = 0; j <= old.mask; ++j) {
        Slot const& slot = old.slots[j];
        if (slot.id == 0)
            continue;
        std::size_t i = slot.hash & array->mask;
        while (array->slots[i].id != 0)
            i = (i + 1) & array->mask;
        array->slots[i] = slot;
    }
    shard.arrays.push_back(std::move(array));
    shard.current.store(shard.arrays.back().get(), std::memory_order_seq_cst);
    // A thread that enters from now on finds the new table; those inside may
    // still read the old one.
    retire(old, epoch_.fetch_add(1, std::memory_order_seq_cst));
}

// A thread seen outside, or inside since a later epoch than a table's,
// entered after the table was replaced (enter reads the epoch, stores it,
// then reads the current table, all in one order with the growth): it cannot
// read that table. The huge pages wholly within such a table are given back
// (every map is offered for huge pages, and giving back a smaller piece would
// split a huge page the current tables may share); its slots are never read
// again, and its address is not handed out again.
void EnumeratedNodeTable::retire(Array const& array, std::uint64_t epoch)
{
    std::lock_guard<std::mutex> lock(maps_mutex_);
    if (array.mapped)
        retired_.push_back(Retired{epoch, array.slots, (array.mask + 1) * sizeof(Slot)});
    std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
    for (unsigned int t = 0; t < threads_; ++t)
        if (std::uint64_t const entered = readers_[t].epoch.load(std::memory_order_seq_cst); entered != outside)
            oldest = std::min(oldest, entered);
    std::erase_if(retired_, [this, oldest](Retired const& retired) {
        if (retired.epoch >= oldest)
            return false;
        given_back_ += discard_huge_pages(retired.slots, retired.bytes);
        return true;
    });
}

} // namespace Corvane
