#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Corvane {

// A byte count in decimal units: "TB" and "GB" with two decimals, "MB", "KB" and
// "B" with none ("12MB", "1.23GB").
std::string format_bytes(unsigned long bytes);

// A byte quantity typed by a user: a share of free physical memory ("90%"), a
// decimal number with the unit M or MB, G or GB, T or TB (powers of ten), or a
// plain count of bytes. Text that does not parse gives 0.
std::uint64_t parse_bytes_quantity(std::string const& text);
// As parse_bytes_quantity, for a value that must be a quantity as a whole (white space around it
// aside): nothing when it is not one ("abc", "12abc", "1e1", "5m"), so that a typing error is no
// quantity rather than a quantity of 0 or of what came before it. Validators read candidates so.
std::optional<std::uint64_t> parse_whole_bytes_quantity(std::string const& text);

} // namespace Corvane
