/*
 * Builds the description of the running process and its text forms. The local_process overload
 * without arguments supplies the thread count and benchmark score to the other, which adds build
 * identifier and byte order and calls the constructor.
 */
#include "cluster/node_information.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <algorithm>
#include <bit>
#include <ostream>

#include "cluster/configuration.h"
#include "runtime/build_identifier.h"
#include "runtime/system_resources.h"

// Boost instantiates the serialisation code for archive types whose headers come before this line,
// so the binary archive includes must stay although nothing below names them.
BOOST_CLASS_EXPORT_IMPLEMENT(Corvane::Cluster::NodeInformation)

namespace Corvane::Cluster {

std::ostream& operator<<(std::ostream& out, Endianess endianess)
{
    return out << (endianess == Endianess::little ? "little" : "big");
}

NodeInformation::NodeInformation(std::string const& build_identifier, Endianess endianess, std::uint32_t worker_count,
                                 std::uint32_t speed)
    : endianess_(endianess), worker_count_(worker_count), speed_(speed)
{
    // At most 59 characters are copied, so a 75-character identifier loses its last 16. The field
    // starts zeroed, which supplies the terminating NUL.
    std::size_t const length = std::min(build_identifier.size(), build_identifier_size - 1);
    std::copy_n(build_identifier.data(), length, build_identifier_);
}

NodeInformation NodeInformation::local_process()
{
    return local_process(hardware_thread_count(), Configuration::benchmark_current_node());
}

NodeInformation NodeInformation::local_process(std::uint32_t worker_count, std::uint32_t speed)
{
    Endianess const endianess = std::endian::native == std::endian::little ? Endianess::little : Endianess::big;
    return NodeInformation(Corvane::build_identifier(), endianess, worker_count, speed);
}

std::string NodeInformation::build_identifier() const
{
    return std::string(build_identifier_,
                       std::find(build_identifier_, build_identifier_ + build_identifier_size, '\0'));
}

} // namespace Corvane::Cluster
