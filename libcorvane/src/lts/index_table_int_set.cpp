#include "lts/index_table_int_set.h"

#include <ostream>

namespace Corvane {

IndexTableIntSet::IndexTableIntSet(unsigned int n) : member_count_(n), positions_(n), dense_(n)
{
    for (unsigned int v = 0; v < n; ++v) {
        positions_[v] = v;
        dense_[v] = v;
    }
}

std::ostream& operator<<(std::ostream& stream, IndexTableIntSet const& set)
{
    stream << '{';
    bool first = true;
    for (unsigned int v : set) {
        if (!first)
            stream << ',';
        stream << v;
        first = false;
    }
    return stream << '}';
}

} // namespace Corvane
