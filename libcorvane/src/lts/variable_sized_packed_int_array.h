#pragma once

#include <cstdint>

namespace Corvane {

// An array of equal-width unsigned values, each in the fewest whole bytes that
// hold the largest value, least significant byte first. Works on memory it does
// not own, given with set_array.
class VariableSizedPackedIntArray {
public:
    // maximum_value must be at least 1: 1 to 255 take 1 byte, up to 65535 2,
    // up to 16777215 3, larger 4.
    explicit VariableSizedPackedIntArray(int maximum_value);

    void set_array(unsigned char* array) { array_ = array; }
    unsigned int bytes_per_value() const { return bytes_per_value_; }
    unsigned int required_array_size(int count) const { return static_cast<unsigned int>(count) * bytes_per_value_; }

    void set_field(int index, unsigned int value) const
    {
        unsigned char* bytes = array_ + static_cast<std::uint64_t>(index) * bytes_per_value_;
        for (unsigned int i = 0; i < bytes_per_value_; ++i, value >>= 8)
            bytes[i] = static_cast<unsigned char>(value);
    }

    unsigned int read_field(int index) const
    {
        unsigned char const* bytes = array_ + static_cast<std::uint64_t>(index) * bytes_per_value_;
        unsigned int value = 0;
        for (unsigned int i = bytes_per_value_; i-- > 0;)
            value = (value << 8) | bytes[i];
        return value;
    }

private:
    std::uint32_t bytes_per_value_;
    unsigned char* array_ = nullptr;
};

} // namespace Corvane
