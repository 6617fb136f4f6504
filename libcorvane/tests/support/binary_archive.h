#pragma once

// Saving and loading values through Boost binary archives held in strings.

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sstream>
#include <string>

namespace Corvane::Testing {

template <typename T>
std::string save_binary(T const& value, unsigned int flags = 0)
{
    std::ostringstream stream;
    {
        boost::archive::binary_oarchive archive(stream, flags);
        archive << value;
    }
    return stream.str();
}

template <typename T>
T load_binary(std::string const& bytes, unsigned int flags = 0)
{
    std::istringstream stream(bytes);
    boost::archive::binary_iarchive archive(stream, flags);
    T value;
    archive >> value;
    return value;
}

// Boost loses the object it was loading through a pointer when reading it fails
// part-way; tests of damaged input keep the leak checker quiet about that.
#if defined(__SANITIZE_ADDRESS__)
using IgnoreLeaks = __lsan::ScopedDisabler;
#else
struct [[maybe_unused]] IgnoreLeaks {
    IgnoreLeaks() {}
};
#endif

template <typename T>
T read_at(std::string const& bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace Corvane::Testing
