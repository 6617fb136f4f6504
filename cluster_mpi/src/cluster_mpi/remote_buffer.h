#pragma once

// The outgoing side of the states that travel between nodes. Each worker of
// the cluster explorer collects the successors that other nodes own in fixed
// tables, one per destination node and key size; when a table fills, or the
// ply ends, it becomes one node block: its records LZ4-compressed behind an
// 8-byte header, sorted and each key once for a rank on another host, as put
// for a rank on this host (below). The block goes to the message sink (the
// message processor), which sends it.
//
// A node block, in the shared native byte order:
//   offset 0  u32  key size k in bytes (every record of the block has it)
//   offset 4  u32  uncompressed length L in bytes, a multiple of k + value size
//   offset 8       one LZ4 block that decompresses to L bytes: records of k key
//                  bytes and value-size bytes (the parent's tag when tracking)
//
// A block for a rank on another host holds its records in ascending key
// order, no key twice, which LZ4 compresses well. A block for a rank on this
// host goes through shared memory, where bytes cost little and compressing
// them much: its records stay in the order they were put (a key may repeat;
// the receiver's next-level buffer drops repeats as it does those of its own
// workers) and LZ4 runs at a high acceleration, which stores them nearly as
// they are. Both decode alike.

#include <cstdint>
#include <memory>
#include <vector>

#include "lts/memory_block.h"
#include "storage/key_words.h"
#include "storage/lz4_compression.h"

namespace Corvane::Cluster::MPI {

// One per explorer, made before its workers; read-only once the sink is set,
// so all workers share it.
class RemoteBuffer {
public:
    class Worker;

    // Takes full node blocks for sending; called on worker threads, so an
    // implementation serialises its own state.
    class MessageSink {
    public:
        virtual ~MessageSink() = default;
        // Takes the block bound for `destination` and leaves a recycled empty
        // block, or nothing, in its place.
        virtual void send_outgoing_buffer(std::uint32_t destination, std::unique_ptr<MemoryBlock>& block) = 0;
    };

    // Key sizes are multiples of 8; the value size is 8 with tracking, else 0.
    // Raises an error when a table of the largest records would be too large
    // to send in one message.
    RemoteBuffer(std::uint32_t node_count, std::uint32_t rank, std::vector<unsigned int> const& key_sizes,
                 std::uint32_t value_size, std::uint32_t slots);

    // Bytes of the records of one full table of the largest key size.
    std::uint32_t buffer_size() const { return buffer_size_; }
    // The longest node block: LZ4's bound for a full table plus the header.
    std::uint32_t maximum_message_size() const { return maximum_message_size_; }
    void set_message_sink(MessageSink& sink) { sink_ = &sink; }
    // By rank, whether the rank shares this rank's host; without it, none
    // does. Set before the workers are made.
    void set_ranks_on_this_host(std::vector<bool> on_host);
    bool on_this_host(std::uint32_t rank) const { return rank < on_host_.size() && on_host_[rank]; }

    std::vector<unsigned int> const& key_sizes() const { return key_sizes_; }
    std::uint32_t node_count() const { return node_count_; }
    std::uint32_t rank() const { return rank_; }
    std::uint32_t value_size() const { return value_size_; }
    std::uint32_t slots() const { return slots_; }

private:
    std::vector<unsigned int> key_sizes_;
    std::uint32_t node_count_;
    std::uint32_t rank_;
    std::uint32_t value_size_;
    std::uint32_t largest_key_words_;
    std::uint32_t buffer_size_;
    std::uint32_t slots_;
    std::uint32_t maximum_message_size_;
    std::vector<bool> on_host_;
    MessageSink* sink_ = nullptr;
};

// The tables of one explorer worker; used by that worker's thread only.
class RemoteBuffer::Worker {
public:
    explicit Worker(RemoteBuffer& buffer);
    Worker(Worker const&) = delete;
    Worker& operator=(Worker const&) = delete;

    // LZ4's acceleration for the blocks of ranks on this host: its highest
    // (LZ4_ACCELERATION_MAX), at which it copies the records out nearly at
    // the speed of a copy.
    static constexpr int host_acceleration = 65537;

    // A free record slot (key size + value size bytes) in the table of that
    // destination and key size; a full table is sent first. The key size must
    // be one of the buffer's and the destination another node.
    unsigned char* take_next_slot(std::uint32_t destination, std::uint32_t key_size)
    {
        MemoryBlock& table = *tables_[table_index(destination, key_size)];
        if (table.is_full())
            flush_table(destination, key_size, table);
        return table.take_next_slot();
    }

    // Sends every table that holds records, starting with the own rank's
    // destination and going on with the following ranks.
    void flush();
    // Sends one table as a node block and empties it.
    void flush_table(std::uint32_t destination, std::uint32_t key_size, MemoryBlock& table);
    // Releases the tables and buffers; the worker is not used afterwards.
    void reset();

private:
    std::size_t table_index(std::uint32_t destination, std::uint32_t key_size) const
    {
        return std::size_t{destination} * (buffer_->largest_key_words_ + 1) + key_size / 8;
    }

    RemoteBuffer* buffer_;
    std::vector<std::unique_ptr<MemoryBlock>> tables_;
    std::vector<void const*> records_;
    KeySortBuffers sort_buffers_;
    LZ4Compression compression_;
    LZ4Compression host_compression_; // for ranks on this host
    std::vector<unsigned char> staging_;
    std::unique_ptr<MemoryBlock> message_;
    bool damage_blocks_; // a test's fault: this rank's blocks carry a wrong length
};

} // namespace Corvane::Cluster::MPI
