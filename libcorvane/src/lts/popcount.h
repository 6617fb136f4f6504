#pragma once

namespace soe {

// Number of set bits in `count` words (0 for a null array).
unsigned long popcount(unsigned long const* words, unsigned long count);

} // namespace soe
