#pragma once

#include <cstdint>
#include <iosfwd>

namespace Corvane {

// The kind of store that keeps the states of the next breadth-first level.
enum class StorageType : std::uint32_t { Default = 0, BTree = 1, LSMTree = 2 };

// Writes the name of the type; nothing for a value outside the enumeration.
std::ostream& operator<<(std::ostream& out, StorageType const& type);
// Reads one word; anything but an exact name sets the fail bit and keeps the value.
std::istream& operator>>(std::istream& in, StorageType& type);

} // namespace Corvane
