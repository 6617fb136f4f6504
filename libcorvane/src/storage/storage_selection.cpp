#include "storage/storage_selection.h"

#include "storage/enumeration_names.h"

#include <array>
#include <istream>
#include <ostream>

namespace Corvane {

namespace {

constexpr std::array<char const*, 3> storage_type_names{"Default", "BTree", "LSMTree"};

} // namespace

std::ostream& operator<<(std::ostream& out, StorageType const& type) {
    return write_enumeration_name(out, storage_type_names, static_cast<unsigned>(type));
}

std::istream& operator>>(std::istream& in, StorageType& type) {
    return read_enumeration_name(in, storage_type_names, type);
}

} // namespace Corvane
