#pragma once

// Reading archives that come from outside the process (cluster messages, saved
// checks) without trusting them. A count read from an archive sizes a container
// only as far as the stream really delivers elements, so a damaged count ends in
// a short read instead of a huge allocation; objects that have one owner are
// claimed per archive, so an archive that refers back to one of them a second
// time is refused instead of leaving two owners. Damage that the stream itself
// cannot see (an index out of range, a broken order) is reported as an
// ArchiveError naming the class. The byte forms are Boost's own: nothing here
// changes what a valid archive holds.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/unique_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include "runtime/exception.h"

namespace Corvane {

// A damaged or hostile archive: the value it describes is not consistent.
class ArchiveError : public Exception {
public:
    explicit ArchiveError(std::string const& message) : Exception("Damaged archive: " + message) {}
};

namespace archive_input {

// Elements read before the container grows again: small archives take one step,
// large ones grow geometrically with what has been read.
constexpr std::uint64_t first_step_bytes = 64 * 1024;

// Reads count values of a bitwise type as one block, as make_array does, asking
// room(n) for storage of n values before each step; room returns the storage's start.
template <class Archive, typename T, typename Room>
void load_values(Archive& archive, std::uint64_t count, Room room)
{
    std::uint64_t const first_step = std::max<std::uint64_t>(2, first_step_bytes / sizeof(T)) & ~std::uint64_t{1};
    std::uint64_t loaded = 0;
    while (loaded < count) {
        std::uint64_t step = std::min(count - loaded, std::max(loaded, first_step));
        T* values = room(loaded + step);
        archive >> boost::serialization::make_array(values + loaded, static_cast<std::size_t>(step));
        loaded += step;
    }
}

// Boost's std::vector form, loaded with bounded growth: the count, then either
// one block of values (bitwise types) or the element version and each element.
// Boost keeps its own records of every vector it loads (class information,
// object numbers), so this is called from a load overload that Boost reaches
// through its own vector form, never directly.
// Elements are loaded in place, so their class must not be tracked (Boost would
// keep the address of an element that a later growth moves).
template <class Archive, typename T, class Allocator>
void load_vector(Archive& archive, std::vector<T, Allocator>& values)
{
    using Optimised = typename boost::serialization::use_array_optimization<Archive>::template apply<T>::type;
    boost::serialization::collection_size_type count;
    archive >> count;
    values.clear();
    if constexpr (Optimised::value) {
        if (BOOST_SERIALIZATION_VECTOR_VERSIONED(archive.get_library_version())) {
            unsigned int item_version = 0;
            archive >> item_version;
        }
        load_values<Archive, T>(archive, count, [&](std::uint64_t n) {
            values.resize(n);
            return values.data();
        });
    } else {
        boost::serialization::item_version_type item_version(0);
        if (boost::serialization::library_version_type(3) < archive.get_library_version())
            archive >> item_version;
        values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, first_step_bytes / sizeof(T))));
        for (std::uint64_t i = 0; i < count; ++i) {
            values.emplace_back();
            archive >> values.back();
        }
    }
}

// Addresses of the objects that have one owner, for one archive.
struct UniqueOwners {
    std::unordered_set<void const*> claimed;
};
// Names the archive's collection of unique owners.
inline char unique_owners_key = 0;

// Records that a loaded object has one owner. An archive may refer back to an
// object it has already delivered; for an object with one owner that would
// give it a second owner, so it is refused.
template <class Archive>
void claim_unique_owner(Archive& archive, void const* object, char const* what)
{
    if (object == nullptr)
        return;
    auto& owners = archive.template get_helper<UniqueOwners>(&unique_owners_key);
    if (!owners.claimed.insert(object).second)
        throw ArchiveError(std::string(what) + " is referred to by two owners");
}

// Loads a uniquely owned object through its owning pointer. When the archive
// refers back to an object that already has an owner, the pointer lets go of it
// again (the first owner keeps it) and the archive is refused.
template <class Archive, typename T>
void load_unique(Archive& archive, std::unique_ptr<T>& owner, char const* what)
{
    archive >> owner;
    try {
        claim_unique_owner(archive, owner.get(), what);
    } catch (...) {
        (void)owner.release();
        throw;
    }
}

} // namespace archive_input

} // namespace Corvane

namespace boost::serialization {

// Vectors of state numbers and offsets come in untrusted archives: Boost reaches
// this through its own vector form (its class records stay in step) and the
// vector grows only as the stream delivers values.
template <class Archive>
void load(Archive& archive, std::vector<unsigned int>& values, unsigned int)
{
    Corvane::archive_input::load_vector(archive, values);
}

} // namespace boost::serialization
