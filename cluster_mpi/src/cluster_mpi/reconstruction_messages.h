#pragma once

// The archive forms of the messages with which rank 0 rebuilds counterexample
// paths (message_tags.h): the list of tags it asks every rank about (tag 6),
// the keys a rank found for them (tag 10) and a key whose tag it asks the
// owner for (tag 7). They come from other processes: a damaged one raises an
// archive error, never a huge allocation, and no key is longer than the
// check's keys.

#include <cstdint>
#include <map>
#include <vector>

#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/split_member.hpp>

#include "cluster_mpi/cluster_explorer.h"
#include "runtime/archive_input.h"

namespace Corvane::Cluster::MPI {

// Tag 6: the u64 count, then the tags.
struct TagListMessage {
    std::vector<std::uint64_t> tags;

    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        std::uint64_t const count = tags.size();
        archive << count;
        archive << boost::serialization::make_array(tags.data(), tags.size());
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        std::uint64_t count = 0;
        archive >> count;
        tags.clear();
        archive_input::load_values<Archive, std::uint64_t>(archive, count, [this](std::uint64_t n) {
            tags.resize(static_cast<std::size_t>(n));
            return tags.data();
        });
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// Tag 10: the u64 count, then each tag and its key. The map grows only as
// entries arrive; a tag given twice keeps its first key.
struct OwnedKeysMessage {
    explicit OwnedKeysMessage(std::uint32_t largest) : largest_key_size(largest) {}

    ClusterExplorer::FoundKeys keys;
    std::uint32_t largest_key_size;

    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        std::uint64_t const count = keys.size();
        archive << count;
        for (auto const& [tag, key] : keys) {
            archive << tag;
            key.save(archive);
        }
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        std::uint64_t count = 0;
        archive >> count;
        keys.clear();
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t tag = 0;
            archive >> tag;
            ClusterExplorer::OwnedKey key;
            key.load(archive, largest_key_size);
            keys.emplace(tag, std::move(key));
        }
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// Tag 7: one key.
struct OwnedKeyMessage {
    explicit OwnedKeyMessage(std::uint32_t largest) : largest_key_size(largest) {}

    ClusterExplorer::OwnedKey key;
    std::uint32_t largest_key_size;

    template <class Archive>
    void save(Archive& archive, unsigned int) const
    {
        key.save(archive);
    }
    template <class Archive>
    void load(Archive& archive, unsigned int)
    {
        key.load(archive, largest_key_size);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace Corvane::Cluster::MPI
