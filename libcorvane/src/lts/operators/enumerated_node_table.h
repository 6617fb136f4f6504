#pragma once

// The states an enumeration has met, as packed nodes of the input with the id
// each was given, for any number of threads at once. A node is looked up
// once for every transition, in a table far larger than any cache, so a
// lookup is built to touch as little memory as it can: the slots of an open
// addressing table hold the node itself when every node of the machine packs
// into one word (one cache line read per lookup), and otherwise the address
// of its bytes beside part of its hash, so that only a likely match is read.
// The slots are spread over shards by hash, each under its own lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Corvane {

class NodePacker;

class EnumeratedNodeTable {
public:
    EnumeratedNodeTable(NodePacker const& packer, unsigned int threads);
    ~EnumeratedNodeTable();

    EnumeratedNodeTable(EnumeratedNodeTable const&) = delete;
    EnumeratedNodeTable& operator=(EnumeratedNodeTable const&) = delete;

    // The id of the packed node, or, when the table does not hold it, the
    // given id, entered for it (the second value is then true). The table may
    // keep the address of the caller's bytes, which must stay alive and
    // unchanged for the life of the table once entered.
    std::pair<std::uint32_t, bool> lookup_or_insert(void const* packed, std::uint32_t id);

private:
    struct Slot;
    struct Shard;

    bool equal(Slot const& slot, void const* packed, std::uint32_t bytes) const;
    void grow(Shard& shard);

    NodePacker const& packer_;
    // Whether every node packs into one word, which the slots then hold.
    bool one_word_;
    std::vector<std::unique_ptr<Shard>> shards_;
};

} // namespace Corvane
