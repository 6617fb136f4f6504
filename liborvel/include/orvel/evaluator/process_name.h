#pragma once

// The name of a process of a loaded script (a process the script declares, or
// one application of a process function), as the script writes it. Sessions
// name the machines they compiled and their nodes with these.

#include <cstdint>
#include <string>

#include "orvel/export.h"

namespace Orvel::Evaluator {

// Made only by liborvel; held through shared pointers; immutable. Keeps the
// session it came from alive. Names of different sessions cannot be compared
// (PreconditionError).
class ORVEL_EXPORT ProcessName {
public:
    virtual ~ProcessName();

    virtual bool operator==(const ProcessName& other) const = 0;
    virtual bool operator!=(const ProcessName& other) const = 0;
    virtual std::uint64_t hash_code() const = 0;
    virtual std::string to_string() const = 0;
};

} // namespace Orvel::Evaluator
