#pragma once

// The states an enumeration has met, as packed nodes of the input with the id
// each was given, for any number of threads at once. A node is looked up
// once for every transition, in a table far larger than any cache, so a
// lookup is built to touch as little memory as it can: the slots of an open
// addressing table hold the node itself when every node of the machine packs
// into one word (one cache line read per lookup), and otherwise the address
// of its bytes beside part of its hash, so that only a likely match is read.
// The slots are spread over shards by hash. A slot once filled never changes
// and a shard's table, when it grows, is copied into a new one while the old
// stays readable for the lookups that may still read it, so a node the table
// holds is found without a lock (most lookups find one); only entering a node
// takes its shard's lock. Callers that look up several nodes at once hash them all
// first and prefetch their slots, so that the lookups' cache misses overlap.
// The tables are cut from large maps offered for huge pages: the lookups
// read them at random, and with small pages nearly every one would also miss
// the address translation caches.
//
// A thread looks nodes up only between enter and leave: a table that a
// growth replaced has its memory given back to the system once every thread
// that was inside then has left, since the old tables together are as large
// as the current ones.

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/fatal_error.h"

namespace Corvane {

class NodePacker;

class EnumeratedNodeTable {
public:
    EnumeratedNodeTable(NodePacker const& packer, unsigned int threads);
    ~EnumeratedNodeTable();

    EnumeratedNodeTable(EnumeratedNodeTable const&) = delete;
    EnumeratedNodeTable& operator=(EnumeratedNodeTable const&) = delete;

    static constexpr std::uint32_t absent = 0xffffffff;

    // Where a lookup that found nothing stopped: the table it read and the
    // empty slot that ended its probe, from which entering the node goes on.
    class Miss {
        friend class EnumeratedNodeTable;
        void const* array_ = nullptr;
        std::size_t slot_ = 0;
    };

    // The id of the packed node, or, when the table does not hold it, the
    // given id, entered for it (the second value is then true). The table may
    // keep the address of the caller's bytes, which must stay alive and
    // unchanged for the life of the table once entered.
    std::pair<std::uint32_t, bool> lookup_or_insert(void const* packed, std::uint32_t id)
    {
        return lookup_or_insert(packed, hash(packed), id);
    }
    // The same, given the node's hash.
    std::pair<std::uint32_t, bool> lookup_or_insert(void const* packed, std::uint64_t hash, std::uint32_t id);
    // The id of the packed node of the given hash, or absent when the table
    // does not hold it (yet): no lock, and the bytes are only read, so the
    // caller keeps a node only when it turns out to be new. On absent, the
    // miss (if asked for) says where the probe ended.
    std::uint32_t find(void const* packed, std::uint64_t hash, Miss* miss = nullptr) const
    {
        return find(packed, one_word_ ? 8 : packer_bytes(packed), hash, miss);
    }
    // The same for a node of the given packed length.
    std::uint32_t find(void const* packed, std::uint32_t bytes, std::uint64_t hash, Miss* miss) const;
    // As lookup_or_insert, for a node that find has just missed with the same
    // bytes (the caller may have copied them since): the probe goes on from
    // the miss unless the table has grown since.
    std::pair<std::uint32_t, bool> insert_after_miss(void const* packed, std::uint64_t hash, std::uint32_t id,
                                                     Miss const& miss);

    // Marks the thread (below the threads the table was made for) as one that
    // may read the tables, until leave: find needs it; entering nodes does not.
    void enter(unsigned int thread)
    {
        CORVANE_ASSERT(thread < threads_);
        readers_[thread].epoch.store(epoch_.load(std::memory_order_seq_cst), std::memory_order_seq_cst);
    }
    void leave(unsigned int thread)
    {
        CORVANE_ASSERT(thread < threads_);
        readers_[thread].epoch.store(outside, std::memory_order_release);
    }
    // Enters for its life, so that the thread leaves however its lookups end.
    class Inside {
    public:
        Inside(EnumeratedNodeTable& table, unsigned int thread) : table_(table), thread_(thread)
        {
            table_.enter(thread_);
        }
        ~Inside() { table_.leave(thread_); }
        Inside(Inside const&) = delete;
        Inside& operator=(Inside const&) = delete;

    private:
        EnumeratedNodeTable& table_;
        unsigned int thread_;
    };

    // The bytes of replaced tables given back to the system so far.
    std::size_t bytes_given_back()
    {
        std::lock_guard<std::mutex> lock(maps_mutex_);
        return given_back_;
    }

    // The hash of a packed node, as lookup_or_insert takes it.
    std::uint64_t hash(void const* packed) const;
    // The same for a node of the given packed length.
    static std::uint64_t hash(void const* packed, std::uint32_t bytes);
    // Starts reading the memory a lookup of a node of the given hash reads first.
    void prefetch(std::uint64_t hash) const;

private:
    struct Slot;
    struct Array;
    struct Shard;

    Shard& shard_of(std::uint64_t hash) const { return *shards_[(hash >> 32) & shard_mask_]; }
    std::uint32_t packer_bytes(void const* packed) const;
    bool equal(Slot const& slot, void const* packed, std::uint32_t bytes) const;
    // Probes the table from slot i for the node, without a lock: its id
    // (absent when the probe ends at an empty slot, whose place i is left at).
    std::uint32_t probe(Array const& array, std::size_t& i, void const* packed, std::uint32_t bytes,
                        std::uint32_t low) const;
    void grow(Shard& shard);
    // Room for the given number of empty slots, kept until the table ends;
    // mapped says whether it was cut from a map.
    Slot* allocate(std::size_t count, bool& mapped);
    // Keeps the replaced table until no thread may read it, and gives back
    // the memory of those no thread reads any more.
    void retire(Array const& array, std::uint64_t epoch);

    // What enter stores while a thread is outside: no epoch is 0.
    static constexpr std::uint64_t outside = 0;
    struct alignas(64) Reader {
        std::atomic<std::uint64_t> epoch{outside};
    };
    // Each growth moves the epoch on; each thread inside holds the epoch it
    // entered at.
    std::atomic<std::uint64_t> epoch_{1};
    std::unique_ptr<Reader[]> readers_;
    unsigned int threads_;

    NodePacker const& packer_;
    // Whether every node packs into one word, which the slots then hold.
    bool one_word_;
    // A power of two of shards, chosen by the high half of the hash.
    std::vector<std::unique_ptr<Shard>> shards_;
    std::size_t shard_mask_ = 0;
    // The tables allocated one by one and their bytes; the maps the later
    // ones are cut from (address and length), the last one's unused rest.
    std::mutex maps_mutex_;
    std::vector<void*> allocated_;
    std::size_t allocated_bytes_ = 0;
    std::vector<std::pair<void*, std::size_t>> maps_;
    unsigned char* next_ = nullptr;
    std::size_t free_ = 0;
    // The tables cut from maps that growths replaced, not yet given back,
    // with the epoch each was replaced in; under maps_mutex_.
    struct Retired {
        std::uint64_t epoch;
        void* slots;
        std::size_t bytes;
    };
    std::vector<Retired> retired_;
    std::size_t given_back_ = 0;
};

} // namespace Corvane
