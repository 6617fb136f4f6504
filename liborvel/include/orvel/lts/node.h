#pragma once

// One state of a machine. Nodes are values that a machine hands out: they
// compare equal when they stand for the same state of the same machine, and
// can be kept in hash tables by hash_code.

#include <cstdint>

#include "orvel/export.h"

namespace Orvel::LTS {

// Made only by liborvel; held through shared pointers; immutable, so any
// thread may use it.
class ORVEL_EXPORT Node {
public:
    virtual ~Node();

    // Nodes of different machines are never equal.
    virtual bool operator==(const Node& other) const = 0;
    virtual bool operator!=(const Node& other) const = 0;
    virtual std::uint64_t hash_code() const = 0;
};

} // namespace Orvel::LTS
