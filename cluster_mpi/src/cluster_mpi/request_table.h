#pragma once

// The requests that the message processor polls with one MPI call: a fixed
// set of slots (receives posted for the whole run, and a few sends), then one
// slot per node block being sent. A block must stay alive until its send
// completes, so it is kept beside its request; when a send completes, the
// last send moves into its slot, so the slots of the sends still in flight
// keep their requests and blocks together.

#include <mpi.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "lts/memory_block.h"
#include "runtime/fatal_error.h"

namespace Corvane::Cluster::MPI {

// Used by the thread that makes the MPI calls.
class RequestTable {
public:
    // Every fixed slot starts inactive (MPI_REQUEST_NULL).
    explicit RequestTable(std::uint32_t fixed_count)
        : fixed_count_(fixed_count), requests_(fixed_count, MPI_REQUEST_NULL)
    {}

    std::uint32_t fixed_count() const { return fixed_count_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(requests_.size()); }
    MPI_Request* data() { return requests_.data(); }
    MPI_Request& operator[](std::uint32_t index) { return requests_[index]; }
    bool active(std::uint32_t index) const { return requests_[index] != MPI_REQUEST_NULL; }

    bool is_send(std::uint32_t index) const { return index >= fixed_count_; }
    std::uint32_t sends_in_flight() const { return static_cast<std::uint32_t>(blocks_.size()); }
    MemoryBlock& block(std::uint32_t index) { return *blocks_[index - fixed_count_]; }

    // A new send slot holding the block; the send is started in the returned request.
    MPI_Request& add_send(std::unique_ptr<MemoryBlock> block)
    {
        blocks_.push_back(std::move(block));
        requests_.push_back(MPI_REQUEST_NULL);
        return requests_.back();
    }

    // The send in slot `index` completed: its block leaves the table, and the
    // last send, when it is another, moves into the slot. Completed sends of
    // one poll are taken from the highest slot down, so a send still to be
    // taken never moves.
    std::unique_ptr<MemoryBlock> complete_send(std::uint32_t index)
    {
        CORVANE_ASSERT(is_send(index) && index < size());
        std::uint32_t const position = index - fixed_count_;
        std::unique_ptr<MemoryBlock> block = std::move(blocks_[position]);
        if (index != size() - 1) {
            blocks_[position] = std::move(blocks_.back());
            requests_[index] = requests_.back();
        }
        blocks_.pop_back();
        requests_.pop_back();
        return block;
    }

private:
    std::uint32_t fixed_count_;
    std::vector<MPI_Request> requests_;
    std::vector<std::unique_ptr<MemoryBlock>> blocks_;
};

} // namespace Corvane::Cluster::MPI
