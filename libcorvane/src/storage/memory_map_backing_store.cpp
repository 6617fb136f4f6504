/*
 * Blocks are copied into anonymous memory maps and named by ids that turn into addresses by
 * arithmetic alone. A store first takes a freed place of the same page count, then the next one of
 * the current chunk, and maps a new chunk only when both run out. No chunk is unmapped before the
 * destructor, so block addresses hold until then.
 */
#include "storage/memory_map_backing_store.h"

#include <algorithm>
#include <cstring>

#include "runtime/address_space.h"
#include "runtime/fatal_error.h"
#include "runtime/system_resources.h"

namespace Corvane {

namespace {

constexpr std::uint64_t first_chunk_bytes = std::uint64_t{1} << 20;
constexpr std::uint64_t least_fitted_chunk_bytes = std::uint64_t{16} << 20;
constexpr std::uint64_t address_space_share = 64;

} // namespace

std::uint32_t MemoryMapBackingStore::fitted_chunk_size()
{
    std::uint64_t const fitted =
        fit_to_address_space(standard_chunk_size, address_space_share, least_fitted_chunk_bytes);
    // Rounds down to a power of two by doubling from 16 MiB: a fitted size of 100 MiB gives 32,
    // then 64, and stops because 128 exceeds it.
    std::uint64_t power = least_fitted_chunk_bytes;
    while (power * 2 <= fitted)
        power *= 2;
    return static_cast<std::uint32_t>(power);
}

MemoryMapBackingStore::MemoryMapBackingStore(std::uint32_t page_size, std::uint32_t chunk_size)
    : DirectBackingStore(page_size), chunk_size_(chunk_size)
{}

std::uint64_t map_length_with_decoder_slack(std::uint64_t bytes)
{
    return bytes + page_size();
}

MemoryMapBackingStore::~MemoryMapBackingStore()
{
    // The length must be computed as open_chunk did, slack included, or it would not match the
    // map.
    for (Chunk const& chunk : chunks_)
        free_memory_map(chunk.memory, map_length_with_decoder_slack(chunk.bytes));
}

std::uint64_t MemoryMapBackingStore::store_block(void const* data, std::uint32_t pages)
{
    std::uint64_t const id = take_place(pages);
    std::memcpy(address_of(id), data, std::size_t{pages} * page_size_);
    return id;
}

void MemoryMapBackingStore::retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed)
{
    std::memcpy(into, address_of(id), std::size_t{pages} * page_size_);
}

void const* MemoryMapBackingStore::pointer_to_block(std::uint64_t id, BlockNeed)
{
    return address_of(id);
}

void MemoryMapBackingStore::free_block(std::uint64_t id)
{
    std::uint32_t const pages = chunks_[static_cast<std::uint32_t>(id)].block_pages;
    stored_pages_ -= pages;
    // The pages count as free only when the place was listed, since take_place subtracts them
    // again when it takes a place off the list.
    if (list_for_reuse(free_lists_[pages], id))
        free_pages_ += pages;
}

std::uint64_t MemoryMapBackingStore::take_place(std::uint32_t pages)
{
    // These tables are indexed directly by page count and grow together. The zeros added to
    // places_left_ are what sends a new page count to open_chunk below.
    if (pages >= free_lists_.size()) {
        free_lists_.resize(pages + 1);
        current_chunk_.resize(pages + 1, 0);
        places_left_.resize(pages + 1, 0);
        next_offset_.resize(pages + 1, 0);
        next_chunk_bytes_.resize(pages + 1, 0);
    }
    if (auto& free_list = free_lists_[pages]; !free_list.empty()) {
        std::uint64_t const id = free_list.back();
        free_list.pop_back();
        free_pages_ -= pages;
        stored_pages_ += pages;
        return id;
    }
    if (places_left_[pages] == 0)
        open_chunk(pages);
    stored_pages_ += pages;
    std::uint64_t const id = std::uint64_t{current_chunk_[pages]} | (std::uint64_t{next_offset_[pages]} << 32);
    places_left_[pages] -= 1;
    next_offset_[pages] += pages * page_size_;
    return id;
}

void MemoryMapBackingStore::open_chunk(std::uint32_t pages)
{
    std::uint64_t const place_bytes = std::uint64_t{pages} * page_size_;
    // The first place of the first chunk would have id 0.
    std::uint32_t const skipped = chunk_count_ == 0 ? 1 : 0;
    // The store's very first chunk needs room for two places, a later one for one.
    if (chunk_size_ / place_bytes <= skipped)
        panic("MemoryMapBackingStore: a block of " + std::to_string(place_bytes) +
              " bytes does not fit in a chunk of " + std::to_string(chunk_size_) + " bytes.");
    std::uint64_t& grown = next_chunk_bytes_[pages];
    std::uint64_t const bytes =
        std::min(chunk_size_, std::max({grown, first_chunk_bytes, (skipped + 1) * place_bytes}));
    // With pages of 4096 bytes and blocks of 3, a first chunk of 1048576 bytes has 85 places of
    // 12288 bytes and an unused tail of 4096; skipping one leaves 84, starting at offset 12288.
    std::uint64_t const places = bytes / place_bytes;
    auto* memory = static_cast<unsigned char*>(create_anonymous_memory_map(map_length_with_decoder_slack(bytes)));
    grown = std::min(chunk_size_, 2 * bytes);
    chunks_.push_back(Chunk{chunk_count_, pages, memory, bytes});
    current_chunk_[pages] = chunk_count_;
    places_left_[pages] = static_cast<std::uint32_t>(places - skipped);
    next_offset_[pages] = static_cast<std::uint32_t>(skipped * place_bytes);
    chunk_count_ += 1;
}

unsigned char* MemoryMapBackingStore::address_of(std::uint64_t id) const
{
    return chunks_[static_cast<std::uint32_t>(id)].memory + (id >> 32);
}

} // namespace Corvane
