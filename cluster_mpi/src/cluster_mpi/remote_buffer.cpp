/*
 * Batches records by destination and key size and turns each batch into one compressed block for
 * the sink. The constructor fixes the sizes from which every worker builds its own tables and
 * staging space. A flush takes a table through the optional sort, the header and LZ4, hands the
 * block over, then empties the table for reuse. The sink must be set before the first flush, which
 * uses it unchecked.
 */
#include "cluster_mpi/remote_buffer.h"

#include <algorithm>
#include <cstring>

#include "cluster_mpi/test_switches.h"
#include "runtime/exception.h"
#include "runtime/fatal_error.h"
#include "storage/key_words.h"

namespace Corvane::Cluster::MPI {

namespace {

// LZ4 takes no block above this length (its LZ4_MAX_INPUT_SIZE).
constexpr std::uint64_t largest_lz4_input = 0x7E000000;

// Copying bytes lets `at` have any alignment.
void write_word(unsigned char* at, std::uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace

RemoteBuffer::RemoteBuffer(std::uint32_t node_count, std::uint32_t rank, std::vector<unsigned int> const& key_sizes,
                           std::uint32_t value_size, std::uint32_t slots)
    : key_sizes_(key_sizes), node_count_(node_count), rank_(rank), value_size_(value_size),
      largest_key_words_(*std::max_element(key_sizes.begin(), key_sizes.end()) / 8), buffer_size_(0), slots_(slots),
      maximum_message_size_(0)
{
    CORVANE_ASSERT(!key_sizes.empty() && slots > 0);
    // Worked out in 64 bits so the product cannot wrap before the limit is tested: 4096 slots with
    // 64-byte keys and 8-byte values give 4096 * 72 = 294912 bytes.
    std::uint64_t const bytes = std::uint64_t{slots} * (std::uint64_t{largest_key_words_} * 8 + value_size);
    if (bytes > largest_lz4_input)
        throw Exception("States of " + std::to_string(largest_key_words_ * 8) +
                        " bytes are too large to send between the nodes of a cluster.");
    buffer_size_ = static_cast<std::uint32_t>(bytes);
    maximum_message_size_ = LZ4Compression::compression_bound(buffer_size_) + 8;
}

void RemoteBuffer::set_ranks_on_this_host(std::vector<bool> on_host)
{
    CORVANE_ASSERT(on_host.size() == node_count_);
    on_host_ = std::move(on_host);
}

RemoteBuffer::Worker::Worker(RemoteBuffer& buffer)
    : buffer_(&buffer), tables_(std::size_t{buffer.node_count_} * (buffer.largest_key_words_ + 1)),
      records_(buffer.slots_), host_compression_(LZ4Compression::Acceleration{host_acceleration}), staging_(buffer.buffer_size_),
      damage_blocks_(test_switches().strikes(TestSwitches::Fault::damage_node_block, static_cast<int>(buffer.rank_)))
{
    // The index counts key words, so entries for word counts that are not key sizes stay null.
    // With a largest key of 32 bytes a destination has 5 entries, and destination 2 with 16-byte
    // keys uses entry 2 * 5 + 2 = 12.
    for (std::uint32_t destination = 0; destination < buffer.node_count_; ++destination)
        for (unsigned int key_size : buffer.key_sizes_)
            tables_[table_index(destination, key_size)] =
                std::make_unique<MemoryBlock>(key_size + buffer.value_size_, buffer.slots_);
}

void RemoteBuffer::Worker::flush()
{
    for (std::uint32_t i = 0; i < buffer_->node_count_; ++i) {
        // Rank 2 of 4 visits 2, 3, 0, 1, so ranks flushing together start at different
        // destinations.
        std::uint32_t const destination = (i + buffer_->rank_) % buffer_->node_count_;
        for (unsigned int key_size : buffer_->key_sizes_) {
            MemoryBlock& table = *tables_[table_index(destination, key_size)];
            if (!table.is_empty())
                flush_table(destination, key_size, table);
        }
    }
}

void RemoteBuffer::Worker::flush_table(std::uint32_t destination, std::uint32_t key_size, MemoryBlock& table)
{
    std::uint32_t const record_size = key_size + buffer_->value_size_;
    std::uint32_t const count = table.used_slots();
    bool const near = buffer_->on_this_host(destination);
    unsigned char const* records = table.buffer();
    std::uint32_t length = count * record_size;
    if (!near) {
        // Only pointers are sorted; the records stay in the table until they are copied, in order,
        // into one contiguous run.
        records_.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            records_[i] = table.buffer() + std::size_t{i} * record_size;
        sort_and_drop_repeated_keys(records_, key_size / 8, sort_buffers_);
        // Counted anew because repeats are gone: three 24-byte records with one repeated key leave
        // 48 bytes. The staging space holds a full table of the largest records, so the copies
        // fit.
        length = 0;
        for (void const* record : records_) {
            std::memcpy(staging_.data() + length, record, record_size);
            length += record_size;
        }
        records = staging_.data();
    }

    std::uint32_t const maximum = buffer_->maximum_message_size_;
    // The sink may have left nothing in place of the last block. Slots of 1 byte make the slot
    // count a byte count.
    if (!message_)
        message_ = std::make_unique<MemoryBlock>(1, maximum);
    message_->reset();
    unsigned char* const header = message_->buffer();
    write_word(header, key_size);
    write_word(header + 4, damage_blocks_ ? length + 1 : length);
    LZ4Compression& compression = near ? host_compression_ : compression_;
    std::uint32_t const compressed = compression.compress_block(records, header + 8, length, maximum - 8, nullptr);
    if (compressed == 0 && length > 0)
        panic("LZ4 could not compress a node block of " + std::to_string(length) + " bytes.");
    message_->take_slots(compressed + 8);
    buffer_->sink_->send_outgoing_buffer(destination, message_);
    // Emptied only now, since a block for this host is compressed straight from the table's
    // memory.
    table.reset();
}

// Records still in the tables are dropped unsent, so flush must come first.
void RemoteBuffer::Worker::reset()
{
    tables_.clear();
    records_ = {};
    sort_buffers_ = {};
    staging_ = {};
    message_.reset();
}

} // namespace Corvane::Cluster::MPI
