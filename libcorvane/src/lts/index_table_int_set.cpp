/*
 * Starts the set full and streams it through print_braced_list.
 */
#include "lts/index_table_int_set.h"

#include "lts/braced_list.h"

#include <ostream>

namespace Corvane {

IndexTableIntSet::IndexTableIntSet(unsigned int n) : member_count_(n), positions_(n), dense_(n)
{
    // The identity permutation makes positions_ the inverse of dense_, which exchange then
    // preserves.
    for (unsigned int v = 0; v < n; ++v) {
        positions_[v] = v;
        dense_[v] = v;
    }
}

std::ostream& operator<<(std::ostream& stream, IndexTableIntSet const& set)
{
    return print_braced_list(stream, set);
}

} // namespace Corvane
