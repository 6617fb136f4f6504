/*
 * Drives the MPI traffic of one rank from a single polling loop, process_messages. A pass tests
 * the whole request table, services what completed, lets rank 0 probe for counterexamples, raises
 * decoding errors and starts queued sends. The methods that wait for other ranks loop around that
 * call, so a waiting rank still receives what the others need delivered. Worker threads enter only
 * through send_outgoing_buffer, which shares the outgoing queue and the free blocks with the loop
 * under mutex_. To close off node traffic, a caller first waits for its own sends, then receives
 * what the others sent, then flushes the decoding.
 */
#include "cluster_mpi/message_processor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "cluster_mpi/cluster_explorer_work_distributor.h"
#include "cluster_mpi/message_tags.h"
#include "cluster_mpi/node_block_decoder.h"
#include "cluster_mpi/serialization.h"
#include "cluster_mpi/statistics.h"
#include "cluster_mpi/test_switches.h"
#include "cluster_mpi/world.h"
#include "runtime/cancellation.h"

namespace Corvane::Cluster::MPI {

namespace {

using Clock = std::chrono::steady_clock;

Exception damaged_counterexample(std::uint32_t source, std::string const& what)
{
    return Exception("Damaged counterexample from rank " + std::to_string(source) + ": " + what);
}

} // namespace

// Source rank i maps straight to slot 5 + i, and the slot of this rank itself stays empty: rank 1
// of 3 has 8 fixed slots, posts node-block receives in 5 and 7 and leaves 6 unused.
MessageProcessor::MessageProcessor(Host& host, Canceller* local_canceller, MPI_Comm communicator)
    : host_(host), canceller_(local_canceller), communicator_(communicator),
      rank_(static_cast<std::uint32_t>(world_rank())), nodes_(static_cast<std::uint32_t>(world_size())),
      requests_(nodes_ + first_node_block_slot),
      incoming_(rank_, host.remote_buffer().value_size(), host.remote_buffer(), host.distributor(),
                host.next_level_buffer(), host.statistics(), allocator_),
      receive_buffers_(nodes_, nullptr), blocks_sent_to_(nodes_, 0)
{
    try {
        for (std::uint32_t source = 0; source < nodes_; ++source) {
            if (source == rank_)
                continue;
            receive_buffers_[source] = incoming_.allocate_buffer();
            post_node_block_receive(source);
        }
        post_cancel_receive();
        // With 6 ranks, rank 2 posts only for its first child, rank 5, and rank 3 posts neither,
        // as 7 is too high. A slot left unposted stays inactive, which global_barrier treats like
        // a child that has arrived.
        if (2 * rank_ + 1 < nodes_)
            post_barrier_receive(first_child_slot, 2 * rank_ + 1);
        if (2 * rank_ + 2 < nodes_)
            post_barrier_receive(second_child_slot, 2 * rank_ + 2);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so its cleanup is
        // repeated here.
        incoming_.terminate_workers();
        cancel_active_requests();
        throw;
    }
    trace("message processor: slots 0 to 4 and " + std::to_string(nodes_ - 1) + " node-block receives");
}

MessageProcessor::~MessageProcessor()
{
    incoming_.terminate_workers();
    cancel_active_requests();
}

// The buffer must be free of other users, since MPI may write to it until the receive completes. A
// message longer than buffer_size fails with a truncation error, which process_messages turns into
// a DamagedNodeBlock.
void MessageProcessor::post_node_block_receive(std::uint32_t source)
{
    check_mpi(MPI_Irecv(receive_buffers_[source], static_cast<int>(incoming_.buffer_size()), MPI_BYTE,
                        static_cast<int>(source), node_block_message, communicator_,
                        &requests_[first_node_block_slot + source]),
              "MPI_Irecv");
}

// Naming the partner keeps the arrivals of the two children apart, each in its own slot.
void MessageProcessor::post_barrier_receive(std::uint32_t slot, std::uint32_t partner)
{
    check_mpi(
        MPI_Irecv(nullptr, 0, MPI_INT, static_cast<int>(partner), barrier_message, communicator_, &requests_[slot]),
        "MPI_Irecv");
}

// One slot serves the notices of all ranks, so it must be posted again after each notice or later
// ones would stay unreceived.
void MessageProcessor::post_cancel_receive()
{
    check_mpi(MPI_Irecv(nullptr, 0, MPI_INT, MPI_ANY_SOURCE, cancel_message, communicator_, &requests_[cancel_slot]),
              "MPI_Irecv");
}

// Makes no MPI call: the block is only queued, and send_outgoing_nodes starts the send on the
// polling thread. Moving the block into the queue leaves the caller's pointer null, and it stays
// null when no free block is at hand.
void MessageProcessor::send_outgoing_buffer(std::uint32_t destination, std::unique_ptr<MemoryBlock>& block)
{
    auto const start = Clock::now();
    {
        std::lock_guard lock(mutex_);
        outgoing_.push_back(OutgoingBuffer{destination, std::move(block)});
        if (!free_blocks_.empty()) {
            block = std::move(free_blocks_.back());
            free_blocks_.pop_back();
        }
    }
    host_.statistics().add(Statistics::outgoing_lock_delays, Clock::now() - start);
}

void MessageProcessor::process_messages()
{
    for (;;) {
        // Read anew on each pass, because sends started in the pass before can enlarge the table.
        std::uint32_t const count = requests_.size();
        indices_.resize(count);
        statuses_.resize(count);
        int completed = 0;
        int const code =
            MPI_Testsome(static_cast<int>(count), requests_.data(), &completed, indices_.data(), statuses_.data());
        // MPI_ERR_IN_STATUS means that single requests failed, and the loop below finds them by
        // their own status. Another error concerns the call as a whole.
        if (code != MPI_SUCCESS && code != MPI_ERR_IN_STATUS)
            throw MPIError("MPI_Testsome", code);
        // The count is MPI_UNDEFINED when no request in the array is active.
        bool const any = completed != MPI_UNDEFINED && completed > 0;
        bool barrier = false;
        if (any) {
            // From the highest slot down: a completed send's slot is refilled
            // from the end, which then holds no completed request.
            std::vector<std::pair<int, MPI_Status>> done;
            for (int i = 0; i < completed; ++i)
                done.emplace_back(indices_[static_cast<std::size_t>(i)], statuses_[static_cast<std::size_t>(i)]);
            std::sort(done.begin(), done.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
            for (auto const& [index, status] : done) {
                auto const slot = static_cast<std::uint32_t>(index);
                // A status has a meaningful MPI_ERROR only when the call returned
                // MPI_ERR_IN_STATUS, so the code is tested first.
                if (code == MPI_ERR_IN_STATUS && status.MPI_ERROR != MPI_SUCCESS) {
                    int error_class = 0;
                    MPI_Error_class(status.MPI_ERROR, &error_class);
                    // Truncation of a node-block receive is blamed on the sender, whose rank
                    // follows from the slot: slot 7 is rank 2.
                    if (error_class == MPI_ERR_TRUNCATE && slot >= first_node_block_slot && !requests_.is_send(slot))
                        throw DamagedNodeBlock(slot - first_node_block_slot,
                                               "the message is longer than the receive buffer of " +
                                                   counted_bytes(incoming_.buffer_size()));
                    throw MPIError("MPI_Testsome", status.MPI_ERROR);
                }
                // Nothing to service: global_barrier learns of the arrival or release from the
                // slot having become inactive.
                if (slot <= parent_slot)
                    barrier = true;
                else
                    process_completed_request(slot, status);
            }
        }
        if (rank_ == 0)
            receive_counterexamples();
        // Blocks are decoded on other threads; their errors surface here, on the polling thread,
        // before new sends start.
        incoming_.rethrow_decoding_error();
        send_outgoing_nodes();
        send_outgoing_counterexamples();
        // After a completion the loop polls again, as a receive just posted may match a message
        // already waiting. A barrier message ends it early so that global_barrier can act at once.
        if (!any || barrier)
            return;
    }
}

void MessageProcessor::process_completed_request(std::uint32_t index, MPI_Status const& status)
{
    if (index == cancel_slot) {
        ++cancel_notices_received_;
        trace("cancel notice from " + std::to_string(status.MPI_SOURCE));
        if (canceller_ != nullptr)
            canceller_->cancel();
        post_cancel_receive();
    } else if (index == counterexample_slot) {
        // MPI could read this string until now. With the slot inactive again,
        // send_outgoing_counterexamples may refill it.
        counterexample_out_.clear();
        trace("counterexample send completed");
    } else if (!requests_.is_send(index)) {
        std::uint32_t const source = index - first_node_block_slot;
        int received = 0;
        check_mpi(MPI_Get_count(&status, MPI_BYTE, &received), "MPI_Get_count");
        if (received == MPI_UNDEFINED || received < 0)
            throw DamagedNodeBlock(source, "its length cannot be read");
        // The filled buffer goes off to be decoded and a fresh one takes its place, so the next
        // receive can be posted without overwriting bytes still in use. The count rises on
        // receipt, not when decoding ends.
        incoming_.process_buffer(receive_buffers_[source], static_cast<std::uint64_t>(received), source);
        ++blocks_received_;
        receive_buffers_[source] = incoming_.allocate_buffer();
        post_node_block_receive(source);
    } else {
        // The request table owned the block during the send; it now goes back to the free list,
        // where send_outgoing_buffer can hand it to a worker.
        std::unique_ptr<MemoryBlock> block = requests_.complete_send(index);
        std::lock_guard lock(mutex_);
        free_blocks_.push_back(std::move(block));
    }
}

void MessageProcessor::send_outgoing_nodes()
{
    for (;;) {
        OutgoingBuffer outgoing;
        {
            // The lock covers only the queue access, so workers are not held up while MPI starts
            // the send.
            std::lock_guard lock(mutex_);
            if (outgoing_.empty())
                return;
            outgoing = std::move(outgoing_.back());
            outgoing_.pop_back();
        }
        // Taken before the pointer moves into the request table. The block itself does not move,
        // so the reference stays good for the send and the byte count below.
        MemoryBlock& block = *outgoing.block;
        MPI_Request& request = requests_.add_send(std::move(outgoing.block));
        maximum_in_flight_ = std::max(maximum_in_flight_, requests_.sends_in_flight());
        // A synchronous send completes only once the receiver has matched it, so a finished
        // request means that the block has met its receive. wait_for_outstanding_writes rests on
        // this.
        check_mpi(MPI_Issend(block.buffer(), static_cast<int>(block.used_slots()), MPI_BYTE,
                             static_cast<int>(outgoing.destination), node_block_message, communicator_, &request),
                  "MPI_Issend");
        ++blocks_sent_;
        ++blocks_sent_to_[outgoing.destination];
        bytes_sent_ += block.used_slots();
    }
}

void MessageProcessor::send_outgoing_counterexamples()
{
    if (rank_ == 0 || requests_.active(counterexample_slot))
        return;
    std::unique_ptr<Counterexample::Reconstructor> reconstructor = host_.take_pending_reconstructor();
    if (!reconstructor)
        return;
    // Held in a member because MPI reads it until the send completes, which is also why only one
    // counterexample is under way at a time.
    counterexample_out_ = counterexample_bytes(reconstructor);
    reconstructor.reset();
    check_mpi(MPI_Issend(counterexample_out_.data(), static_cast<int>(counterexample_out_.size()), MPI_BYTE, 0,
                         counterexample_message, communicator_, &requests_[counterexample_slot]),
              "MPI_Issend");
    ++counterexamples_sent_;
    trace("counterexample to 0: " + counted_bytes(counterexample_out_.size()));
}

// Probed rather than pre-posted: the message's own length sizes the buffer.
void MessageProcessor::receive_counterexamples()
{
    if (nodes_ == 1)
        return;
    for (;;) {
        int found = 0;
        MPI_Message message = MPI_MESSAGE_NULL;
        MPI_Status status{};
        // A matched probe sets the message aside, so the MPI_Mrecv below gets exactly the one
        // whose length was measured.
        check_mpi(MPI_Improbe(MPI_ANY_SOURCE, counterexample_message, communicator_, &found, &message, &status),
                  "MPI_Improbe");
        if (found == 0)
            return;
        auto const source = static_cast<std::uint32_t>(status.MPI_SOURCE);
        int length = 0;
        check_mpi(MPI_Get_count(&status, MPI_BYTE, &length), "MPI_Get_count");
        if (length == MPI_UNDEFINED || length < 0)
            throw damaged_counterexample(source, "its length cannot be read");
        std::string bytes(static_cast<std::size_t>(length), '\0');
        check_mpi(MPI_Mrecv(bytes.data(), length, MPI_BYTE, &message, MPI_STATUS_IGNORE), "MPI_Mrecv");
        trace("counterexample from " + std::to_string(source) + ": " + counted_bytes(bytes.size()));
        std::unique_ptr<Counterexample::Reconstructor> reconstructor = read_counterexample(bytes, source);
        ++counterexamples_received_;
        host_.counterexample_handler().add_counterexample(reconstructor);
    }
}

std::string MessageProcessor::counterexample_bytes(std::unique_ptr<Counterexample::Reconstructor> const& reconstructor)
{
    std::string const archive = save_to_bytes(reconstructor);
    // MPI counts are int: with 32 bits, archive and prefix together may take 2147483647 bytes, so
    // the largest archive is 2147483643.
    if (archive.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - 4)
        throw Exception("A counterexample of " + counted_bytes(archive.size()) + " is too large to send to rank 0.");
    auto const length = static_cast<std::uint32_t>(archive.size());
    std::string message(4, '\0');
    // An archive of 10 bytes becomes a message of 14, whose first four bytes hold 10 in native
    // byte order.
    std::memcpy(message.data(), &length, 4);
    return message + archive;
}

std::unique_ptr<Counterexample::Reconstructor> MessageProcessor::read_counterexample(std::string_view message,
                                                                                     std::uint32_t source)
{
    // Must come before the subtraction below, which would wrap for a shorter message.
    if (message.size() < 4)
        throw damaged_counterexample(source, "the message of " + counted_bytes(message.size()) +
                                                 " is shorter than its 4-byte length");
    std::uint32_t length = 0;
    std::memcpy(&length, message.data(), 4);
    if (length != message.size() - 4)
        throw damaged_counterexample(source, "it states " + counted_bytes(length) + " but holds " +
                                                 counted_bytes(message.size() - 4));
    std::string const what = "counterexample from rank " + std::to_string(source);
    std::unique_ptr<Counterexample::Reconstructor> reconstructor;
    load_from_bytes(message.substr(4), reconstructor, what);
    // An archive can load without error and still hold a null pointer, so this is tested apart
    // from the load.
    if (!reconstructor)
        throw ArchiveError("the " + what + " holds no reconstructor");
    return reconstructor;
}

void MessageProcessor::flush_incoming_write_buffer()
{
    // The flush covers blocks handed over before it; one that the poll then receives may still be
    // decoding on return.
    incoming_.flush();
    process_messages();
}

// Every ready send meets a receive posted beforehand: a parent's receive of a
// child's arrival stays posted from the previous barrier (or the start), and
// a child posts its receive of the release before it announces its arrival.
void MessageProcessor::global_barrier()
{
    auto const start = Clock::now();
    ++barriers_;
    bool arrived = false;
    PollingPause pause;
    // Arrivals travel up the tree and releases down. With 6 ranks, 3 and 4 report to 1, 5 reports
    // to 2, and 1 and 2 report to 0, which releases them so that they release their own children.
    for (std::uint64_t pass = 1;; ++pass) {
        process_messages();
        // A leaf has no active child slot and announces itself on the first pass; another rank
        // waits until its whole subtree has arrived.
        if (!arrived && !requests_.active(first_child_slot) && !requests_.active(second_child_slot)) {
            if (rank_ != 0) {
                std::uint32_t const parent = (rank_ - 1) / 2;
                post_barrier_receive(parent_slot, parent);
                check_mpi(MPI_Rsend(nullptr, 0, MPI_INT, static_cast<int>(parent), barrier_message, communicator_),
                          "MPI_Rsend");
            }
            arrived = true;
        }
        // Rank 0 never posts a parent receive, so it starts the release as soon as its children
        // have arrived.
        if (arrived && !requests_.active(parent_slot)) {
            for (std::uint32_t slot : {first_child_slot, second_child_slot}) {
                // The slot numbers 0 and 1 serve as offsets: rank 1 gets children 3 and 4. The
                // receive is posted before the release, since a released child may enter the next
                // barrier at once.
                std::uint32_t const child = 2 * rank_ + 1 + slot;
                if (child >= nodes_)
                    continue;
                post_barrier_receive(slot, child);
                check_mpi(MPI_Rsend(nullptr, 0, MPI_INT, static_cast<int>(child), barrier_message, communicator_),
                          "MPI_Rsend");
            }
            host_.statistics().add(Statistics::global_barrier_wait, Clock::now() - start);
            trace("global barrier " + std::to_string(barriers_) + ": " + std::to_string(pass) +
                  (pass == 1 ? " pass" : " passes"));
            return;
        }
        pause.pause();
    }
}

void MessageProcessor::wait_for_outstanding_writes()
{
    PollingPause pause;
    for (;;) {
        // Each poll starts whatever is queued before the count is read, so zero also means that
        // the queue was emptied. A block queued later by a worker is not covered.
        process_messages();
        if (requests_.sends_in_flight() == 0)
            return;
        pause.pause();
    }
}

std::uint64_t MessageProcessor::exchange_block_counts()
{
    auto const start = Clock::now();
    // The collective's buffers are the processor's own, apart from the counts
    // that sends update: serving messages while it runs may send, and an
    // error may leave it running as the job ends.
    exchanged_sent_to_ = blocks_sent_to_;
    exchanged_expected_ = 0;
    MPI_Request request = MPI_REQUEST_NULL;
    // Sums the ranks' count lists entry by entry and gives rank r the sum of entry r. If ranks 0,
    // 1 and 2 sent {0, 2, 1}, {4, 0, 3} and {5, 1, 0}, rank 0 expects 9 blocks, rank 1 expects 3
    // and rank 2 expects 4.
    check_mpi(MPI_Ireduce_scatter_block(exchanged_sent_to_.data(), &exchanged_expected_, 1, MPI_UINT64_T, MPI_SUM,
                                        communicator_, &request),
              "MPI_Ireduce_scatter_block");
    // The others may still wait for their sends to this rank to be received.
    PollingPause pause;
    for (;;) {
        process_messages();
        int done = 0;
        check_mpi(MPI_Test(&request, &done, MPI_STATUS_IGNORE), "MPI_Ireduce_scatter_block");
        if (done != 0)
            break;
        pause.pause();
    }
    host_.statistics().add(Statistics::global_barrier_wait, Clock::now() - start);
    return exchanged_expected_;
}

// A node block can still be on its way to this rank once every rank has
// ended its sends: a send completes once the block is matched, which need not
// be once it has arrived.
void MessageProcessor::receive_every_block()
{
    // Both counts run from the processor's start and are not reset, so they compare directly on
    // each call.
    std::uint64_t const expected = exchange_block_counts();
    PollingPause pause;
    for (;;) {
        process_messages();
        if (blocks_received_ >= expected)
            return;
        pause.pause();
    }
}

void MessageProcessor::wait_for_outstanding_counterexamples()
{
    PollingPause pause;
    for (;;) {
        process_messages();
        // Both tests are needed: the last counterexample has left the pending list while its send
        // is still active. Rank 0 has nothing to send and returns after one poll.
        if (rank_ == 0 || (!requests_.active(counterexample_slot) && !host_.has_pending_reconstructors()))
            return;
        pause.pause();
    }
}

void MessageProcessor::send_cancel_notices()
{
    if (cancel_notices_sent_)
        return;
    // Set before the sends, so a second call does nothing even if one of them raised an error.
    cancel_notices_sent_ = true;
    // These requests stay out of the request table; this rank's own entry remains null.
    cancel_requests_.assign(nodes_, MPI_REQUEST_NULL);
    for (std::uint32_t rank = 0; rank < nodes_; ++rank) {
        if (rank != rank_)
            check_mpi(MPI_Isend(nullptr, 0, MPI_BYTE, static_cast<int>(rank), cancel_message, communicator_,
                                &cancel_requests_[rank]),
                      "MPI_Isend");
    }
    trace("cancel notices sent");
}

void MessageProcessor::wait_for_cancel_notices()
{
    auto const active = [this] {
        return std::any_of(cancel_requests_.begin(), cancel_requests_.end(),
                           [](MPI_Request request) { return request != MPI_REQUEST_NULL; });
    };
    PollingPause pause;
    // Ends at once when no notices were sent, as the list is then empty. Each turn completes at
    // most one notice and pauses only if none completed.
    while (active()) {
        int index = 0;
        int done = 0;
        check_mpi(MPI_Testany(static_cast<int>(cancel_requests_.size()), cancel_requests_.data(), &index, &done,
                              MPI_STATUS_IGNORE),
                  "MPI_Testany");
        process_messages();
        if (done == 0)
            pause.pause();
    }
}

// Receives are cancelled and completed, so that their buffers can go. A send
// that is still on its way (only when the run ends early on an error) cannot
// be awaited: its request is freed and its bytes are left to MPI.
void MessageProcessor::cancel_active_requests()
{
    auto const cancel = [](MPI_Request& request, bool receive) {
        // A failure is traced rather than thrown, as this runs in the destructor and while the
        // constructor handles an error.
        int const code = MPI_Cancel(&request);
        if (code != MPI_SUCCESS)
            trace("MPI_Cancel: " + mpi_error_text(code));
        if (receive)
            MPI_Wait(&request, MPI_STATUS_IGNORE);
        else
            MPI_Request_free(&request);
    };
    // Runs downwards because complete_send refills a slot from the end, which this order has
    // already visited.
    for (std::uint32_t index = requests_.size(); index-- > 0;) {
        if (!requests_.active(index))
            continue;
        // The block is released without being destroyed, as MPI may still read it. The
        // counterexample's string likewise moves into an object that is never deleted.
        if (requests_.is_send(index)) {
            cancel(requests_[index], false);
            (void)requests_.complete_send(index).release();
        } else if (index == counterexample_slot && rank_ != 0) {
            cancel(requests_[index], false);
            (void)new std::string(std::move(counterexample_out_));
        } else {
            cancel(requests_[index], true);
        }
    }
    for (MPI_Request& request : cancel_requests_)
        if (request != MPI_REQUEST_NULL)
            cancel(request, false);
}

} // namespace Corvane::Cluster::MPI
