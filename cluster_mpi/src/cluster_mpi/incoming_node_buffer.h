#pragma once

// The receiving side of the states that travel between nodes. The incoming
// node buffer owns the buffers that node blocks are received into and a small
// pool of decoding threads (one per 8 workers of the node, at least one).
// Each thread checks and decompresses received blocks and writes their records
// into the next-level buffer of the local worker that owns each key, exactly
// where locally generated successors go.
//
// A damaged block is not written at all; the first one's DamagedNodeBlock is
// kept and raised on the main thread by rethrow_decoding_error (and by flush),
// since the rank can no longer keep in step with the others.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/barrier_with_timeout.h"
#include "storage/btree.h"
#include "storage/merging_btree_buffer.h"
#include "storage/parallel_buffer.h"

namespace Corvane::Cluster::MPI {

class ClusterExplorerWorkDistributor;
class ReceiveBufferAllocator;
class RemoteBuffer;
class Statistics;

// The next level of a cluster explorer: the states its workers take in the next ply.
using NextLevelBuffer = ParallelBuffer<BTree, MergingBTreeBuffer>;

// One per message processor. allocate_buffer, process_buffer, flush and
// terminate_workers are called by one thread (the one that makes MPI calls);
// the decoding threads work in parallel under the buffer's mutex only while
// they pick work. The next-level buffer's workers must all exist before the
// first flush.
class IncomingNodeBuffer {
public:
    // Starts the decoding threads. The references must outlive the buffer.
    IncomingNodeBuffer(std::uint32_t rank, std::uint32_t value_size, RemoteBuffer const& remote_buffer,
                       ClusterExplorerWorkDistributor const& distributor, NextLevelBuffer const& next_level,
                       Statistics& statistics, ReceiveBufferAllocator& allocator);
    IncomingNodeBuffer(IncomingNodeBuffer const&) = delete;
    IncomingNodeBuffer& operator=(IncomingNodeBuffer const&) = delete;
    // Stops the decoding threads, when that has not been done, and frees every buffer.
    ~IncomingNodeBuffer();

    // A receive buffer of buffer_size() bytes: a recycled one, or a new one.
    void* allocate_buffer();
    // Queues a buffer into which `received` bytes arrived from rank `source`.
    void process_buffer(void* buffer, std::uint64_t received, std::uint32_t source);
    // Returns once every buffer queued before the call is decoded and written
    // and every decoding thread has passed its records on; then raises the
    // first decoding error, if there was one.
    void flush();
    // Stops and joins the decoding threads; buffers still queued are not decoded.
    void terminate_workers();
    // Raises the first error of a decoding thread, if there was one.
    void rethrow_decoding_error();

    std::uint32_t buffer_size() const { return receive_size_; }
    std::uint32_t decoding_threads() const { return static_cast<std::uint32_t>(threads_.size()); }

private:
    struct Received {
        void* buffer;
        std::uint64_t bytes;
        std::uint32_t source;
    };

    void decode_blocks();
    void decode(Received const& received, class NodeBlockDecoder& decoder, NextLevelBuffer::ExtraWorker& writer);

    NextLevelBuffer const& next_level_;
    ClusterExplorerWorkDistributor const& distributor_;
    Statistics& statistics_;
    ReceiveBufferAllocator& allocator_;
    std::uint32_t rank_;
    std::uint32_t value_size_;
    std::vector<unsigned int> key_sizes_;
    std::uint32_t decode_size_;
    std::uint32_t receive_size_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable work_;
    BarrierWithTimeout flush_barrier_;
    std::uint32_t pending_flushes_ = 0;
    bool terminate_ = false;
    std::exception_ptr error_;
    std::vector<Received> received_;
    std::vector<void*> free_;
    std::vector<void*> all_;
};

} // namespace Corvane::Cluster::MPI
