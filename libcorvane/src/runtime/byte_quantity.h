#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// A byte count in decimal units: "TB" and "GB" with two decimals, "MB", "KB" and
// "B" with none ("12MB", "1.23GB").
std::string format_bytes(unsigned long bytes);

// A byte quantity typed by a user: a share of free physical memory ("90%"), a
// decimal number with the unit M or MB, G or GB, T or TB (powers of ten), or a
// plain count of bytes. Text that does not parse gives 0.
std::uint64_t parse_bytes_quantity(std::string const& text);

} // namespace Corvane
