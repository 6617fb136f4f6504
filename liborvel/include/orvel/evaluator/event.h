#pragma once

// An event of a loaded script, as the script's language writes it ("a",
// "c.1"). Events come from a session, which numbers them, and go back into it.

#include <cstdint>
#include <string>

#include "orvel/export.h"

namespace Orvel::Evaluator {

// Made only by liborvel; held through shared pointers; immutable. Keeps the
// session it came from alive. Events of different sessions cannot be compared
// (PreconditionError).
class ORVEL_EXPORT Event {
public:
    virtual ~Event();

    virtual bool operator==(const Event& other) const = 0;
    virtual bool operator!=(const Event& other) const = 0;
    virtual std::uint64_t hash_code() const = 0;
    virtual std::string to_string() const = 0;
};

} // namespace Orvel::Evaluator
