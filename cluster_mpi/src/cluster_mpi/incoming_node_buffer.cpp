/*
 * Received blocks pass here from the thread that receives them to a pool of decoding threads.
 * process_buffer queues a block; a decoding thread takes it, decodes it with its own decoder and
 * writes each record for the worker that owns its key. The buffer then joins the free list, from
 * which allocate_buffer hands it out again. One mutex guards the queue, the free list, the flush
 * count and the first error, and is released while a block is decoded.
 */
#include "cluster_mpi/incoming_node_buffer.h"

#include <chrono>

#include "cluster_mpi/cluster_explorer_work_distributor.h"
#include "cluster_mpi/node_block_decoder.h"
#include "cluster_mpi/receive_buffer_allocator.h"
#include "cluster_mpi/remote_buffer.h"
#include "cluster_mpi/statistics.h"
#include "storage/key_words.h"

namespace Corvane::Cluster::MPI {

IncomingNodeBuffer::IncomingNodeBuffer(std::uint32_t rank, std::uint32_t value_size, RemoteBuffer const& remote_buffer,
                                       ClusterExplorerWorkDistributor const& distributor,
                                       NextLevelBuffer const& next_level, Statistics& statistics,
                                       ReceiveBufferAllocator& allocator)
    : next_level_(next_level), distributor_(distributor), statistics_(statistics), allocator_(allocator), rank_(rank),
      value_size_(value_size), key_sizes_(remote_buffer.key_sizes()), decode_size_(remote_buffer.buffer_size()),
      receive_size_(remote_buffer.maximum_message_size()),
      flush_barrier_(distributor.incoming_processors_on_node(rank) + 1)
{
    // The barrier set up in the initialiser counts these threads and the caller of flush: 3
    // threads make a barrier for 4.
    std::uint32_t const count = distributor.incoming_processors_on_node(rank);
    try {
        for (std::uint32_t i = 0; i < count; ++i)
            threads_.emplace_back([this] { decode_blocks(); });
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // std::thread ends the process, so the threads already started are joined here.
        terminate_workers();
        throw;
    }
}

IncomingNodeBuffer::~IncomingNodeBuffer()
{
    // The threads end first, since one may still be reading a block from a buffer released below.
    terminate_workers();
    for (void* buffer : all_)
        allocator_.release(buffer);
}

void* IncomingNodeBuffer::allocate_buffer()
{
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            void* buffer = free_.back();
            free_.pop_back();
            return buffer;
        }
    }
    void* buffer = allocator_.allocate(receive_size_);
    std::lock_guard lock(mutex_);
    all_.push_back(buffer);
    return buffer;
}

void IncomingNodeBuffer::process_buffer(void* buffer, std::uint64_t received, std::uint32_t source)
{
    {
        std::lock_guard lock(mutex_);
        received_.push_back(Received{buffer, received, source});
    }
    work_.notify_all();
}

void IncomingNodeBuffer::flush()
{
    {
        std::lock_guard lock(mutex_);
        // One turn for each thread. A thread that has taken its turn waits at the barrier, so it
        // cannot take a second: with 3 threads the count runs from 3 to 0, one each. A flush must
        // not follow terminate_workers, which leaves no thread to meet at the barrier.
        pending_flushes_ = static_cast<std::uint32_t>(threads_.size());
    }
    work_.notify_all();
    flush_barrier_.wait();
    rethrow_decoding_error();
}

void IncomingNodeBuffer::terminate_workers()
{
    {
        std::lock_guard lock(mutex_);
        terminate_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void IncomingNodeBuffer::rethrow_decoding_error()
{
    std::lock_guard lock(mutex_);
    if (error_)
        std::rethrow_exception(error_);
}

// One decoding thread. It takes the newest received block first and takes its
// turn of a flush only when nothing is left to decode.
void IncomingNodeBuffer::decode_blocks()
{
    NodeBlockDecoder decoder(key_sizes_, value_size_, decode_size_, receive_size_);
    NextLevelBuffer::ExtraWorker writer(next_level_);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (terminate_)
            return;
        if (!received_.empty()) {
            Received const received = received_.back();
            received_.pop_back();
            lock.unlock();
            auto const start = std::chrono::steady_clock::now();
            std::exception_ptr error;
            try {
                decode(received, decoder, writer);
            } catch (...) {
                // An exception that left the thread's function would end the process, so it is
                // kept for the thread that calls flush.
                error = std::current_exception();
            }
            auto const elapsed = std::chrono::steady_clock::now() - start;
            lock.lock();
            free_.push_back(received.buffer);
            if (error && !error_)
                error_ = error;
            statistics_.add(Statistics::incoming_buffer_busy, elapsed);
        } else if (pending_flushes_ > 0) {
            --pending_flushes_;
            lock.unlock();
            // Passes this thread's records on before the barrier lets the caller of flush
            // continue. The mutex is free meanwhile, as the other threads need it to take their
            // turns.
            writer.flush();
            flush_barrier_.wait();
            lock.lock();
        } else {
            work_.wait(lock);
        }
    }
}

void IncomingNodeBuffer::decode(Received const& received, NodeBlockDecoder& decoder,
                                NextLevelBuffer::ExtraWorker& writer)
{
    NodeBlockDecoder::Records const records = decoder.decode(received.buffer, received.bytes, received.source);
    // With a length of 72 and records of 24 bytes the offsets are 0, 24 and 48, and each copy
    // moves 3 words.
    for (std::uint32_t offset = 0; offset < records.length; offset += records.record_size) {
        unsigned char const* record = records.bytes + offset;
        std::uint32_t const worker = distributor_.worker_for_key(rank_, record, records.key_size);
        // Records are whole words (a key of whole words and a tag or nothing):
        // copied inline, not by a call per record.
        memmove64_up(writer.take_next_slot(worker, records.key_size), record, records.record_size / 8);
    }
}

} // namespace Corvane::Cluster::MPI
