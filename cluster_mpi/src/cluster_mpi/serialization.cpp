/*
 * Moves byte strings between processes, as a length followed by chunks for broadcasts and
 * point-to-point transfers, and as one collective call after the lengths for gathers. Both sides
 * cut a value by the same rule, so their MPI calls pair up only if the process-wide chunk size is
 * equal everywhere. Broadcasts, gathers and receives start a nonblocking operation and wait for it
 * before starting the next, while sends use the blocking MPI_Send. Processes must enter the
 * collective functions in the same order and with the same root.
 */
#include "cluster_mpi/serialization.h"

#include <mpi.h>

#include <algorithm>
#include <limits>
#include <string>

#include "cluster_mpi/test_switches.h"
#include "runtime/exception.h"

namespace Corvane::Cluster::MPI {

namespace {

std::uint64_t chunk_size = largest_chunk_bytes;

// The offset must not exceed the length, or the subtraction wraps. A length of 10 with chunks of 4
// gives 4, 4 and 2; the chunk size never passes 1 GiB, so the result fits an int.
int chunk_count_of(std::uint64_t length, std::uint64_t offset)
{
    return static_cast<int>(std::min(chunk_size, length - offset));
}

// Receives one message of exactly `count` elements of the type.
void receive_exactly(void* buffer, int count, MPI_Datatype type, int source, int tag, MPI_Status& status,
                     std::string_view what, MPI_Comm communicator)
{
    MPI_Request request = MPI_REQUEST_NULL;
    check_mpi(MPI_Irecv(buffer, count, type, source, tag, communicator, &request), "MPI_Irecv");
    wait_for_request(request, "MPI_Irecv", &status);
    int received = 0;
    check_mpi(MPI_Get_count(&status, type, &received), "MPI_Get_count");
    // MPI treats a message longer than the buffer as an error but accepts a shorter one, so
    // shortness has to be found here. A message that is no whole number of elements gives
    // MPI_UNDEFINED, which differs from the count too.
    if (received != count)
        throw Exception("A message of " + std::string(what) + " from rank " + std::to_string(status.MPI_SOURCE) +
                        " was cut short.");
}

} // namespace

std::string counted_bytes(std::uint64_t length)
{
    return std::to_string(length) + (length == 1 ? " byte" : " bytes");
}

std::uint64_t chunk_bytes()
{
    return chunk_size;
}

void set_chunk_bytes(std::uint64_t bytes)
{
    // A size of 0 becomes 1, because with empty chunks the transfer loops would never advance.
    chunk_size = std::clamp<std::uint64_t>(bytes, 1, largest_chunk_bytes);
}

void broadcast_bytes(std::string& bytes, int root, std::string_view what)
{
    bool const sending = world_rank() == root;
    // Off the root this is a placeholder that the first broadcast overwrites.
    std::uint64_t length = sending ? bytes.size() : 0;
    MPI_Request request = MPI_REQUEST_NULL;
    check_mpi(MPI_Ibcast(&length, 1, MPI_UINT64_T, root, MPI_COMM_WORLD, &request), "MPI_Ibcast");
    wait_for_request(request, "MPI_Ibcast");
    // Old contents go even when the length is 0 and the loop below does not run, so the receiver
    // then ends with an empty string.
    if (!sending)
        bytes.clear();
    for (std::uint64_t offset = 0; offset < length;) {
        int const count = chunk_count_of(length, offset);
        // Resizing may move the string's storage, so it comes before the pointer for this chunk is
        // taken.
        if (!sending)
            bytes.resize(offset + static_cast<std::uint64_t>(count));
        check_mpi(MPI_Ibcast(bytes.data() + offset, count, MPI_BYTE, root, MPI_COMM_WORLD, &request), "MPI_Ibcast");
        wait_for_request(request, "MPI_Ibcast");
        offset += static_cast<std::uint64_t>(count);
    }
    trace("broadcast " + std::string(what) + " from " + std::to_string(root) + ": " + counted_bytes(length));
}

// The chunks need no numbering: MPI keeps messages from one sender in order under the same tag and
// communicator. MPI_Send may wait for the matching receive, so two processes that both send first
// can block each other.
void send_bytes(std::string const& bytes, int destination, int tag, std::string_view what, MPI_Comm communicator)
{
    std::uint64_t const length = bytes.size();
    check_mpi(MPI_Send(&length, 1, MPI_UINT64_T, destination, tag, communicator), "MPI_Send");
    for (std::uint64_t offset = 0; offset < length;) {
        int const count = chunk_count_of(length, offset);
        check_mpi(MPI_Send(bytes.data() + offset, count, MPI_BYTE, destination, tag, communicator), "MPI_Send");
        offset += static_cast<std::uint64_t>(count);
    }
    trace("send " + std::string(what) + " to " + std::to_string(destination) + " tag " + std::to_string(tag) + ": " +
          counted_bytes(length));
}

ReceivedBytes receive_bytes(int source, int tag, std::string_view what, MPI_Comm communicator)
{
    MPI_Status status{};
    std::uint64_t length = 0;
    receive_exactly(&length, 1, MPI_UINT64_T, source, tag, status, what, communicator);
    ReceivedBytes received;
    // The arguments may be wildcards, so the chunks are received from the actual sender and tag;
    // otherwise a message from another process could be taken for a chunk.
    received.source = status.MPI_SOURCE;
    received.tag = status.MPI_TAG;
    for (std::uint64_t offset = 0; offset < length;) {
        int const count = chunk_count_of(length, offset);
        received.bytes.resize(offset + static_cast<std::uint64_t>(count));
        receive_exactly(received.bytes.data() + offset, count, MPI_BYTE, received.source, received.tag, status, what,
                        communicator);
        offset += static_cast<std::uint64_t>(count);
    }
    trace("receive " + std::string(what) + " from " + std::to_string(received.source) + " tag " +
          std::to_string(received.tag) + ": " + counted_bytes(length));
    return received;
}

std::vector<std::string> gather_bytes(std::string const& bytes, int root, std::uint64_t maximum, std::string_view what)
{
    // MPI counts are ints: nothing longer can cross in one gather.
    maximum = std::min<std::uint64_t>(maximum, static_cast<std::uint64_t>(std::numeric_limits<int>::max()) /
                                                   static_cast<std::uint64_t>(world_size()));
    // The cap keeps the sum of all lengths within an int: with 4 processes it is at most
    // 2147483647 / 4 = 536870911 bytes each.
    if (bytes.size() > maximum)
        throw Exception("The " + std::string(what) + " of " + counted_bytes(bytes.size()) + " are too long to gather.");
    bool const gathering = world_rank() == root;
    std::uint64_t const length = bytes.size();
    // Empty off the root, where the loops below therefore do nothing and the result is an empty
    // list. MPI reads the receive arguments only on the root.
    std::vector<std::uint64_t> lengths(gathering ? static_cast<std::size_t>(world_size()) : 0);
    MPI_Request request = MPI_REQUEST_NULL;
    check_mpi(
        MPI_Igather(&length, 1, MPI_UINT64_T, lengths.data(), 1, MPI_UINT64_T, root, MPI_COMM_WORLD, &request),
        "MPI_Igather");
    wait_for_request(request, "MPI_Igather");
    std::vector<int> counts;
    std::vector<int> offsets;
    int total = 0;
    for (std::size_t rank = 0; rank < lengths.size(); ++rank) {
        // Tested before the cast to int and the running total, which both rely on the cap. Lengths
        // 3, 0 and 5 give offsets 0, 3 and 3 and a total of 8.
        if (lengths[rank] > maximum)
            throw Exception("Rank " + std::to_string(rank) + " sent " + std::string(what) + " of " +
                            counted_bytes(lengths[rank]) + ", more than the " + counted_bytes(maximum) +
                            " they may have.");
        counts.push_back(static_cast<int>(lengths[rank]));
        offsets.push_back(total);
        total += counts.back();
    }
    std::string all(static_cast<std::size_t>(total), '\0');
    check_mpi(MPI_Igatherv(bytes.data(), static_cast<int>(length), MPI_BYTE, all.data(), counts.data(),
                           offsets.data(), MPI_BYTE, root, MPI_COMM_WORLD, &request),
              "MPI_Igatherv");
    wait_for_request(request, "MPI_Igatherv");
    std::vector<std::string> values;
    // A process that sent nothing still gets an empty string, so an index in the result is the
    // rank.
    for (std::size_t rank = 0; rank < counts.size(); ++rank)
        values.push_back(all.substr(static_cast<std::size_t>(offsets[rank]), static_cast<std::size_t>(counts[rank])));
    trace("gather " + std::string(what) + " to " + std::to_string(root) + ": " + counted_bytes(length));
    return values;
}

} // namespace Corvane::Cluster::MPI
