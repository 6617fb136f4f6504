/*
 * Checks one received node block and unpacks it. decode reads the key size and the unpacked length
 * from the header, tests them against the limits given to the constructor, then expands the LZ4
 * block that follows; a failed test raises DamagedNodeBlock with the sending rank. The returned
 * records point into the decoder's own buffer, so the next call overwrites them and two threads
 * must not use one decoder at once.
 */
#include "cluster_mpi/node_block_decoder.h"

#include <algorithm>
#include <cstring>

#include "storage/lz4_compression.h"

namespace Corvane::Cluster::MPI {

namespace {

std::string bytes(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

} // namespace

NodeBlockDecoder::NodeBlockDecoder(std::vector<unsigned int> const& key_sizes, std::uint32_t value_size,
                                   std::uint32_t decode_size, std::uint32_t receive_size)
    : key_sizes_(key_sizes), value_size_(value_size), receive_size_(receive_size), decoded_(decode_size)
{}

NodeBlockDecoder::Records NodeBlockDecoder::decode(void const* message, std::uint64_t received, std::uint32_t source)
{
    if (received > receive_size_)
        throw DamagedNodeBlock(source, "the message of " + bytes(received) + " is longer than the receive buffer of " +
                                           bytes(receive_size_));
    // Also keeps received - 8 below from wrapping, while the upper limit above makes its cast to
    // 32 bits exact.
    if (received < 8)
        throw DamagedNodeBlock(source, "the message of " + bytes(received) + " is shorter than its 8-byte header");
    auto const* header = static_cast<unsigned char const*>(message);
    Records records;
    std::uint32_t length = 0;
    std::memcpy(&records.key_size, header, 4);
    std::memcpy(&length, header + 4, 4);
    if (std::find(key_sizes_.begin(), key_sizes_.end(), records.key_size) == key_sizes_.end())
        throw DamagedNodeBlock(source, "the key size " + std::to_string(records.key_size) +
                                           " is not one of the check's key sizes");
    records.record_size = records.key_size + value_size_;
    // With 16-byte keys and 8-byte values a record takes 24 bytes: 240 is ten records, while 250
    // leaves 10 over and is rejected. A length of 0 passes.
    if (length % records.record_size != 0)
        throw DamagedNodeBlock(source, "the length " + std::to_string(length) +
                                           " is not a multiple of the record size " +
                                           std::to_string(records.record_size));
    // Tested before decoding, because the buffer keeps its size and is not grown to fit.
    if (length > decoded_.size())
        throw DamagedNodeBlock(source, "the length " + std::to_string(length) + " is more than a full table of " +
                                           bytes(decoded_.size()));
    if (!LZ4Compression::uncompress_exact_block(header + 8, static_cast<std::uint32_t>(received - 8), decoded_.data(),
                                                length))
        throw DamagedNodeBlock(source, "its LZ4 block does not decode to " + bytes(length));
    records.bytes = decoded_.data();
    records.length = length;
    return records;
}

} // namespace Corvane::Cluster::MPI
