#pragma once

// What one process of a cluster run tells the others about itself: the build
// it runs, its byte order, its hardware threads and its measured speed. The
// plug-in gathers these descriptions to check that the nodes can work together
// and to share work between them.

#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace Corvane::Cluster {

// Byte order, stored in one byte.
enum class Endianess : std::uint8_t { little = 0, big = 1 };

// Writes "little" or "big".
std::ostream& operator<<(std::ostream& out, Endianess endianess);

// The description of one node. A plain value: copy it freely on any thread.
class NodeInformation {
public:
    // Room for the identifier and its terminating NUL.
    static constexpr std::size_t build_identifier_size = 60;

    NodeInformation() = default;
    NodeInformation(std::string const& build_identifier, Endianess endianess, std::uint32_t worker_count,
                    std::uint32_t speed);

    // This process: the build identifier, the platform's byte order, the hardware
    // thread count (0 when the system cannot tell) and the benchmark score.
    static NodeInformation local_process();
    // This process's build identifier and byte order, with the worker count and
    // speed it takes (a cluster rank's share of its host, and a measured speed).
    static NodeInformation local_process(std::uint32_t worker_count, std::uint32_t speed);

    // The text up to the first NUL; never reads past the field.
    std::string build_identifier() const;
    Endianess endianess() const { return endianess_; }
    std::uint32_t worker_count() const { return worker_count_; }
    std::uint32_t speed() const { return speed_; }

    // The identifier as its element count (60) and the 60 bytes, then the byte
    // order as a 4-byte integer, the worker count and the speed. A stored count
    // above 60 is refused by the archive; the last byte is always made a NUL, so
    // an identifier from a peer cannot run past the field.
    template <typename Archive>
    void save(Archive& archive, unsigned int) const;
    template <typename Archive>
    void load(Archive& archive, unsigned int);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    char build_identifier_[build_identifier_size] = {};
    Endianess endianess_ = Endianess::little;
    std::uint32_t worker_count_ = 0;
    std::uint32_t speed_ = 0;
};

template <typename Archive>
void NodeInformation::save(Archive& archive, unsigned int) const
{
    std::int32_t const endianess = static_cast<std::int32_t>(endianess_);
    archive << boost::serialization::make_nvp("build_identifier", build_identifier_);
    archive << boost::serialization::make_nvp("endianess", endianess);
    archive << boost::serialization::make_nvp("worker_count", worker_count_);
    archive << boost::serialization::make_nvp("speed", speed_);
}

template <typename Archive>
void NodeInformation::load(Archive& archive, unsigned int)
{
    std::int32_t endianess = 0;
    archive >> boost::serialization::make_nvp("build_identifier", build_identifier_);
    build_identifier_[build_identifier_size - 1] = '\0';
    archive >> boost::serialization::make_nvp("endianess", endianess);
    endianess_ = endianess == 0 ? Endianess::little : Endianess::big;
    archive >> boost::serialization::make_nvp("worker_count", worker_count_);
    archive >> boost::serialization::make_nvp("speed", speed_);
}

} // namespace Corvane::Cluster

BOOST_CLASS_EXPORT_KEY2(Corvane::Cluster::NodeInformation, "Corvane::Cluster::NodeInformation")
