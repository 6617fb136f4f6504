#pragma once

// The byte transport of the plug-in: how values cross between the processes of
// a cluster run. A value is written with a Boost binary archive (the engine
// binds the archive keys of every class it sends, so machines, nodes and
// counterexample reconstructors travel as polymorphic pointers) and crosses as
// its length, an unsigned 64-bit number, followed by its bytes in chunks of at
// most 1 GiB, so that no MPI count exceeds the range of an int. The receiver
// grows its buffer chunk by chunk, as the bytes arrive, and reads the value
// back through the engine's checked archive input: a damaged value raises an
// archive error, never a huge allocation.
//
// There is a broadcast form (from a root to every process of the world) and a
// point-to-point form (a send and a receive with an MPI tag). Both are made on
// the thread that started MPI. A failed MPI call raises MPIError.
//
// Every process runs the same build (the node configuration checks it), so the
// archives are the native binary form, without conversion.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/stream.hpp>

#include "cluster_mpi/world.h"
#include "runtime/archive_input.h"

namespace Corvane::Cluster::MPI {

// The largest chunk of a value that one MPI call moves.
inline constexpr std::uint64_t largest_chunk_bytes = std::uint64_t{1} << 30;

// "1 byte", "2 bytes" and so on, for messages.
std::string counted_bytes(std::uint64_t length);

// The chunk size in force: largest_chunk_bytes unless a test set a smaller one.
std::uint64_t chunk_bytes();
// For tests of the chunking: values from 1 to largest_chunk_bytes.
void set_chunk_bytes(std::uint64_t bytes);

// The root's bytes reach every process: on the root `bytes` is read, elsewhere
// it is replaced. Collective over the world; `what` names the value in the trace.
void broadcast_bytes(std::string& bytes, int root, std::string_view what);

// Sends the bytes to one process under the tag, in the world communicator or
// the one given.
void send_bytes(std::string const& bytes, int destination, int tag, std::string_view what,
                MPI_Comm communicator = MPI_COMM_WORLD);

// The bytes of one value received, and where they came from.
struct ReceivedBytes {
    std::string bytes;
    int source = 0;
    int tag = 0;
};
// Receives one value sent with send_bytes; the source and the tag may be
// MPI_ANY_SOURCE and MPI_ANY_TAG, and every chunk then comes from the sender
// and under the tag of the length.
ReceivedBytes receive_bytes(int source, int tag, std::string_view what, MPI_Comm communicator = MPI_COMM_WORLD);

// Every process's bytes reach the root, in rank order; the other processes get
// nothing back. Collective over the world. Bytes longer than `maximum` (on any
// process) raise an error naming the process, before the root makes room.
std::vector<std::string> gather_bytes(std::string const& bytes, int root, std::uint64_t maximum, std::string_view what);

// The value as the bytes of a binary archive.
template <typename T>
std::string save_to_bytes(T const& value)
{
    std::string bytes;
    {
        boost::iostreams::stream<boost::iostreams::back_insert_device<std::string>> stream(bytes);
        boost::archive::binary_oarchive archive(stream);
        archive << value;
    }
    return bytes;
}

// Reads a value written by save_to_bytes. Damaged bytes raise
// Corvane::ArchiveError, which names the value.
template <typename T>
void load_from_bytes(std::string_view bytes, T& value, std::string_view what)
{
    try {
        boost::iostreams::stream<boost::iostreams::array_source> stream(bytes.data(), bytes.size());
        boost::archive::binary_iarchive archive(stream);
        archive >> value;
    } catch (boost::archive::archive_exception const& error) {
        throw ArchiveError("the " + std::string(what) + " could not be read: " + error.what());
    }
}

// The root's value reaches every process.
template <typename T>
void broadcast_value(T& value, int root, std::string_view what)
{
    std::string bytes;
    bool const sending = world_rank() == root;
    if (sending)
        bytes = save_to_bytes(value);
    broadcast_bytes(bytes, root, what);
    if (!sending)
        load_from_bytes(bytes, value, what);
}

template <typename T>
void send_value(T const& value, int destination, int tag, std::string_view what, MPI_Comm communicator = MPI_COMM_WORLD)
{
    send_bytes(save_to_bytes(value), destination, tag, what, communicator);
}

// Receives a value sent with send_value; returns its source and tag.
template <typename T>
ReceivedBytes receive_value(T& value, int source, int tag, std::string_view what,
                            MPI_Comm communicator = MPI_COMM_WORLD)
{
    ReceivedBytes received = receive_bytes(source, tag, what, communicator);
    load_from_bytes(received.bytes, value, what);
    received.bytes.clear();
    return received;
}

// Every process's value, in rank order, on every process.
template <typename T>
std::vector<T> all_gather_values(T const& mine, std::string_view what)
{
    int const size = world_size();
    int const rank_of_this = world_rank();
    std::vector<T> values(static_cast<std::size_t>(size));
    for (int rank = 0; rank < size; ++rank) {
        if (rank == rank_of_this)
            values[static_cast<std::size_t>(rank)] = mine;
        broadcast_value(values[static_cast<std::size_t>(rank)], rank, what);
    }
    return values;
}

// Every process's value reaches rank 0, in rank order; the other processes get
// an empty list. Each value's archive may hold at most `maximum` bytes.
template <typename T>
std::vector<T> gather_values(T const& mine, std::uint64_t maximum, std::string_view what)
{
    std::vector<std::string> const all = gather_bytes(save_to_bytes(mine), 0, maximum, what);
    std::vector<T> values(all.size());
    for (std::size_t rank = 0; rank < all.size(); ++rank)
        load_from_bytes(all[rank], values[rank], std::string(what) + " of rank " + std::to_string(rank));
    return values;
}

} // namespace Corvane::Cluster::MPI
