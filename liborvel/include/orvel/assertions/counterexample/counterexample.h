#pragma once

// A counterexample: what a failed check found, as behaviours of the machines
// it checked. The classes tell the kind of failure; a program switches on them
// with dynamic casts. Counterexamples that a check made can be walked down to
// the component processes with a DebugContext.

#include <memory>

#include "orvel/export.h"

namespace Orvel::Assertions {

struct CounterexampleAccess;

// Immutable; held through shared pointers, and usable after the assertion and
// the session that made it are gone. Any thread may read it.
class ORVEL_EXPORT Counterexample {
public:
    virtual ~Counterexample();
    Counterexample(const Counterexample&) = delete;
    Counterexample& operator=(const Counterexample&) = delete;

protected:
    Counterexample();

private:
    friend struct CounterexampleAccess;
    struct Data;
    std::unique_ptr<Data> data_;
};

} // namespace Orvel::Assertions
