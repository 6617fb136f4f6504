#pragma once

// The MPI engine of one run of a cluster explorer on one rank. It keeps a
// fixed set of pre-posted receives plus one request per node block being
// sent, polls them all with one call, hands received node blocks to the
// incoming node buffer, sends the node blocks that worker threads queue
// through the remote buffer, carries cancel notices between ranks, forwards
// the counterexamples of the other ranks to rank 0, exchanges the node-block
// counts that close every ply, and runs the global barrier that closes the
// search. The messages are listed in message_tags.h.
//
// Fixed request slots, for rank r of n:
//   0      barrier arrival of the first child, rank 2r + 1 (when it exists)
//   1      barrier arrival of the second child, rank 2r + 2 (when it exists)
//   2      barrier release from the parent, rank (r - 1) / 2 (during a barrier)
//   3      cancel notices from any rank
//   4      on ranks but 0: the send of one counterexample to rank 0
//   5 + i  node blocks from rank i, for every i but r
// Rank 0 receives counterexamples by probing for them, so that one of any
// length can be received into a buffer of its size.
//
// Every damaged message raises an error on the main thread that names the
// sending rank; a rank that raises one can no longer keep in step with the
// others, so its caller ends the job.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cluster_mpi/incoming_node_buffer.h"
#include "cluster_mpi/receive_buffer_allocator.h"
#include "cluster_mpi/remote_buffer.h"
#include "cluster_mpi/request_table.h"
#include "refinement/counterexamples/counterexample.h"

namespace Corvane {
class Canceller;
}

namespace Corvane::Cluster::MPI {

class ClusterExplorerWorkDistributor;
class Statistics;

// Made on the thread that started MPI at the start of a run and destroyed at
// its end, on that thread. Only send_outgoing_buffer is called by other
// threads (the workers, through the remote buffer), and not after the
// processor is destroyed.
class MessageProcessor : public RemoteBuffer::MessageSink {
public:
    // What the processor needs of the explorer it serves.
    class Host {
    public:
        virtual ~Host() = default;
        virtual ClusterExplorerWorkDistributor const& distributor() const = 0;
        virtual RemoteBuffer const& remote_buffer() const = 0;
        virtual NextLevelBuffer const& next_level_buffer() const = 0;
        virtual Statistics& statistics() = 0;
        // Ranks but 0: the newest reconstructor that the node checkers
        // reported, taken out of the pending list; none when it is empty.
        virtual std::unique_ptr<Counterexample::Reconstructor> take_pending_reconstructor() = 0;
        virtual bool has_pending_reconstructors() = 0;
        // Rank 0: where the other ranks' counterexamples go.
        virtual Counterexample::Handler& counterexample_handler() = 0;
    };

    static constexpr std::uint32_t first_child_slot = 0;
    static constexpr std::uint32_t second_child_slot = 1;
    static constexpr std::uint32_t parent_slot = 2;
    static constexpr std::uint32_t cancel_slot = 3;
    static constexpr std::uint32_t counterexample_slot = 4;
    static constexpr std::uint32_t first_node_block_slot = 5;

    // Posts the fixed receives and starts the incoming node buffer's decoding
    // threads. A cancel notice from another rank cancels `local_canceller`
    // (which may be null). Every message travels in `communicator`, a
    // duplicate of the world's (or the world's own), which must outlive the
    // processor.
    MessageProcessor(Host& host, Canceller* local_canceller, MPI_Comm communicator = MPI_COMM_WORLD);
    MessageProcessor(MessageProcessor const&) = delete;
    MessageProcessor& operator=(MessageProcessor const&) = delete;
    // Stops the decoding threads and cancels every request still active.
    ~MessageProcessor() override;

    // A worker thread's full node block: queued for sending; the caller gets a
    // recycled empty block, or none when none is free.
    void send_outgoing_buffer(std::uint32_t destination, std::unique_ptr<MemoryBlock>& block) override;

