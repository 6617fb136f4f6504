/*
 * Sums up what stores hold, and turns a store's page counts into bytes. Each record carries the
 * addresses of its stores as plain numbers, which are compared but never followed, so a record may
 * outlive them.
 */
#include "storage/backing_store.h"

#include <algorithm>
#include <utility>

namespace Corvane {

BackingStore::Statistics::Statistics(BackingStore const* store, std::uint64_t stored_bytes, std::uint64_t free_bytes)
    : incorporated_backing_stores_{reinterpret_cast<std::uint64_t>(store)}, stored_bytes_(stored_bytes),
      free_bytes_(free_bytes)
{}

BackingStore::Statistics::Statistics(std::vector<std::uint64_t> incorporated_backing_stores, std::uint64_t stored_bytes,
                                     std::uint64_t free_bytes)
    : incorporated_backing_stores_(std::move(incorporated_backing_stores)), stored_bytes_(stored_bytes),
      free_bytes_(free_bytes)
{}

void BackingStore::Statistics::combine(Statistics const& other)
{
    auto const& others = other.incorporated_backing_stores_;
    // A single common store leaves the whole other record out. Store A with 100 bytes combined
    // with B's 50 gives the list B, A and 150 bytes; combining B again changes nothing.
    for (std::uint64_t const store : incorporated_backing_stores_) {
        if (std::find(others.begin(), others.end(), store) != others.end())
            return;
    }
    stored_bytes_ += other.stored_bytes_;
    free_bytes_ += other.free_bytes_;
    // Copied first: `other` may be this record (with an empty list).
    std::vector<std::uint64_t> const incoming = others;
    incorporated_backing_stores_.insert(incorporated_backing_stores_.begin(), incoming.begin(), incoming.end());
}

BackingStore::BackingStore(std::uint32_t page_size) : page_size_(page_size), page_size_in_words_(page_size / 8)
{}

// Three stored pages of 4096 bytes report 12288.
BackingStore::Statistics BackingStore::statistics() const
{
    return Statistics(this, std::uint64_t{page_size_} * stored_pages_, std::uint64_t{page_size_} * free_pages_);
}

} // namespace Corvane
