#include "lts/variable_sized_packed_int_array.h"

#include "runtime/fatal_error.h"

#include <cmath>

namespace Corvane {

VariableSizedPackedIntArray::VariableSizedPackedIntArray(int maximum_value)
{
    CORVANE_ASSERT(maximum_value >= 1);
    // Bits in double precision, bytes in single precision: floor(log2 m) + 1
    // bits, an eighth of that rounded up.
    float bits = static_cast<float>(std::floor(std::log2(static_cast<double>(maximum_value))) + 1.0);
    bytes_per_value_ = static_cast<std::uint32_t>(std::ceil(bits * 0.125f));
}

} // namespace Corvane