    // Polls every request and services what completed, again while something
    // completes; returns when a poll finds nothing more or a barrier message
    // completed. Raises the error of a damaged message.
    void process_messages();
    // Starts a send for every queued node block, newest first.
    void send_outgoing_nodes();
    // Ranks but 0: starts the send of the newest pending counterexample to
    // rank 0 when none is on its way.
    void send_outgoing_counterexamples();
    // Returns once every node block received so far is decoded and written,
    // then polls.
    void flush_incoming_write_buffer();
    // Returns once every rank has entered it: a tree over the ranks, in which
    // rank r's children are 2r + 1 and 2r + 2. Polls while it waits.
    void global_barrier();
    // Returns once no node block of this rank is on its way.
    void wait_for_outstanding_writes();
    // Collective, entered once this rank's sends have completed: returns once
    // every rank has entered it (so that no rank sends any more) and every
    // node block sent to this rank so far has been received, polling
    // meanwhile. The blocks may still be decoding.
    void receive_every_block();
    // Ranks but 0: returns once every pending counterexample has reached rank 0.
    void wait_for_outstanding_counterexamples();
    // Sends a cancel notice to every other rank, once per run.
    void send_cancel_notices();
    bool cancel_notices_sent() const { return cancel_notices_sent_; }
    // Returns once the cancel notices of this rank have left, polling meanwhile.
    void wait_for_cancel_notices();

    // The most node blocks that were on their way at once.
    std::uint32_t maximum_send_buffers() const { return maximum_in_flight_; }
    std::uint32_t fixed_request_count() const { return requests_.fixed_count(); }
    // Node blocks this rank started to send and received, and the bytes it sent, in this run.
    std::uint64_t blocks_sent() const { return blocks_sent_; }
    std::uint64_t blocks_received() const { return blocks_received_; }
    std::uint64_t bytes_sent() const { return bytes_sent_; }
    // Ranks but 0: counterexamples started on their way to rank 0. Rank 0:
    // counterexamples received and handed to the handler.
    std::uint64_t counterexamples_sent() const { return counterexamples_sent_; }
    std::uint64_t counterexamples_received() const { return counterexamples_received_; }
    std::uint64_t cancel_notices_received() const { return cancel_notices_received_; }

    // The message of one counterexample: its archive's length as a u32, then
    // the archive of the reconstructor saved through its pointer. Raises an
    // error when it would be too long for one message.
    static std::string counterexample_bytes(std::unique_ptr<Counterexample::Reconstructor> const& reconstructor);
    // Reads the message of a counterexample from rank `source`; damage raises
    // an error naming the rank (an archive error for an archive that does not load).
    static std::unique_ptr<Counterexample::Reconstructor> read_counterexample(std::string_view message,
                                                                              std::uint32_t source);

private:
    struct OutgoingBuffer {
        std::uint32_t destination;
        std::unique_ptr<MemoryBlock> block;
    };

    // Collective: the node blocks that all ranks together have started to
    // send this rank so far, once every rank has entered it.
    std::uint64_t exchange_block_counts();
    void post_node_block_receive(std::uint32_t source);
    void post_barrier_receive(std::uint32_t slot, std::uint32_t partner);
    void post_cancel_receive();
    void process_completed_request(std::uint32_t index, MPI_Status const& status);
    void receive_counterexamples();
    void cancel_active_requests();

    Host& host_;
    Canceller* canceller_;
    MPI_Comm communicator_;
    std::uint32_t rank_;
    std::uint32_t nodes_;
    RequestTable requests_;
    std::vector<int> indices_;
    std::vector<MPI_Status> statuses_;
    MPIReceiveBufferAllocator allocator_;
    IncomingNodeBuffer incoming_;
    std::vector<void*> receive_buffers_; // by source rank; none for this rank
    std::string counterexample_out_; // the counterexample on its way to rank 0
    std::uint32_t maximum_in_flight_ = 0;
    std::uint64_t blocks_sent_ = 0;
    std::uint64_t blocks_received_ = 0;
    std::uint64_t bytes_sent_ = 0;
    std::vector<std::uint64_t> blocks_sent_to_;
    // The block-count exchange's send and receive buffers while it runs.
    std::vector<std::uint64_t> exchanged_sent_to_;
    std::uint64_t exchanged_expected_ = 0;
    std::uint64_t counterexamples_sent_ = 0;
    std::uint64_t counterexamples_received_ = 0;
    std::uint64_t cancel_notices_received_ = 0;
    std::uint64_t barriers_ = 0;
    std::vector<MPI_Request> cancel_requests_;
    bool cancel_notices_sent_ = false;

    std::mutex mutex_; // guards the free blocks and the outgoing queue
    std::deque<std::unique_ptr<MemoryBlock>> free_blocks_;
    std::deque<OutgoingBuffer> outgoing_;
};

} // namespace Corvane::Cluster::MPI
