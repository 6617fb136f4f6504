#pragma once

// A message sink that keeps a copy of every node block it is given, for the
// tests of the node buffers.

#include <cstdint>
#include <memory>
#include <vector>

#include "cluster_mpi/remote_buffer.h"

namespace Corvane::Cluster::MPI::Testing {

class RecordingSink : public RemoteBuffer::MessageSink {
public:
    struct Block {
        std::uint32_t destination;
        std::vector<unsigned char> bytes;
    };

    // Keeps a copy and hands no block back.
    void send_outgoing_buffer(std::uint32_t destination, std::unique_ptr<MemoryBlock>& block) override
    {
        blocks.push_back(
            {destination, std::vector<unsigned char>(block->buffer(), block->buffer() + block->used_slots())});
        block.reset();
    }

    std::vector<Block> blocks;
};

} // namespace Corvane::Cluster::MPI::Testing
